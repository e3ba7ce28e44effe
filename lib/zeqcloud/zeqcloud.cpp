// The C face of the library: converts texts and forwards to the one client.
#include "zeqcloud.h"

#include "handler_table.h"
#include "push_client.h"
#include "text_codec.h"

namespace {

// The client keeps a reference to the handler table, so handlers must stay declared first: members
// are built in this order and destroyed in reverse, which keeps the table alive until the client
// is gone.
struct TLibrary {
    zeqcloud::THandlerTable handlers;
    zeqcloud::TPushClient client{handlers};
};

TLibrary &lib() {
    // Built on the first call of any exported function, so handlers can be registered before
    // ZEQ_Init.
    static TLibrary instance;
    return instance;
}

// NULL comes out as an empty string, so the client sees no difference between the two.
std::string text(const char16_t *s) { return zeqcloud::Utf16ToUtf8(s); }

}  // namespace

extern "C" {

bool ZEQ_Init(const char16_t *host, int32_t port, int32_t security) {
    return lib().client.Init(text(host), port, security);
}

bool ZEQ_Connect(const char16_t *userName, const char16_t *password) {
    // Held in a named string rather than a temporary so that this copy can be overwritten once
    // Connect returns. The volatile pointer keeps the compiler from dropping writes to a string
    // that is about to be destroyed.
    std::string secret = text(password);
    const bool ok = lib().client.Connect(text(userName), secret);
    volatile char *p = secret.data();
    for (size_t i = 0; i < secret.size(); ++i) p[i] = 0;
    return ok;
}

void ZEQ_OnConnAck(ZEQ_ConnAckHandler handler) { lib().handlers.connAck = handler; }
void ZEQ_OnSubscribeAck(ZEQ_SubscribeAckHandler handler) { lib().handlers.subscribeAck = handler; }
void ZEQ_OnUnSubscribeAck(ZEQ_UnSubscribeAckHandler handler) { lib().handlers.unsubscribeAck = handler; }
void ZEQ_OnPubAck(ZEQ_PubAckHandler handler) { lib().handlers.pubAck = handler; }
void ZEQ_OnRcvParsedDataPointPush(ZEQ_PushHandler handler) { lib().handlers.dataPoint = handler; }
void ZEQ_OnRcvParsedDevStatusPush(ZEQ_PushHandler handler) { lib().handlers.devStatus = handler; }
void ZEQ_OnRcvParsedOperationResponse(ZEQ_PushHandler handler) { lib().handlers.operationResponse = handler; }
void ZEQ_OnLog(ZEQ_LogHandler handler) { lib().handlers.log = handler; }

int32_t ZEQ_SubscribeDevParsed(const char16_t *devId) { return lib().client.Subscribe(text(devId)); }

int32_t ZEQ_UnSubscribeDevParsed(const char16_t *devId) { return lib().client.Unsubscribe(text(devId)); }

int32_t ZEQ_PublishParsedSetSlaveDataPoint(const char16_t *devId, const char16_t *slaveIndex,
                                           const char16_t *pointId, const char16_t *value) {
    // The converted strings are temporaries that live until PublishSet returns.
    return lib().client.PublishSet(text(devId), text(slaveIndex), text(pointId), text(value));
}

void ZEQ_SetCaFile(const char16_t *path) { lib().client.SetCaFile(text(path)); }

void ZEQ_Disconnect(void) { lib().client.Disconnect(); }

}  // extern "C"
