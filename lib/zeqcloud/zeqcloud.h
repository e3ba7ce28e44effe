/*
 * libzeqcloud: the push side of the ZEQ cloud, over MQTT 3.1.1 (libmosquitto).
 *
 * Calling rules
 * - Plain C functions with the platform's default calling convention. Every
 *   text is a zero-terminated UTF-16 string (char16_t). Texts handed to a
 *   handler are valid only for the duration of that call; copy what you keep.
 * - No call blocks on the network: connecting, reconnecting and every broker
 *   answer happen on the library's own network thread. ZEQ_Init, ZEQ_Connect
 *   and ZEQ_Disconnect first end a running session (a goodbye to the broker),
 *   which takes well under a second.
 * - Handlers run on that network thread, one at a time, in the order the
 *   library produced them. A handler may call ZEQ_SubscribeDevParsed,
 *   ZEQ_UnSubscribeDevParsed and ZEQ_PublishParsedSetSlaveDataPoint, but must
 *   not call ZEQ_Init, ZEQ_Connect or ZEQ_Disconnect (they wait for that
 *   thread to end). A program with an event loop hands each call over to its
 *   own thread; the library itself knows nothing of any toolkit.
 * - Registering a handler replaces the one registered before through the same
 *   function (the last registration wins); NULL removes it. Handlers stay
 *   registered across ZEQ_Init and ZEQ_Disconnect.
 * - A password is never written to a log line, a file or a description text.
 *
 * Security (third argument of ZEQ_Init)
 *   ZEQ_SECURITY_TLS   (2) TLS; the broker's certificate must be signed by one
 *                          of the system's authorities or by the CA file given
 *                          with ZEQ_SetCaFile, and must name the host passed
 *                          to ZEQ_Init. A certificate that fails is refused and
 *                          no MQTT connection is made.
 *   ZEQ_SECURITY_PLAIN (0) unencrypted TCP; each connect is logged as
 *                          unencrypted through the log handler.
 *   Any other value makes ZEQ_Init return false.
 *
 * Topics (<devId> and <account> as UTF-8; every message is sent with QoS 1;
 * payloads are UTF-8 JSON)
 *   zeq/dev/<devId>/data          cloud -> client, data-point push:
 *       {"dataPoints":[{"slaveIndex":"1","pointId":"5","value":"23.5"}, ...]}
 *       delivered to the data-point handler (device id taken from the topic).
 *   zeq/dev/<devId>/status        cloud -> client, on-line/off-line push:
 *       {"deviceId":"<devId>","onlineStatus":1}     (1 on-line, 0 off-line)
 *       delivered to the device-status handler.
 *   zeq/dev/<devId>/set/<account> client -> cloud, set a data point:
 *       {"requestId":<number counted up per set request>,
 *        "slaveIndex":"1","pointId":"5","value":"1"}
 *       (the broker lets an account publish only under its own name, so the
 *       cloud knows who asks)
 *   zeq/user/<account>/reply/<devId>   cloud -> client, answer to a set:
 *       {"requestId":<id of the set>,"deviceId":"<devId>","slaveIndex":"1",
 *        "pointId":"5","value":"1","status":0,"message":"ok"}
 *       ("status" non-zero when refused, "message" says why); delivered to
 *       the operation-response handler.
 *   ZEQ_SubscribeDevParsed subscribes zeq/dev/<devId>/data and
 *   zeq/dev/<devId>/status in one request; on every accepted connection the
 *   library itself subscribes zeq/user/<account>/reply/+ (reported to the
 *   subscribe handler with the function name "ZEQ_Connect" and the account).
 *   A device id or account containing '/', '+' or '#' cannot form a topic.
 *
 * Message ids
 *   Subscribe, unsubscribe and publish return the MQTT message id (1..65535)
 *   of the request sent, or a negative ZEQ_ERR_... when nothing was sent.
 *   The acknowledgement handlers receive the same id. The push handlers
 *   receive the MQTT message id of the received message.
 *
 * Connection
 *   ZEQ_Connect starts a clean session in the background. Every outcome
 *   reaches the connect handler: 0 accepted, 1..5 the broker's MQTT refusal
 *   codes, negative ZEQ_CONN_... for transport failures (an attempt with no
 *   answer within 30 s counts as unreachable). After a refusal for
 *   the user name or password (4, 5), a refused protocol or client id (1, 2)
 *   or a failed certificate check the library stops trying until the next
 *   ZEQ_Connect. Otherwise it retries by itself with growing pauses (1 s,
 *   doubling, at most 30 s) and, once accepted again, subscribes every device
 *   still subscribed; each of those subscriptions reaches the subscribe
 *   handler again.
 */
#ifndef ZEQCLOUD_H
#define ZEQCLOUD_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#else
#include <stdbool.h>
#include <uchar.h>
#endif

#if defined(__GNUC__)
#define ZEQ_API __attribute__((visibility("default")))
#else
#define ZEQ_API
#endif

/* Third argument of ZEQ_Init. */
#define ZEQ_SECURITY_PLAIN 0
#define ZEQ_SECURITY_TLS 2

/* Connect handler return codes besides 0..5 (MQTT CONNACK codes). */
#define ZEQ_CONN_UNREACHABLE (-1) /* no TCP connection (refused, no route, name unknown) */
#define ZEQ_CONN_TLS_FAILED (-2)  /* TLS handshake failed, e.g. certificate not verified */
#define ZEQ_CONN_LOST (-3)        /* an accepted connection broke; retrying */

