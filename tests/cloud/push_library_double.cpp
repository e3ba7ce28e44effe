/*
 * Keeps each callback that is registered in one file-wide record, which a test reads by reference
 * to fire the callbacks itself. The calls that would need a network only report success. The
 * record is not reset between tests: a callback stays until another of its kind replaces it.
 */
#include "cloud/push_library_double.h"

namespace {

PushLibraryDouble::THandlers g_handlers;

}  // namespace

const PushLibraryDouble::THandlers &PushLibraryDouble::handlers() { return g_handlers; }

bool ZEQ_Init(const char16_t *, int32_t, int32_t) { return true; }
bool ZEQ_Connect(const char16_t *, const char16_t *) { return true; }
void ZEQ_OnConnAck(ZEQ_ConnAckHandler handler) { g_handlers.connAck = handler; }
void ZEQ_OnSubscribeAck(ZEQ_SubscribeAckHandler handler) { g_handlers.subscribeAck = handler; }
void ZEQ_OnUnSubscribeAck(ZEQ_UnSubscribeAckHandler handler) { g_handlers.unSubscribeAck = handler; }
void ZEQ_OnPubAck(ZEQ_PubAckHandler handler) { g_handlers.pubAck = handler; }
void ZEQ_OnRcvParsedDataPointPush(ZEQ_PushHandler handler) { g_handlers.dataPoint = handler; }
void ZEQ_OnRcvParsedDevStatusPush(ZEQ_PushHandler handler) { g_handlers.devStatus = handler; }
void ZEQ_OnRcvParsedOperationResponse(ZEQ_PushHandler handler) { g_handlers.operationResponse = handler; }
void ZEQ_OnLog(ZEQ_LogHandler handler) { g_handlers.log = handler; }
// No acknowledgement follows by itself; a test that needs one calls the stored subscribeAck.
int32_t ZEQ_SubscribeDevParsed(const char16_t *) { return 1; }
int32_t ZEQ_UnSubscribeDevParsed(const char16_t *) { return 1; }
int32_t ZEQ_PublishParsedSetSlaveDataPoint(const char16_t *, const char16_t *, const char16_t *, const char16_t *) {
    return 1;
}
void ZEQ_SetCaFile(const char16_t *) {}
void ZEQ_Disconnect() {}
