/*
 * Finds the rows of a log that hold a text and steps through them. Each look-up goes through
 * matches(), where catchUp() searches the rows added since the last one; it pushes row numbers in
 * ascending order, which the binary searches of next(), previous() and ordinal() depend on. A new
 * text or a model reset empties the list, so the next look-up starts at row 0.
 */
#include "base/log_search.h"

#include <QStringMatcher>
#include <algorithm>

#include "base/log_model.h"

TLogSearch::TLogSearch(TLogModel *model, QObject *parent) : QObject(parent), m_model(model) {
    // A cleared log starts its line numbers again.
    if (model) connect(model, &TLogModel::modelReset, this, &TLogSearch::reset);
}

void TLogSearch::setText(const QString &text) {
    if (text == m_text) return;
    m_text = text;
    reset();
}

void TLogSearch::reset() {
    m_matches.clear();
    m_searched = 0;
}

void TLogSearch::catchUp() {
    if (!m_model || m_text.isEmpty()) return;
    const int count = m_model->lineCount();
    // Fewer lines than were searched means the log was cleared, so the old row numbers no longer
    // hold.
    if (count < m_searched) reset();
    // One prepared matcher for the whole pass: a million lines are searched
    // without building a string or a skip table per line.
    const QStringMatcher matcher(m_text, Qt::CaseInsensitive);
    for (int i = m_searched; i < count; ++i)
        if (matcher.indexIn(m_model->lineView(i)) >= 0) m_matches.push_back(i);
    m_searched = count;
}

const std::vector<int> &TLogSearch::matches() {
    catchUp();
    return m_matches;
}

int TLogSearch::next(int fromRow) {
    const std::vector<int> &m = matches();
    if (m.empty()) return -1;
    const auto it = std::upper_bound(m.begin(), m.end(), fromRow);
    // With matches 3, 7 and 9, next(7) gives 9 and next(9) wraps to 3.
    return it == m.end() ? m.front() : *it;
}

int TLogSearch::previous(int fromRow) {
    const std::vector<int> &m = matches();
    if (m.empty()) return -1;
    if (fromRow < 0) return m.back();
    const auto it = std::lower_bound(m.begin(), m.end(), fromRow);
    return it == m.begin() ? m.back() : *(it - 1);
}

int TLogSearch::ordinal(int row) {
    const std::vector<int> &m = matches();
    const auto it = std::lower_bound(m.begin(), m.end(), row);
    return it != m.end() && *it == row ? int(it - m.begin()) + 1 : 0;
}
