// Whatever a device says during an upgrade, chunk by chunk, through the
// bootloader dialogue (link modes 2 and 4) and the XModem transfer (mode 3):
// nothing may crash, and nothing goes out but "H", "F", "Y" and the queue's
// own blocks, each block only after the one before it was acknowledged.
//
// The bootloader's texts may arrive split over chunks; two CAN in a row, in
// one chunk or across two, end the transfer and nothing more goes out.
//
// Input: one byte giving the image size, then chunks, each a length byte
// (low six bits; bit 6: the block in flight went unanswered before this
// chunk) followed by that many bytes.
//
// The whole input is also an image file, chosen as the dialog chooses one:
// read back as it was written and cut into its blocks, padded with 0x1A.
#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <QList>

#include <cstdint>

#include "base/process_state.h"
#include "firmware/firmware_image.h"
#include "firmware/xmodem_block.h"
#include "firmware/xmodem_transfer.h"
#include "link/boot_prompt.h"

#include "fuzz_check.h"

namespace {

struct Sender {
    QList<QByteArray> blocks;  // what the queue holds, in order, the end of transmission last
    int lastSent = -1;         // index into blocks
    int acked = -1;

    void sent(const QByteArray &bytes) {
        if (bytes.isEmpty()) return;
        const auto at = blocks.indexOf(bytes, lastSent < 0 ? 0 : lastSent);
        FUZZ_CHECK(at >= 0);
        // The same block again (refused), or the next one after an acknowledgement.
        FUZZ_CHECK(at == lastSent || (at == lastSent + 1 && acked == lastSent));
        lastSent = int(at);
    }
};

}  // namespace

namespace {
void imageFile(const QByteArray &bytes) {
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("image.bin"));
    {
        QFile f(path);
        FUZZ_CHECK(f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size());
    }
    const TFirmwareImage image = readFirmwareImage(path);
    FUZZ_CHECK(image.bytes.has_value() == !bytes.isEmpty());
    FUZZ_CHECK(image.empty == bytes.isEmpty());
    if (!image.bytes) return;
    FUZZ_CHECK(*image.bytes == bytes);
    const TXModemQueue queue = xmodemQueue(*image.bytes);
    const qsizetype blocks = (bytes.size() + 127) / 128;
    FUZZ_CHECK(qsizetype(queue.size()) == blocks + 1);
    for (qsizetype k = 0; k < blocks; ++k) {
        const QByteArray &b = queue[size_t(k)]->SendChar;
        FUZZ_CHECK(b.size() == 133 && b.mid(3, 128).startsWith(bytes.mid(k * 128, 128)));
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray in(reinterpret_cast<const char *>(data), qsizetype(size));
    imageFile(in);
    if (size == 0) return 0;

    // Up to three blocks, the last one short.
    const int imageSize = (quint8(in[0]) % 4) * 128 - (quint8(in[0]) % 4 ? 7 : 0);
    QByteArray image(imageSize, '\0');
    for (int i = 0; i < imageSize; ++i) image[i] = char(i * 13);

    TXModemTransfer t;
    t.setQueue(xmodemQueue(image));
    Sender s;
    for (const auto &item : t.queue()) s.blocks << item->SendChar;

    TBootPrompt prompt;
    quint8 mode = TProcessState::LinkBootPrompt;
    bool lastByteCan = false;
    bool sendTimer = false;
    int progress = 0;
    qsizetype pos = 1;
    while (pos < in.size()) {
        const quint8 head = quint8(in[pos++]);
        const int len = head & 0x3F;
        const bool silence = head & 0x40;
        const QByteArray chunk = in.mid(pos, len);
        pos += len;

        if (mode == TProcessState::LinkBootPrompt || mode == TProcessState::LinkBootAnswered) {
            // A prompt tick may come at any time in mode 2.
            const TBootPromptStep step = prompt.feed(chunk);
            FUZZ_CHECK(prompt.tail().size() <= TBootPrompt::TailSize);
            FUZZ_CHECK(step.reply.isEmpty() || step.reply == "F" || step.reply == "Y");
            if (step.reply == "F") FUZZ_CHECK(step.linkMode == TProcessState::LinkBootAnswered);
            if (step.linkMode) {
                FUZZ_CHECK(*step.linkMode == TProcessState::LinkBootAnswered || *step.linkMode == TProcessState::LinkXModem);
                mode = *step.linkMode;
            }
            continue;
        }

        if (silence && t.answerMissed()) {
            // Sent again at once: the same block.
            const int again = s.lastSent;
            s.sent(t.sendStep());
            FUZZ_CHECK(s.lastSent == again);
        }
        const qsizetype before = qsizetype(t.queue().size());
        const bool wasCancelled = t.isCancelled();
        switch (t.RcvXModem(chunk)) {
        case TXModemTransfer::TReply::Acked:
            FUZZ_CHECK(chunk == "\x06");
            FUZZ_CHECK(qsizetype(t.queue().size()) == before - 1);
            s.acked = s.lastSent;
            s.sent(t.sendStep());
            break;
        case TXModemTransfer::TReply::Finished:
            FUZZ_CHECK(s.lastSent == s.blocks.size() - 1);
            FUZZ_CHECK(t.isEmpty() && t.isFinished());
            s.acked = s.lastSent;
            break;
        case TXModemTransfer::TReply::Refused:
            FUZZ_CHECK(chunk == "\x15");
            break;
        case TXModemTransfer::TReply::AskedForData:
            FUZZ_CHECK(chunk == "C");
            sendTimer = true;
            break;
        case TXModemTransfer::TReply::Cancelled:
            FUZZ_CHECK(!wasCancelled && t.isCancelled());
            FUZZ_CHECK(chunk.contains("\x18\x18") || (lastByteCan && chunk.startsWith('\x18')));
            break;
        case TXModemTransfer::TReply::Ignored:
            FUZZ_CHECK(qsizetype(t.queue().size()) == before);
            break;
        }
        if (!chunk.isEmpty()) lastByteCan = chunk.endsWith('\x18');
        // A cancelled transfer sends nothing more, whatever comes.
        if (t.isCancelled()) FUZZ_CHECK(t.sendStep().isEmpty() && !t.answerMissed());
        FUZZ_CHECK(t.progress() >= progress && t.progress() <= 100);
        progress = t.progress();
        // A tick of the send timer.
        if (sendTimer) s.sent(t.sendStep());
    }
    return 0;
}
