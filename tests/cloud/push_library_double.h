#pragma once
#include "zeqcloud.h"

// A stand-in for the push library that only keeps the handlers it is given,
// so that a test calls them as the library's network thread would, and when
// it likes. Every other call succeeds and sends nothing.
namespace PushLibraryDouble {
struct THandlers {
    ZEQ_ConnAckHandler connAck = nullptr;
    ZEQ_SubscribeAckHandler subscribeAck = nullptr;
    ZEQ_UnSubscribeAckHandler unSubscribeAck = nullptr;
    ZEQ_PubAckHandler pubAck = nullptr;
    ZEQ_PushHandler dataPoint = nullptr;
    ZEQ_PushHandler devStatus = nullptr;
    ZEQ_PushHandler operationResponse = nullptr;
    ZEQ_LogHandler log = nullptr;
};
// What has been registered so far.
const THandlers &handlers();
}  // namespace PushLibraryDouble