/* Negative results of subscribe, unsubscribe and publish. */
#define ZEQ_ERR_NOT_CONNECTED (-1) /* no accepted connection now (a subscription is still kept, see below) */
#define ZEQ_ERR_INVALID (-2)       /* NULL/empty text, or a text that cannot form a topic */
#define ZEQ_ERR_NOT_INITIALISED (-3)
#define ZEQ_ERR_SEND (-4)          /* the library could not queue the request */

/* Log handler levels. */
#define ZEQ_LOG_INFO 0
#define ZEQ_LOG_WARNING 1
#define ZEQ_LOG_ERROR 2

/* Handlers (integers 32-bit signed; texts zero-terminated UTF-16). */
typedef void (*ZEQ_ConnAckHandler)(int32_t returnCode, const char16_t *description);
typedef void (*ZEQ_SubscribeAckHandler)(int32_t messageId, const char16_t *functionName,
                                        const char16_t *devIdOrUserName, const char16_t *results);
typedef void (*ZEQ_UnSubscribeAckHandler)(int32_t messageId, const char16_t *functionName,
                                          const char16_t *devIdOrUserName);
typedef void (*ZEQ_PubAckHandler)(int32_t messageId);
/* Data-point, device-status and operation-response handlers. */
typedef void (*ZEQ_PushHandler)(int32_t messageId, const char16_t *devId, const char16_t *json);
typedef void (*ZEQ_LogHandler)(int32_t level, const char16_t *text);

/*
 * Sets the broker (host name or IPv4 text, port 1..65535) and the security.
 * Ends any connection made before (without calling the connect handler) and
 * forgets the subscriptions kept for it; handlers and the CA file stay.
 * False for an empty host, a port out of range or an unknown security value.
 */
ZEQ_API bool ZEQ_Init(const char16_t *host, int32_t port, int32_t security);

/*
 * Starts connecting with the user name and password as typed. True when the
 * attempt was started (ZEQ_Init succeeded before, user name not empty); the
 * outcome arrives through the connect handler. A second call drops the
 * current connection and starts again with the new account. The password is
 * kept in memory only for reconnecting and cleared by ZEQ_Init/ZEQ_Disconnect.
 */
ZEQ_API bool ZEQ_Connect(const char16_t *userName, const char16_t *password);

ZEQ_API void ZEQ_OnConnAck(ZEQ_ConnAckHandler handler);
/* results: the granted QoS of each topic of the request, comma-separated,
 * "128" for a topic the broker refused (for a device: "data,status"). */
ZEQ_API void ZEQ_OnSubscribeAck(ZEQ_SubscribeAckHandler handler);
ZEQ_API void ZEQ_OnUnSubscribeAck(ZEQ_UnSubscribeAckHandler handler);
/* Called when the broker acknowledges a set request (its message id). */
ZEQ_API void ZEQ_OnPubAck(ZEQ_PubAckHandler handler);
/* Data-point pushes (zeq/dev/<devId>/data). */
ZEQ_API void ZEQ_OnRcvParsedDataPointPush(ZEQ_PushHandler handler);
/* On-line/off-line pushes (zeq/dev/<devId>/status). */
ZEQ_API void ZEQ_OnRcvParsedDevStatusPush(ZEQ_PushHandler handler);

/*
 * Subscribes a device's pushes. The device is remembered and subscribed again
 * after every reconnect until it is unsubscribed, also when this call returns
 * ZEQ_ERR_NOT_CONNECTED (it is then subscribed as soon as a connection is
 * accepted).
 */
ZEQ_API int32_t ZEQ_SubscribeDevParsed(const char16_t *devId);
/* Unsubscribes a device's pushes and forgets it. */
ZEQ_API int32_t ZEQ_UnSubscribeDevParsed(const char16_t *devId);
/*
 * Asks the cloud to set a slave's data point; all four are texts. Returns the
 * MQTT message id (reported again by the publish handler), or a negative
 * ZEQ_ERR_... The answer echoes the request's "requestId".
 */
ZEQ_API int32_t ZEQ_PublishParsedSetSlaveDataPoint(const char16_t *devId, const char16_t *slaveIndex,
                                                   const char16_t *pointId, const char16_t *value);

/* ---- Additions beyond the classic set ---- */

/* Answers to set requests (zeq/user/<account>/reply/<devId>). Registering the
 * operation-response handler through ZEQ_OnRcvParsedDataPointPush would be
 * replaced by the data-point handler registered after it; use this instead. */
ZEQ_API void ZEQ_OnRcvParsedOperationResponse(ZEQ_PushHandler handler);

/* Library log lines (connection progress, unencrypted warning, failures).
 * Without a handler they go to standard error. */
ZEQ_API void ZEQ_OnLog(ZEQ_LogHandler handler);

/* A PEM file of extra trusted authorities for ZEQ_SECURITY_TLS, used from the
 * next ZEQ_Connect on; NULL or empty for the system's authorities only. */
ZEQ_API void ZEQ_SetCaFile(const char16_t *path);

/* Disconnects cleanly, stops the network thread and forgets subscriptions and
 * credentials; waits for a handler that is running to return. Safe to call
 * at any time, also twice. */
ZEQ_API void ZEQ_Disconnect(void);

#ifdef __cplusplus
}
#endif

#endif /* ZEQCLOUD_H */
