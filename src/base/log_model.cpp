/*
 * Stores log lines for a list view. Each text is copied into a chunk of UTF-16 units, and every
 * line of it gets a record in a block that points into that chunk. Appending changes the storage
 * at once, but views hear of new rows only when the zero-interval timer runs flush(), so many
 * appends in a row become one insert. Hence two counts: m_count for stored rows, which the line
 * functions use, and m_published for announced rows, which rowCount and data use.
 */
#include "base/log_model.h"
#include "base/plain_tool_tip.h"
#include "base/resource_strings.h"

#include <algorithm>
#include <cstring>
#include <limits>

TLogModel::TLogModel(QObject *parent) : QAbstractListModel(parent) {
    m_flushTimer.setSingleShot(true);
    m_flushTimer.setInterval(0);
    connect(&m_flushTimer, &QTimer::timeout, this, &TLogModel::flush);
}

TLogModel::~TLogModel() = default;

QStringView TLogModel::lineView(int i) const {
    if (i < 0 || i >= m_count) return {};
    const Record &r = record(i);
    // An empty text is stored without a chunk, so its record must not be followed into m_chunks.
    if (r.length == 0) return {};
    // The view stays valid until clear(): a growing m_chunks moves only the pointers, not the
    // text.
    return QStringView(m_chunks[r.chunk].get() + r.offset, qsizetype(r.length));
}

QString TLogModel::lineText(int i) const { return lineView(i).toString(); }

qsizetype TLogModel::linesLength(int first, int last) const {
    first = std::max(first, 0);
    last = std::min(last, m_count - 1);
    qsizetype n = 0;
    // The extra one is the line break appendLines adds, so the sum is exactly the number of units
    // it appends.
    for (int i = first; i <= last; ++i) n += qsizetype(record(i).length) + 1;
    return n;
}

void TLogModel::appendLines(QString &out, int first, int last) const {
    first = std::max(first, 0);
    last = std::min(last, m_count - 1);
    for (int i = first; i <= last; ++i) {
        out.append(lineView(i));
        out.append(u'\n');
    }
}

bool TLogModel::continuesEntry(int i) const {
    if (i < 0 || i >= m_count) return false;
    return record(i).flags & ContinuesEntry;
}

QString TLogModel::entryText(int i) const {
    if (i < 0 || i >= m_count) return {};
    // Any row of an entry leads to the whole: back to the first row without the ContinuesEntry
    // flag, then on to the last row that has it.
    int first = i;
    while (first > 0 && continuesEntry(first)) --first;
    int last = i;
    while (last + 1 < m_count && continuesEntry(last + 1)) ++last;
    // The rows of one entry lie one after the other in one chunk, breaks between them.
    const Record &a = record(first);
    const Record &b = record(last);
    if (a.chunk != b.chunk) return lineText(i);
    // The span runs from the first row's start to the last row's end, original breaks included:
    // "ab\r\ncd" stored at offset 10 has rows at 10 and 14, so 14 + 2 - 10 gives all 6 units.
    return QString(reinterpret_cast<const QChar *>(m_chunks[a.chunk].get() + a.offset),
                   qsizetype(b.offset) + b.length - a.offset);
}

TLogModel::TLineStyle TLogModel::lineStyle(int i) const {
    if (i < 0 || i >= m_count) return {};
    return m_styles[record(i).style];
}

quint16 TLogModel::styleIndex(const TLineStyle &style) {
    // Consecutive lines mostly alternate between a head and one message style,
    // so the last hit and a short scan find nearly every style.
    if (m_lastStyle < m_styles.size() && m_styles[m_lastStyle] == style) return m_lastStyle;
    for (size_t k = 0; k < m_styles.size(); ++k) {
        if (m_styles[k] == style) return m_lastStyle = quint16(k);
    }
    // A style's index must fit the record's quint16, so the table stops at 65536 styles.
    if (m_styles.size() <= std::numeric_limits<quint16>::max()) {
        m_styles.push_back(style);
        return m_lastStyle = quint16(m_styles.size() - 1);
    }
    return 0;  // no room for a new style: show it like the first one
}

QString TLogModel::cutEntry(const QString &text) {
    if (text.size() <= MaxEntryChars) return text;
    // Cut where no surrogate pair is split; the note tells how long it was.
    qsizetype keep = MaxEntryChars - 64;
    if (text.at(keep - 1).isHighSurrogate()) --keep;
    return text.first(keep) + resStr(QStringLiteral("resLogLineCut")).arg(text.size());
}

void TLogModel::appendLine(const QString &text, int kind, int pointSize, bool bold, std::optional<quint32> rgb) {
    appendLine(text, TLineStyle{kind, pointSize, bold, rgb});
}

