#pragma once
#include <QAbstractListModel>
#include <QHash>
#include <QString>
#include <QTimer>
#include <memory>
#include <optional>
#include <vector>

// The lines of a log view, kept as compact records so that a view stays
// responsive at millions of lines: texts sit in large shared chunks, and each
// line costs one 16-byte record plus its text.
//
// Appended lines are counted by lineCount() at once but reach attached views in
// batches (one rowsInserted per turn of the event loop), so a burst of appends
// costs the views one layout. rowCount() is what the views have been told.
//
// A line is one row of the view. An appended text with line breaks (CR LF, CR
// or LF) becomes one row per line; the rows after the first continue its
// entry, and entryText() gives the whole text back, breaks included.
class TLogModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Roles {
        LineKindRole = Qt::UserRole + 1,  // int: a TeLineType, or HeadKind
        PointSizeRole,                    // int
        BoldRole,                         // bool
        ColorRole,                        // uint 0xAARRGGBB; no value: the window-text colour
    };
    // The kind of a head line.
    static constexpr int HeadKind = 255;

    struct TLineStyle {
        int kind = HeadKind;
        int pointSize = 8;
        bool bold = false;
        std::optional<quint32> rgb;  // none: the palette's window-text colour
        bool operator==(const TLineStyle &) const = default;
    };

    explicit TLogModel(QObject *parent = nullptr);
    ~TLogModel() override;

    int lineCount() const { return m_count; }
    QString lineText(int i) const;
    TLineStyle lineStyle(int i) const;
    // Characters of the line without building a QString (for painting).
    QStringView lineView(int i) const;
    // Whether line i is a further line of the text appended above it.
    bool continuesEntry(int i) const;
    // The whole appended text that line i belongs to, line breaks included.
    QString entryText(int i) const;
    // Appends the texts of lines first..last to `out`, each ended by '\n';
    // the characters that takes, for reserving, from linesLength().
    void appendLines(QString &out, int first, int last) const;
    qsizetype linesLength(int first, int last) const;

    // What the consoles keep of one entry: one line from a peer must not
    // fill the memory of a log. A longer text is cut, its length noted after it.
    static constexpr qsizetype MaxEntryChars = 8192;
    // The text as a console keeps it: at most MaxEntryChars, the note included.
    static QString cutEntry(const QString &text);
    void appendLine(const QString &text, const TLineStyle &style);
    void appendLine(const QString &text, int kind, int pointSize, bool bold, std::optional<quint32> rgb);
    void clear();

    // Asks the views to show the last line; many requests before the next turn
    // of the event loop give one scrollToEndRequested.
    void requestScrollToEnd();
    // Tells the views about pending lines now instead of at the next turn.
    void flush();

    // The largest point size and the longest text so far (since the last clear):
    // views size their uniform rows from them.
    int maxPointSize() const { return m_maxPointSize; }
    int maxTextLength() const { return m_maxTextLength; }
    // For each point size in use, the line with the longest text: the widest
    // lines are among these few, so a view measures them instead of all.
    std::vector<int> longestLines() const;
    // Bytes the texts occupy (two per UTF-16 code unit).
    qint64 textBytes() const { return m_textUnits * qint64(sizeof(char16_t)); }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

Q_SIGNALS:
    void scrollToEndRequested();
    // The largest point size or the longest text grew.
    void metricsGrown();

private:
    struct Record {
        quint32 chunk;
        quint32 offset;
        quint32 length;
        quint16 style;
        quint16 flags;  // ContinuesEntry
    };
    static constexpr quint16 ContinuesEntry = 1;
    static_assert(sizeof(Record) == 16);

    static constexpr int RecordsPerBlock = 8192;
    static constexpr qsizetype ChunkUnits = 1 << 16;

    const Record &record(int i) const { return m_blocks[size_t(i) / RecordsPerBlock][size_t(i) % RecordsPerBlock]; }
    quint16 styleIndex(const TLineStyle &style);
    void appendRow(const Record &r, const TLineStyle &style, bool *grown);
    void scheduleFlush();

    std::vector<std::unique_ptr<Record[]>> m_blocks;
    std::vector<std::unique_ptr<char16_t[]>> m_chunks;
    // The chunk short lines are written into; a line longer than a chunk gets
    // one of its own and leaves this one in use.
    quint32 m_curChunk = 0;
    qsizetype m_curUsed = ChunkUnits;  // full: the next line starts a new chunk
    int m_count = 0;
    int m_published = 0;
    qint64 m_textUnits = 0;
    int m_maxPointSize = 0;
    int m_maxTextLength = 0;
    struct Longest {
        int pointSize;
        int row;
        qsizetype length;
    };
    std::vector<Longest> m_longest;
    bool m_scrollPending = false;

    std::vector<TLineStyle> m_styles;
    quint16 m_lastStyle = 0;

    QTimer m_flushTimer;
};
