#pragma once
#include <QObject>
#include <QPointer>
#include <QString>
#include <vector>

class TLogModel;

// Find in a log: the lines of the model that contain a text (case ignored),
// searched in the model's own line records, not in what a view painted. The
// matches of a text are found once; lines appended later are searched on
// the next look-up only, so stepping through a million-line log stays cheap.
class TLogSearch : public QObject {
    Q_OBJECT
public:
    explicit TLogSearch(TLogModel *model, QObject *parent = nullptr);

    void setText(const QString &text);
    QString text() const { return m_text; }

    // Every line holding the text, in order; empty for an empty text.
    const std::vector<int> &matches();
    int matchCount() { return int(matches().size()); }

    // The first match after `fromRow` (-1: from the top), wrapping round to
    // the top; -1 when nothing matches.
    int next(int fromRow);
    // The last match before `fromRow` (-1 or beyond the end: from the
    // bottom), wrapping round to the bottom; -1 when nothing matches.
    int previous(int fromRow);
    // 1-based position of `row` among the matches; 0 when it is not one.
    int ordinal(int row);

private:
    void reset();
    void catchUp();

    QPointer<TLogModel> m_model;
    QString m_text;
    std::vector<int> m_matches;
    int m_searched = 0;  // lines of the model already searched
};
