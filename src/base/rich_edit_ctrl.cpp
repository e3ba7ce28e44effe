/*
 * Turns messages and raw bytes into styled entries of a log model. The Add... methods all end in
 * AddLine(), which drops data lines while the stream switch is off, empties a log that has grown
 * too large, then appends an optional head line and the message under one lock. AddData() first
 * renders bytes as hex, as characters or as both. The switch and the clearing thresholds are
 * shared by all consoles, while the head filter, font sizes and view belong to each one.
 * Save2File() writes the model's rows out as UTF-8.
 */
#include "base/rich_edit_ctrl.h"

#include <QDateTime>
#include <QSaveFile>
#include <atomic>
#include <iterator>
#include <limits>

namespace {

// Atomic, so it can be flipped and read from different threads without a lock; relaxed order is
// enough because no other data is published through it.
std::atomic<bool> g_streamSwitch{true};
int g_clearThreshold = TRichEditCtrl::MaxViewLines;
qint64 g_clearBytes = TRichEditCtrl::MaxViewTextBytes;

struct LineLook {
    const char16_t *head;
    std::optional<quint32> rgb;  // none: window text
    bool bold;
};

// Opaque 0xAARRGGBB: rgb(0, 128, 0) gives 0xFF008000.
constexpr quint32 rgb(int r, int g, int b) { return 0xFF000000u | quint32(r) << 16 | quint32(g) << 8 | quint32(b); }

// Indexed by TeLineType.
const LineLook kLooks[] = {
    {u"Tx ->", rgb(0, 0, 255), false},   // ltTx
    {u"Rx <-", rgb(0, 128, 0), false},   // ltRxOk
    {u"Rx <-", rgb(255, 0, 0), true},    // ltRxErr
    {u"Rx <-", std::nullopt, true},      // ltRxOther
    {u"Hint", std::nullopt, true},       // ltHint
    {u"Warn", rgb(255, 0, 0), true},     // ltWarn
    {u"Success", rgb(0, 128, 0), true},  // ltOk
    {u"Custom", std::nullopt, true},     // ltCustom
};
// A line type added before ltCustom without its row here stops the build, instead of shifting the
// looks or reading past the table.
static_assert(std::size(kLooks) == ltCustom + 1);

// Any other value gives an empty view, which adds nothing to the head.
QStringView renderingTag(THexAscType hat) {
    switch (hat) {
    case haHex: return u"[Hex]";
    case haAsc: return u"[Asc]";
    default: return {};
    }
}

// Expects 0 to 99, as clock fields are: 7 becomes "07".
void appendTwoDigits(QString &s, int v) {
    s.append(QChar(u'0' + v / 10));
    s.append(QChar(u'0' + v % 10));
}

// Local date and time of now. Formatting the calendar fields of the same second
// again for every line would dominate the cost of a busy log, so the second's
// texts are kept and only the milliseconds change.
struct Stamp {
    // A second the clock never gives, so the first call of now() always fills the texts.
    qint64 second = std::numeric_limits<qint64>::min();
    QString date;  // [yyyy-mm-dd]
    QString hms;   // hh:nn:ss
    int msec = 0;
};

const Stamp &now() {
    // One stamp per thread, so the cached texts need no lock. The returned reference shows the
    // values of the latest now() call on that thread; use it before calling again.
    thread_local Stamp stamp;
    const qint64 ms = QDateTime::currentMSecsSinceEpoch();
    // Rounds down before 1970 too, which keeps the milliseconds within 0 to 999: for -1 the second
    // is -1 and the rest 999, where plain division would give second 0 and -1.
    const qint64 second = ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
    stamp.msec = int(ms - second * 1000);
    if (second != stamp.second) {
        stamp.second = second;
        const QDateTime local = QDateTime::fromMSecsSinceEpoch(second * 1000, Qt::LocalTime);
        const QDate d = local.date();
        const QTime t = local.time();
        stamp.date = QStringLiteral("[%1-%2-%3]")
                         .arg(d.year(), 4, 10, QChar(u'0'))
                         .arg(d.month(), 2, 10, QChar(u'0'))
                         .arg(d.day(), 2, 10, QChar(u'0'));
        stamp.hms.clear();
        appendTwoDigits(stamp.hms, t.hour());
        stamp.hms.append(u':');
        appendTwoDigits(stamp.hms, t.minute());
        stamp.hms.append(u':');
        appendTwoDigits(stamp.hms, t.second());
    }
    return stamp;
}

// Three characters for each byte, the last blank included: the bytes 0A FF become "0A FF " with a
// trailing blank.
QString hexForm(const QByteArray &bytes) {
    static const char16_t digits[] = u"0123456789ABCDEF";
    // The buffer starts uninitialized, so the loop must write exactly three units per byte; change
    // the factor and the loop together.
    QString s(bytes.size() * 3, Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(s.data());
    for (char c : bytes) {
        // char may be signed; without the cast a byte from 0x80 up would shift to a negative index
        // into the digits.
        const auto b = quint8(c);
        *out++ = digits[b >> 4];
        *out++ = digits[b & 0xF];
        *out++ = u' ';
    }
    return s;
}

// Latin-1 maps each byte to one character, so no byte is rejected or merged with its neighbour,
// and control bytes stay in the text.
QString ascForm(const QByteArray &bytes) { return QString::fromLatin1(bytes); }

}  // namespace

bool streamSwitch() { return g_streamSwitch.load(std::memory_order_relaxed); }
void setStreamSwitch(bool on) { g_streamSwitch.store(on, std::memory_order_relaxed); }

void TRichEditCtrl::setClearThreshold(int lines) { g_clearThreshold = lines; }
void TRichEditCtrl::setClearThresholdBytes(qint64 bytes) { g_clearBytes = bytes; }

TRichEditCtrl::TRichEditCtrl(TLogModel *view, const QString &whois, QObject *parent)
    : QObject(parent), Whois(whois), FEdt(view) {}

// Appends one entry, with its head line first when the filter asks for one. asMd is put in front
// of the message, and asWhois appears only in the head.
void TRichEditCtrl::AddLine(const QString &asMsg, TeLineType aLineType, const QString &asWhois, THexAscType aHat,
                            const QString &asMd) {
    if (!streamSwitch() && isDataLine(aLineType)) return;
    // The type indexes kLooks below, so a larger value is shown as a custom line rather than
    // reading past the table.
    if (aLineType > ltCustom) aLineType = ltCustom;

    // Held for the whole append, so a head and its message are never split by
    // another append through this console.
    QMutexLocker locker(&FLock);
    TLogModel *view = FEdt.data();
    // Without a view the line is dropped.
    if (!view) return;
    try {
        // Checked before the append and emptied whole, not trimmed from the top: with a threshold
        // of 100 lines, the append that finds 101 clears the log and becomes its first entry.
        // Either limit is enough, since a few long texts can weigh more than many short ones.
        if (view->lineCount() > g_clearThreshold || view->textBytes() > g_clearBytes) view->clear();

        const LineLook &look = kLooks[aLineType];
        if (!headHas(HeadFilter, htNull)) {
            QString head;
            head.reserve(64);
            head.append(u'>');
            if (headHas(HeadFilter, htLineType)) {
                head.append(u'[');
                head.append(QStringView(look.head));
                head.append(u']');
            }
            if (!asWhois.isEmpty() && headHas(HeadFilter, htWhois)) {
                head.append(u'[');
                head.append(asWhois);
                head.append(u']');
            }
            if (headHas(HeadFilter, htDate) || headHas(HeadFilter, htTime)) {
                const Stamp &stamp = now();
                if (headHas(HeadFilter, htDate)) head.append(stamp.date);
                if (headHas(HeadFilter, htTime)) {
                    head.append(u'[');
                    head.append(stamp.hms);
                    head.append(u':');
                    // Padded to three digits by hand: 47 ms gives 0, 4, 7.
                    head.append(QChar(u'0' + stamp.msec / 100));
                    head.append(QChar(u'0' + stamp.msec / 10 % 10));
                    head.append(QChar(u'0' + stamp.msec % 10));
                    head.append(u']');
                }
            }
            if (headHas(HeadFilter, htHexAscType)) head.append(renderingTag(aHat));
            // A filter whose parts all came out empty leaves the lone ">", which is not worth a
            // row.
            if (head.size() > 1) view->appendLine(head, TLogModel::HeadKind, HeadFontSize, false, std::nullopt);
        }

        // The prefix is joined before the cut, so the entry limit covers both together.
        view->appendLine(TLogModel::cutEntry(asMd.isEmpty() ? asMsg : asMd + asMsg), aLineType, MsgFontSize, look.bold,
                         look.rgb);
        view->requestScrollToEnd();
    } catch (...) {
        // The line is lost; the caller is not told.
    }
}

void TRichEditCtrl::AddTx(const QString &s, THexAscType aHat, const QString &asMd) { AddLine(s, ltTx, Whois, aHat, asMd); }
void TRichEditCtrl::AddRxOk(const QString &s, THexAscType aHat, const QString &asMd) {
    AddLine(s, ltRxOk, Whois, aHat, asMd);
}
void TRichEditCtrl::AddRxErr(const QString &s, THexAscType aHat, const QString &asMd) {
    AddLine(s, ltRxErr, Whois, aHat, asMd);
}
void TRichEditCtrl::AddRxOther(const QString &s, THexAscType aHat, const QString &asMd) {
    AddLine(s, ltRxOther, Whois, aHat, asMd);
}

// Hints, warnings and successes may name another source for this one line; an empty name falls
// back to the console's own. They carry no rendering tag.
void TRichEditCtrl::AddHint(const QString &s, const QString &aTmpWhois, const QString &asMd) {
    AddLine(s, ltHint, aTmpWhois.isEmpty() ? Whois : aTmpWhois, haUnknow, asMd);
}
void TRichEditCtrl::AddWarn(const QString &s, const QString &aTmpWhois, const QString &asMd) {
    AddLine(s, ltWarn, aTmpWhois.isEmpty() ? Whois : aTmpWhois, haUnknow, asMd);
}
void TRichEditCtrl::AddOk(const QString &s, const QString &aTmpWhois, const QString &asMd) {
    AddLine(s, ltOk, aTmpWhois.isEmpty() ? Whois : aTmpWhois, haUnknow, asMd);
}

// Formats by DataHexAscType, and the tag given to AddLine() names the form actually used.
void TRichEditCtrl::AddData(const QByteArray &bytes, TeLineType type, const QString &whois) {
    // Not formatted only to be dropped: a transfer sends hundreds of blocks a second.
    if (!streamSwitch() && isDataLine(type)) return;
    switch (DataHexAscType) {
    case haHex: AddLine(hexForm(bytes), type, whois, haHex); break;
    case haAsc: AddLine(ascForm(bytes), type, whois, haAsc); break;
    // Any other setting logs the block twice, hex first. Each call takes the lock on its own, so
    // another thread's entry may land between the two.
    default:
        AddLine(hexForm(bytes), type, whois, haHex);
        AddLine(ascForm(bytes), type, whois, haAsc);
        break;
    }
}

// Returns false without a view or on any file error. Leaving before commit() discards the
// temporary file, so an existing target keeps its old content.
bool TRichEditCtrl::Save2File(const QString &asFileName, bool abPlainText) {
    Q_UNUSED(abPlainText);  // the view holds plain lines only
    TLogModel *view = FEdt.data();
    if (!view) return false;
    QSaveFile file(asFileName);
    if (!file.open(QIODevice::WriteOnly)) return false;
    QByteArray buf;
    const int n = view->lineCount();
    for (int i = 0; i < n; ++i) {
        buf += view->lineView(i).toUtf8();
        buf += '\n';
        // Written out from 64 KiB on, so the buffer stays small however long the log is.
        if (buf.size() >= (1 << 16)) {
            if (file.write(buf) != buf.size()) return false;
            buf.clear();
        }
    }
    // The rows left over since the last full buffer; an empty log writes nothing and still commits
    // an empty file.
    if (!buf.isEmpty() && file.write(buf) != buf.size()) return false;
    return file.commit();
}
