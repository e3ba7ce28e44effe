#pragma once
#include <atomic>
#include <string>
#include <string_view>

#include "zeqcloud.h"

// The handlers the program registered. Registration happens on the caller's
// thread while the network thread may be calling, so each slot is atomic.
namespace zeqcloud {

struct THandlerTable {
    std::atomic<ZEQ_ConnAckHandler> connAck{nullptr};
    std::atomic<ZEQ_SubscribeAckHandler> subscribeAck{nullptr};
    std::atomic<ZEQ_UnSubscribeAckHandler> unsubscribeAck{nullptr};
    std::atomic<ZEQ_PubAckHandler> pubAck{nullptr};
    std::atomic<ZEQ_PushHandler> dataPoint{nullptr};
    std::atomic<ZEQ_PushHandler> devStatus{nullptr};
    std::atomic<ZEQ_PushHandler> operationResponse{nullptr};
    std::atomic<ZEQ_LogHandler> log{nullptr};

    void ConnAck(int code, std::string_view description) const;
    void SubscribeAck(int mid, std::string_view function, std::string_view target, std::string_view results) const;
    void UnsubscribeAck(int mid, std::string_view function, std::string_view target) const;
    void PubAck(int mid) const;
    void Log(int level, std::string_view text) const;

    // A message received on one of our topics goes to the handler its topic
    // names; anything else is dropped. True when a handler slot was chosen.
    bool DeliverMessage(std::string_view account, int mid, std::string_view topic, std::string_view payload) const;
};

}  // namespace zeqcloud
