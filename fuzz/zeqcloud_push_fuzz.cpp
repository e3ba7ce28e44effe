// Any message on any topic, as the broker could deliver it to the push
// library: the first line is the topic, the rest the payload. Nothing may
// crash; a handler gets well-formed UTF-16 texts, and only for our topics;
// the device id it gets is the one in the topic. Texts the library builds
// itself (topics, the set request) must read back as what went in.
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <cstdint>
#include <string>
#include <string_view>

#include "handler_table.h"
#include "text_codec.h"
#include "topics.h"
#include "zeqcloud.h"

#include "fuzz_check.h"

namespace {

struct TLastCall {
    int calls = 0;
    int kind = -1;
    std::u16string devId, json;
} last;

bool wellFormed(const char16_t *t) {
    for (const char16_t *p = t; *p; ++p) {
        if (*p >= 0xD800 && *p <= 0xDBFF) {
            if (!(p[1] >= 0xDC00 && p[1] <= 0xDFFF)) return false;
            ++p;
        } else if (*p >= 0xDC00 && *p <= 0xDFFF) {
            return false;
        }
    }
    return true;
}

template <int Kind>
void onPush(int32_t, const char16_t *dev, const char16_t *json) {
    FUZZ_CHECK(dev && json && wellFormed(dev) && wellFormed(json));
    ++last.calls;
    last.kind = Kind;
    last.devId = dev;
    last.json = json;
}

bool validUtf8(std::string_view s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size())).toUtf8() == QByteArray(s.data(), qsizetype(s.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static zeqcloud::THandlerTable handlers;
    static const bool installed = [] {
        handlers.dataPoint = &onPush<0>;
        handlers.devStatus = &onPush<1>;
        handlers.operationResponse = &onPush<2>;
        return true;
    }();
    (void)installed;

    const std::string_view input(reinterpret_cast<const char *>(data), size);
    const size_t nl = input.find('\n');
    const std::string_view topic = input.substr(0, nl);
    const std::string_view payload = nl == std::string_view::npos ? std::string_view() : input.substr(nl + 1);
    const std::string_view account = "acc";

    last = TLastCall{};
    const bool taken = handlers.DeliverMessage(account, 7, topic, payload);
    const zeqcloud::TPushTopic t = zeqcloud::ClassifyTopic(topic, account);
    FUZZ_CHECK(taken == (t.kind != zeqcloud::TPushKind::None));
    FUZZ_CHECK(last.calls == (taken ? 1 : 0));
    if (taken) {
        FUZZ_CHECK(zeqcloud::IsTopicLevel(t.devId));
        FUZZ_CHECK(topic.find(t.devId) != std::string_view::npos);
        FUZZ_CHECK(last.devId == zeqcloud::Utf8ToUtf16(t.devId));
        if (validUtf8(payload) && payload.find('\0') == std::string_view::npos)
            FUZZ_CHECK(zeqcloud::Utf16ToUtf8(last.json.c_str()) == payload);
    }

    // The input as a device id and as the texts of a set request.
    const std::string text(payload);
    if (zeqcloud::IsTopicLevel(text)) {
        const zeqcloud::TPushTopic d = zeqcloud::ClassifyTopic(zeqcloud::DataTopic(text), account);
        FUZZ_CHECK(d.kind == zeqcloud::TPushKind::DataPoint && d.devId == text);
        const zeqcloud::TPushTopic s = zeqcloud::ClassifyTopic(zeqcloud::StatusTopic(text), account);
        FUZZ_CHECK(s.kind == zeqcloud::TPushKind::DevStatus && s.devId == text);
        FUZZ_CHECK(zeqcloud::ClassifyTopic(zeqcloud::SetTopic(text, account), account).kind ==
                   zeqcloud::TPushKind::None);
    }
    // The library hands SetRequestJson only UTF-8 it made itself.
    if (validUtf8(text) && validUtf8(topic)) {
        const std::string req = zeqcloud::SetRequestJson(3, text, std::string(topic), "v");
        const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(req)).object();
        FUZZ_CHECK(o.value(QStringLiteral("slaveIndex")).toString().toStdString() == text);
        FUZZ_CHECK(o.value(QStringLiteral("pointId")).toString().toStdString() == topic);
        FUZZ_CHECK(o.value(QStringLiteral("requestId")).toInt() == 3);
    }
    return 0;
}