void TLogModel::appendLine(const QString &text, const TLineStyle &style) {
    // Rows are numbered with int, so a full model drops further lines instead of overflowing.
    if (m_count == std::numeric_limits<int>::max()) return;

    const qsizetype len = text.size();
    quint32 chunk = 0;
    quint32 offset = 0;
    if (len > 0) {
        // A text longer than a chunk gets one of its own, cut to size; m_curChunk stays as it is
        // and goes on filling with later lines.
        if (len > ChunkUnits) {
            m_chunks.emplace_back(new char16_t[size_t(len)]);
            chunk = quint32(m_chunks.size() - 1);
        } else {
            // A text is never split over two chunks, as entryText reads an entry as one run; the
            // rest of the old chunk stays unused.
            if (m_curUsed + len > ChunkUnits) {
                m_chunks.emplace_back(new char16_t[ChunkUnits]);
                m_curChunk = quint32(m_chunks.size() - 1);
                m_curUsed = 0;
            }
            chunk = m_curChunk;
            offset = quint32(m_curUsed);
            m_curUsed += len;
        }
        std::memcpy(m_chunks[chunk].get() + offset, text.utf16(), size_t(len) * sizeof(char16_t));
    }
    m_textUnits += len;

    // One row per line of the text; a break at the very end leaves an empty row,
    // so the rows span the whole text.
    const quint16 styleId = styleIndex(style);
    bool grown = false;
    const char16_t *units = reinterpret_cast<const char16_t *>(text.utf16());
    qsizetype start = 0;
    quint16 flags = 0;
    // The loop runs one step past the last unit so that the end closes the final row. "a\r\nb\n"
    // gives the rows "a", "b" and an empty one, the last two flagged as continuing the entry.
    for (qsizetype p = 0; p <= len; ++p) {
        const bool end = p == len;
        if (!end && units[p] != u'\r' && units[p] != u'\n') continue;
        if (m_count == std::numeric_limits<int>::max()) break;
        appendRow(Record{chunk, offset + quint32(start), quint32(p - start), styleId, flags}, style, &grown);
        if (end) break;
        // Skips the second half of a CR LF pair, which would otherwise make an extra empty row.
        if (units[p] == u'\r' && p + 1 < len && units[p + 1] == u'\n') ++p;
        start = p + 1;
        flags = ContinuesEntry;
    }
    scheduleFlush();
    // Emitted once per text, after all its rows are stored, so a slot that asks for the longest
    // lines sees them complete.
    if (grown) Q_EMIT metricsGrown();
}

void TLogModel::appendRow(const Record &r, const TLineStyle &style, bool *grown) {
    const size_t block = size_t(m_count) / RecordsPerBlock;
    // Blocks are filled in order, so a new one is due exactly when the row number reaches the end
    // of the last. Existing records are never moved.
    if (block == m_blocks.size()) m_blocks.emplace_back(new Record[RecordsPerBlock]);
    m_blocks[block][size_t(m_count) % RecordsPerBlock] = r;
    ++m_count;

    const qsizetype len = r.length;
    // One longest row is kept for each point size, because a shorter line in a larger font may be
    // the wider one. A line of equal length does not replace the earlier row.
    auto longest = std::find_if(m_longest.begin(), m_longest.end(),
                                [&](const Longest &l) { return l.pointSize == style.pointSize; });
    if (longest == m_longest.end()) {
        m_longest.push_back({style.pointSize, m_count - 1, len});
        *grown = true;
    } else if (len > longest->length) {
        *longest = {style.pointSize, m_count - 1, len};
        *grown = true;
    }
    if (style.pointSize > m_maxPointSize) {
        m_maxPointSize = style.pointSize;
        *grown = true;
    }
    if (len > m_maxTextLength) {
        m_maxTextLength = int(std::min<qsizetype>(len, std::numeric_limits<int>::max()));
        *grown = true;
    }
}

void TLogModel::clear() {
    // Rows still waiting to be announced are dropped with the rest, so their flush must not run.
    m_flushTimer.stop();
    beginResetModel();
    m_blocks.clear();
    m_blocks.shrink_to_fit();
    m_chunks.clear();
    m_chunks.shrink_to_fit();
    m_curChunk = 0;
    // Marks the current chunk as full, so the next text that is not empty allocates a chunk
    // instead of writing into one just freed.
    m_curUsed = ChunkUnits;
    m_count = 0;
    m_published = 0;
    m_textUnits = 0;
    m_maxPointSize = 0;
    m_maxTextLength = 0;
    m_longest.clear();
    endResetModel();
    // Stopping the timer also held back a pending scroll request, which outlives the clearing.
    if (m_scrollPending) scheduleFlush();
}

std::vector<int> TLogModel::longestLines() const {
    std::vector<int> rows;
    rows.reserve(m_longest.size());
    for (const Longest &l : m_longest) rows.push_back(l.row);
    return rows;
}

// The request goes through flush() so that it is emitted after the waiting rows are inserted;
// several requests before that become one.
void TLogModel::requestScrollToEnd() {
    m_scrollPending = true;
    scheduleFlush();
}

void TLogModel::scheduleFlush() {
    // A running timer is left alone, so steady appending cannot keep putting the flush off.
    if (!m_flushTimer.isActive()) m_flushTimer.start();
}

void TLogModel::flush() {
    m_flushTimer.stop();
    if (m_published < m_count) {
        beginInsertRows(QModelIndex(), m_published, m_count - 1);
        // The count must change between the begin and end calls, since the view may ask rowCount
        // as soon as the insert ends.
        m_published = m_count;
        endInsertRows();
    }
    if (m_scrollPending) {
        // Cleared before emitting, so a request made by a slot is kept for the next flush.
        m_scrollPending = false;
        Q_EMIT scrollToEndRequested();
    }
}

// A list has no rows below its rows, so a valid parent gets 0.
int TLogModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : m_published; }

QVariant TLogModel::data(const QModelIndex &index, int role) const {
    // Rows stored but not yet announced are refused, in step with rowCount.
    if (!index.isValid() || index.column() != 0 || index.row() >= m_published) return {};
    const int row = index.row();
    switch (role) {
    case Qt::DisplayRole: return lineText(row);
    // The whole entry, so a long or multi-line message can be read in one piece.
    case Qt::ToolTipRole: return plainToolTip(entryText(row));
    case LineKindRole: return lineStyle(row).kind;
    case PointSizeRole: return lineStyle(row).pointSize;
    case BoldRole: return lineStyle(row).bold;
    case ColorRole: {
        const auto rgb = lineStyle(row).rgb;
        // An invalid variant means that no colour was set, which black, with the value 0, could
        // not express.
        return rgb ? QVariant(uint(*rgb)) : QVariant();
    }
    default: return {};
    }
}

Qt::ItemFlags TLogModel::flags(const QModelIndex &index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}
