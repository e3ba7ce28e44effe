// Received blocks, fed to the frame parser and from there to the response
// decoder, paired with a request. The first input byte picks the request's
// data type (and whether it is a write, whether the block is taken as a
// serial search answer, the label language and the product kind); the rest is
// the block. The block is also sent with a correct CRC appended, so the CRC
// gate does not hide the decoder, and every record is decoded once more with
// the function code the request expects, so every data type's display path
// sees data of any length. Nothing may crash or read out of bounds.
#include <QCoreApplication>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include "base/process_state.h"
#include "base/resource_strings.h"
#include "link/answer_assembler.h"
#include "link/modbus_frame.h"
#include "registers/data_bind.h"
#include "registers/param_grid.h"
#include "registers/register_map.h"
#include "registers/response_decoder.h"

#include "fuzz_check.h"

namespace {

constexpr int kTypeCount = 20;  // TDtaType::Tstring .. TDtaType::TTCPPort

// The grid and register map of one product kind with a decoder, and the
// bindings of the map sorted by data type.
struct Road {
    TParamGridModel grid;
    TRegisterMap map;
    TResponseDecoder decoder;
    const int kind;
    std::array<std::vector<const TDataBind *>, kTypeCount> byType;
    // Types no binding of the map has still reach the decoder.
    std::vector<std::unique_ptr<TDataBind>> extra;

    explicit Road(int k) : kind(k) {
        processState().reset();
        processState().setProductKind(kind);
        map.build(kind, TAnalogOptions::fromProcessState(), grid);
        for (const auto &b : map.FBindQueue) byType[int(b->DataType)].push_back(b.get());
        for (const auto &[key, b] : map.FDataDictionary) byType[int(b->DataType)].push_back(b.get());
        for (int t = 0; t < kTypeCount; ++t) {
            if (!byType[t].empty()) continue;
            auto b = std::make_unique<TDataBind>();
            b->FunCodeR = FcReadHoldingRegisters;
            b->FunCodeW = FcWriteMultipleRegisters;
            b->Len = 2;
            b->DataType = TDtaType(t);
            byType[t].push_back(b.get());
            extra.push_back(std::move(b));
        }
    }
};

struct Harness {
    int argc = 1;
    char name[16] = "fuzz";
    char *argv[2] = {name, nullptr};
    std::unique_ptr<QCoreApplication> app;
    std::unique_ptr<Road> analog;
    std::unique_ptr<Road> eight;

    Harness() {
        if (!QCoreApplication::instance()) app = std::make_unique<QCoreApplication>(argc, argv);
        analog = std::make_unique<Road>(TProcessState::KindTR4LW);
        eight = std::make_unique<Road>(TProcessState::KindTR8LW);
    }
};

void checkRecord(const std::optional<TrModbusRtuRcv> &rcv, const QByteArray &block) {
    const qsizetype n = block.size();
    FUZZ_CHECK(n >= 5);
    FUZZ_CHECK(rcv->DevId == quint8(block[0]));
    FUZZ_CHECK(rcv->FunCode == quint8(block[1]));
    FUZZ_CHECK(rcv->Len == int(n - 5));
    FUZZ_CHECK(rcv->Value == block.mid(3, n - 5));
    const quint16 crc = CRCCheck(block, int(n - 2));
    FUZZ_CHECK(quint8(block[n - 2]) == (crc & 0xFF) && quint8(block[n - 1]) == (crc >> 8));
}

// One answer to a request made from `binding`, or to the serial search.
void decode(Road &r, const TDataBind &binding, bool write, bool search, const QByteArray &frame, TrModbusRtuRcv rcv,
            bool matchFunCode) {
    if (search) {
        if (const auto answer = TResponseDecoder::searchAnswer(rcv)) {
            FUZZ_CHECK(answer->devId == rcv.DevId);
            FUZZ_CHECK(rcv.Value.size() == 32);
        }
        return;
    }
    auto req = makeRequest(binding, 1, write ? TOpera::TWrite : TOpera::Tread, false, true);
    if (write) req->ToSendBuf = frame;
    if (matchFunCode) rcv.FunCode = write && binding.FunCodeW ? binding.FunCodeW : binding.FunCodeR;
    if (TResponseDecoder::answers(*req, rcv)) r.decoder.show(*req, rcv);
}

// The block as a line hands it over, in pieces of `piece` bytes, to the
// assembler waiting for the answer to a request made from `binding`: every
// byte is accounted for once, and what it takes as the answer is one the
// decoder agrees answers the request.
void assemble(Road &r, const TDataBind &binding, const QByteArray &block, int piece) {
    auto req = makeRequest(binding, 1, TOpera::Tread, false, true);
    const std::optional<TExpectedAnswer> expected = TExpectedAnswer::forRequest(appendCrc(req->ToSendBuf));
    if (!expected) return;  // a binding that is never read
    TAnswerAssembler a;
    TAnswerAssembler::TEvents events = a.expect(*expected);
    for (qsizetype at = 0; at < block.size(); at += piece) events += a.feed(block.mid(at, piece));
    a.expectNothing();
    events += a.lineSilent();
    qsizetype total = 0;
    for (const TAnswerAssembler::TEvent &e : events) {
        total += e.bytes.size();
        if (e.kind != TAnswerAssembler::TKind::Answer && e.kind != TAnswerAssembler::TKind::Exception) continue;
        const std::optional<TrModbusRtuRcv> rcv = parseRtuResponse(e.bytes);
        FUZZ_CHECK(rcv.has_value());
        if (e.kind == TAnswerAssembler::TKind::Exception) {
            FUZZ_CHECK(TResponseDecoder::exceptionTo(*req, *rcv).has_value());
            continue;
        }
        FUZZ_CHECK(e.bytes.size() == expected->length);
        FUZZ_CHECK(TResponseDecoder::answers(*req, *rcv));
        r.decoder.show(*req, *rcv);
    }
    FUZZ_CHECK(total == block.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static Harness h;
    if (size == 0) return 0;
    const int type = data[0] % kTypeCount;
    const int flags = data[0] / kTypeCount;
    const bool write = flags & 1;
    const bool search = flags & 2;
    const bool chinese = flags & 4;
    Road &r = (flags & 8) ? *h.eight : *h.analog;
    const QByteArray block(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));

    TResourceStrings::instance().setActiveLocale(chinese ? 2052 : 0);
    processState().setProductKind(r.kind);

    std::vector<TrModbusRtuRcv> records;
    if (const auto rcv = parseRtuResponse(block)) {
        checkRecord(rcv, block);
        records.push_back(*rcv);
    }
    const QByteArray framed = appendCrc(block);
    const auto rcv = parseRtuResponse(framed);
    FUZZ_CHECK(rcv.has_value() == (framed.size() >= 5));
    if (rcv) {
        checkRecord(rcv, framed);
        records.push_back(*rcv);
    }

    if (!search && !write && !r.byType[type].empty())
        for (const QByteArray &bytes : {block, framed}) assemble(r, *r.byType[type].front(), bytes, 1 + flags % 7);

    for (const TrModbusRtuRcv &record : records) {
        for (const TDataBind *binding : r.byType[type]) {
            for (const bool match : {false, true}) decode(r, *binding, write, search, block, record, match);
        }
    }
    return 0;
}
