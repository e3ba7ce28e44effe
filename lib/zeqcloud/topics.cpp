/*
 * Builds the MQTT topic names and the JSON body of a set request, and sorts received topics back
 * into the kind of push they carry. The builders join their arguments unchecked, so ids and
 * accounts have to pass IsTopicLevel beforehand. ClassifyTopic reverses the data, status and reply
 * forms, using the same prefixes as the builders.
 */
#include "topics.h"

#include <cstdio>

namespace zeqcloud {

namespace {
constexpr std::string_view kDevPrefix = "zeq/dev/";
constexpr std::string_view kUserPrefix = "zeq/user/";
constexpr std::string_view kReplyLevel = "/reply/";

// substr clamps to the length of s, so a text shorter than the prefix compares unequal.
bool startsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }
}  // namespace

bool IsTopicLevel(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c == '/' || c == '+' || c == '#' || c == '\0') return false;
    return true;
}

std::string DataTopic(std::string_view devId) { return std::string(kDevPrefix) + std::string(devId) + "/data"; }
std::string StatusTopic(std::string_view devId) { return std::string(kDevPrefix) + std::string(devId) + "/status"; }
std::string SetTopic(std::string_view devId, std::string_view account) {
    return std::string(kDevPrefix) + std::string(devId) + "/set/" + std::string(account);
}
// The + wildcard matches exactly one level, so a single subscription covers the replies of every
// device.
std::string ReplyFilter(std::string_view account) {
    return std::string(kUserPrefix) + std::string(account) + std::string(kReplyLevel) + "+";
}

TPushTopic ClassifyTopic(std::string_view topic, std::string_view account) {
    TPushTopic r;
    if (startsWith(topic, kDevPrefix)) {
        const std::string_view rest = topic.substr(kDevPrefix.size());
        const size_t slash = rest.find('/');
        if (slash == std::string_view::npos) return r;
        const std::string_view dev = rest.substr(0, slash);
        // Everything after the device's slash, so a deeper topic such as zeq/dev/d1/data/x has the
        // leaf "data/x" and stays None.
        const std::string_view leaf = rest.substr(slash + 1);
        if (!IsTopicLevel(dev)) return r;
        if (leaf == "data") r.kind = TPushKind::DataPoint;
        else if (leaf == "status") r.kind = TPushKind::DevStatus;
        else return r;
        r.devId = std::string(dev);
        return r;
    }
    if (startsWith(topic, kUserPrefix)) {
        const std::string_view rest = topic.substr(kUserPrefix.size());
        if (account.empty() || !startsWith(rest, account)) return r;
        const std::string_view after = rest.substr(account.size());
        // The leading slash of kReplyLevel ends the account: for account "ann",
        // zeq/user/anna/reply/d1 leaves "a/reply/d1" and is turned away.
        if (!startsWith(after, kReplyLevel)) return r;
        const std::string_view dev = after.substr(kReplyLevel.size());
        if (!IsTopicLevel(dev)) return r;
        r.kind = TPushKind::OperationResponse;
        r.devId = std::string(dev);
    }
    return r;
}

std::string JsonString(std::string_view utf8) {
    std::string out = "\"";
    for (char ch : utf8) {
        // Where char is signed, a UTF-8 byte such as 0xE2 would be negative and fall under the c <
        // 0x20 test; unsigned, it is copied through unchanged.
        const unsigned char c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                // The escape takes six characters and a terminator, so eight bytes are enough.
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out += ch;
            }
        }
    }
    out += '"';
    return out;
}

std::string SetRequestJson(int requestId, std::string_view slaveIndex, std::string_view pointId,
                           std::string_view value) {
    // Only requestId is a bare number; the other three go through JsonString, so quotes or
    // backslashes in them cannot break the object.
    return "{\"requestId\":" + std::to_string(requestId) +
           ",\"slaveIndex\":" + JsonString(slaveIndex) + ",\"pointId\":" + JsonString(pointId) +
           ",\"value\":" + JsonString(value) + "}";
}

}  // namespace zeqcloud
