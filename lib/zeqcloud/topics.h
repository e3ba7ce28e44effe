#pragma once
#include <string>
#include <string_view>

// Topic names and the set request, as written down in zeqcloud.h.
namespace zeqcloud {

enum class TPushKind { None, DataPoint, DevStatus, OperationResponse };

struct TPushTopic {
    TPushKind kind = TPushKind::None;
    std::string devId;
};

// A device id or account can stand as one topic level: not empty, no
// separator or wildcard, no NUL.
bool IsTopicLevel(std::string_view text);

std::string DataTopic(std::string_view devId);
std::string StatusTopic(std::string_view devId);
std::string SetTopic(std::string_view devId, std::string_view account);
std::string ReplyFilter(std::string_view account);

// Which handler a received message is for; answers addressed to another
// account are None.
TPushTopic ClassifyTopic(std::string_view topic, std::string_view account);

// A JSON string literal, quotes included.
std::string JsonString(std::string_view utf8);

std::string SetRequestJson(int requestId, std::string_view slaveIndex,
                           std::string_view pointId, std::string_view value);

}  // namespace zeqcloud
