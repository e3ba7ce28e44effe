/*
 * Passes what the network side reports to the handler slots the program filled, converting UTF-8
 * texts to UTF-16 on the way. Each method loads its slot once into a local, so a slot cleared
 * meanwhile cannot turn null between the test and the call. The converted texts are temporaries
 * that end with the call, so a handler must copy what it keeps.
 */
#include "handler_table.h"

#include <cstdio>

#include "text_codec.h"
#include "topics.h"

namespace zeqcloud {

void THandlerTable::ConnAck(int code, std::string_view description) const {
    if (auto h = connAck.load()) h(code, Utf8ToUtf16(description).c_str());
}

void THandlerTable::SubscribeAck(int mid, std::string_view function, std::string_view target,
                                 std::string_view results) const {
    if (auto h = subscribeAck.load())
        h(mid, Utf8ToUtf16(function).c_str(), Utf8ToUtf16(target).c_str(), Utf8ToUtf16(results).c_str());
}

void THandlerTable::UnsubscribeAck(int mid, std::string_view function, std::string_view target) const {
    if (auto h = unsubscribeAck.load()) h(mid, Utf8ToUtf16(function).c_str(), Utf8ToUtf16(target).c_str());
}

void THandlerTable::PubAck(int mid) const {
    if (auto h = pubAck.load()) h(mid);
}

void THandlerTable::Log(int level, std::string_view text) const {
    if (auto h = log.load()) {
        h(level, Utf8ToUtf16(text).c_str());
        return;
    }
    static const char *const names[] = {"info", "warning", "error"};
    // A level outside 0 to 2 gets a neutral name instead of indexing past the array.
    const char *name = level >= 0 && level <= 2 ? names[level] : "log";
    std::fprintf(stderr, "zeqcloud %s: %.*s\n", name, int(text.size()), text.data());
}

bool THandlerTable::DeliverMessage(std::string_view account, int mid, std::string_view topic,
                                   std::string_view payload) const {
    const TPushTopic t = ClassifyTopic(topic, account);
    ZEQ_PushHandler h = nullptr;
    switch (t.kind) {
    case TPushKind::DataPoint: h = dataPoint.load(); break;
    case TPushKind::DevStatus: h = devStatus.load(); break;
    case TPushKind::OperationResponse: h = operationResponse.load(); break;
    case TPushKind::None: return false;
    }
    // An empty slot still counts as taken, so true does not prove that a handler ran.
    if (h) h(mid, Utf8ToUtf16(t.devId).c_str(), Utf8ToUtf16(payload).c_str());
    return true;
}

}  // namespace zeqcloud
