/*
 * Shows a log model as rows of one height, painted straight from the model. The delegate measures
 * the row size when font, model or metrics change; positions, scroll ranges and hit tests are
 * computed from that size and the vertical scroll bar's value, which is a row number. New lines
 * arrive through rowsInserted() and scrollToLastLine(), and both refresh the ranges. m_atEnd
 * remembers whether the view was at the bottom and must survive a growing range, or following
 * would stop at the first new line.
 */
#include "ui/log_view.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <vector>

namespace {
constexpr int kTextMargin = 3;
constexpr int kMaxContentWidth = 1 << 20;
}  // namespace

TLogLineDelegate::TLogLineDelegate(QObject *parent) : QAbstractItemDelegate(parent) {}

// The height comes from the largest point size in bold, so the tallest line fits the height shared
// by all rows. A null model gives the height of the base font and a width of just the margins.
void TLogLineDelegate::updateMetrics(const QFont &base, const TLogModel *model) {
    QFont font(base);
    if (model && model->maxPointSize() > 0) font.setPointSize(model->maxPointSize());
    font.setBold(true);
    const int height = QFontMetrics(font).height() + 2;

    // Lines of another length than the measured ones may be a little wider; a
    // few characters of slack keep their ends in reach of the scroll bar.
    qint64 width = 0;
    if (model) {
        for (int row : model->longestLines()) {
            const TLogModel::TLineStyle style = model->lineStyle(row);
            QFont lineFont(base);
            if (style.pointSize > 0) lineFont.setPointSize(style.pointSize);
            lineFont.setBold(style.bold);
            const QFontMetrics fm(lineFont);
            const QStringView text = model->lineView(row);
            if (text.isEmpty()) continue;
            // A very long line is measured by its start and scaled.
            constexpr qsizetype kMeasured = 4096;
            qint64 advance = fm.horizontalAdvance(text.left(kMeasured).toString());
            // Scales by length: 8192 characters whose first 4096 take 30000 pixels count as 60000.
            // The product can pass the int range, hence 64 bits.
            if (text.size() > kMeasured) advance = advance * text.size() / kMeasured;
            width = std::max(width, advance + 4 * fm.averageCharWidth());
        }
    }
    // The cap of 1048576 pixels keeps the width within an int however long a line is.
    width = std::min<qint64>(width + 2 * kTextMargin, kMaxContentWidth);
    m_rowSize = QSize(int(std::max<qint64>(width, 1)), height);
}

QSize TLogLineDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const { return m_rowSize; }

void TLogLineDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const {
    const auto *model = qobject_cast<const TLogModel *>(index.model());
    if (!model) return;
    const int row = index.row();
    const TLogModel::TLineStyle style = model->lineStyle(row);

    // One painter serves all rows of a paintEvent(), so font and pen must be put back.
    painter->save();
    const bool selected = option.state & QStyle::State_Selected;
    if (selected) painter->fillRect(option.rect, option.palette.brush(QPalette::Highlight));

    QFont font(option.font);
    if (style.pointSize > 0) font.setPointSize(style.pointSize);
    font.setBold(style.bold);
    painter->setFont(font);
    QColor colour = style.rgb ? QColor::fromRgba(*style.rgb) : option.palette.color(QPalette::WindowText);
    if (selected) colour = option.palette.color(QPalette::HighlightedText);
    painter->setPen(colour);
    painter->drawText(option.rect.adjusted(kTextMargin, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      model->lineView(row).toString());
    painter->restore();
}

TLogView::TLogView(QWidget *parent) : QAbstractItemView(parent), m_delegate(new TLogLineDelegate(this)) {
    setItemDelegate(m_delegate);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setAutoScroll(true);
    // A scroll by the operator or by code decides here whether new lines are followed: reaching
    // the maximum turns it on, leaving it turns it off.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this](int value) { m_atEnd = value >= verticalScrollBar()->maximum(); });
    // Gives a usable row height before a model is set; rowHeight() is a divisor in visibleRows()
    // and rowAt().
    m_delegate->updateMetrics(font(), nullptr);
}

// Drops the old model's connections first, so it can no longer move this view. m_model is set
// before setModel(), so overrides called from there already read the new model.
void TLogView::setLogModel(TLogModel *model) {
    if (m_model) disconnect(m_model, nullptr, this, nullptr);
    m_model = model;
    if (model) {
        connect(model, &TLogModel::scrollToEndRequested, this, &TLogView::scrollToLastLine);
        connect(model, &TLogModel::metricsGrown, this, &TLogView::refreshMetrics);
        connect(model, &TLogModel::modelReset, this, [this] {
            // A reset log starts over at its end, so following resumes even if the operator had
            // scrolled away.
            m_atEnd = true;
            refreshMetrics();
        });
    }
    setModel(model);
    refreshMetrics();
}

int TLogView::rowCount() const { return m_model ? m_model->rowCount() : 0; }

int TLogView::topRow() const { return verticalScrollBar()->value(); }

// Counts whole rows only: 105 pixels at 20 per row give 5. The minimum of 1 keeps page steps
// moving in a view lower than one row.
int TLogView::visibleRows() const { return std::max(1, viewport()->height() / rowHeight()); }

// Integer division rounds towards zero, so a negative y is handled apart: at 20 per row, -1 to -20
// is one row above the top and -21 is two, where plain division would give 0 for -1. The result is
// clamped to -1..rowCount(), and both ends mean no row.
int TLogView::rowAt(int y) const {
    const qint64 row = qint64(topRow()) + (y >= 0 ? y / rowHeight() : -1 - (-y - 1) / rowHeight());
    return int(std::clamp<qint64>(row, -1, rowCount()));
}

void TLogView::refreshMetrics() {
    m_delegate->updateMetrics(font(), m_model);
    updateGeometries();
    viewport()->update();
}

void TLogView::updateGeometries() {
    const int rows = rowCount();
    QScrollBar *v = verticalScrollBar();
    v->setSingleStep(1);
    v->setPageStep(visibleRows());
    // A range that grows with new lines leaves the view where the operator
    // put it: at the end or elsewhere.
    const bool atEnd = m_atEnd;
    // A larger maximum makes the old value look scrolled away, and a smaller one can change the
    // value and so the flag; hence it is saved before and restored after. At value 80 of 80, ten
    // new lines raise the maximum to 90 and the view still counts as at the end.
    v->setRange(0, std::max(0, rows - visibleRows()));
    m_atEnd = atEnd || v->value() >= v->maximum();

    QScrollBar *h = horizontalScrollBar();
    const int width = viewport()->width();
    h->setSingleStep(std::max(1, m_delegate->rowSize().height()));
    h->setPageStep(std::max(1, width));
    h->setRange(0, std::max(0, m_delegate->rowSize().width() - width));
    QAbstractItemView::updateGeometries();
}

void TLogView::scrollToLastLine() {
    updateGeometries();
    // New lines do not move a view the operator is reading elsewhere.
    if (m_holdPosition || !m_atEnd) return;
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void TLogView::setHoldPosition(bool hold) {
    m_holdPosition = hold;
    // m_atEnd stays set while the range grows under a hold, so a view that was at the end catches
    // up here.
    if (!hold && m_atEnd) scrollToLastLine();
}

QRect TLogView::visualRect(const QModelIndex &index) const {
    if (!index.isValid() || index.model() != m_model) return {};
    const qint64 y = (qint64(index.row()) - topRow()) * rowHeight();
    // The distance is worked out in 64 bits; one that might not fit the int of a QRect yields an
    // empty rectangle.
    if (y < -(1 << 30) || y > (1 << 30)) return {};  // far off-screen
    // Reaches the viewport's right edge even when scrolled sideways, so the highlight leaves no
    // gap beside short rows.
    const int width = std::max(m_delegate->rowSize().width(), viewport()->width() + horizontalOffset());
    return QRect(-horizontalOffset(), int(y), width, rowHeight());
}

// EnsureVisible moves as little as needed: with rows 100 to 119 shown, row 125 makes the top 106
// and row 110 changes nothing. A target outside the range is clamped by the scroll bar.
void TLogView::scrollTo(const QModelIndex &index, ScrollHint hint) {
    if (!index.isValid() || index.model() != m_model) return;
    const int row = index.row();
    const int top = topRow();
    const int shown = visibleRows();
    int target = top;
    switch (hint) {
    case PositionAtTop: target = row; break;
    case PositionAtBottom: target = row - shown + 1; break;
    case PositionAtCenter: target = row - shown / 2; break;
    case EnsureVisible:
        if (row < top) target = row;
        else if (row >= top + shown) target = row - shown + 1;
        break;
    }
    verticalScrollBar()->setValue(target);
}

QModelIndex TLogView::indexAt(const QPoint &point) const {
    const int row = rowAt(point.y());
    if (!m_model || row < 0 || row >= rowCount()) return {};
    return m_model->index(row, 0);
}

QModelIndex TLogView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers) {
    const int rows = rowCount();
    if (!m_model || rows == 0) return {};
    const QModelIndex current = currentIndex();
    // With no current row the keys start from the top row shown; actions not listed below, such as
    // left and right, keep the row.
    int row = current.isValid() ? current.row() : topRow();
    switch (cursorAction) {
    case MoveUp:
    case MovePrevious: --row; break;
    case MoveDown:
    case MoveNext: ++row; break;
    case MovePageUp: row -= visibleRows(); break;
    case MovePageDown: row += visibleRows(); break;
    case MoveHome: row = 0; break;
    case MoveEnd: row = rows - 1; break;
    default: break;
    }
    return m_model->index(std::clamp(row, 0, rows - 1), 0);
}

int TLogView::horizontalOffset() const { return horizontalScrollBar()->value(); }

int TLogView::verticalOffset() const {
    return int(std::min<qint64>(qint64(topRow()) * rowHeight(), std::numeric_limits<int>::max()));
}

bool TLogView::isIndexHidden(const QModelIndex &) const { return false; }

void TLogView::setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command) {
    const int rows = rowCount();
    if (!m_model || !selectionModel() || rows == 0) return;
    const QRect r = rect.normalized();
    // Clamping lets a drag past the first or last line select up to that line.
    const int first = std::clamp(rowAt(r.top()), 0, rows - 1);
    const int last = std::clamp(rowAt(r.bottom()), 0, rows - 1);
    selectionModel()->select(QItemSelection(m_model->index(first, 0), m_model->index(last, 0)), command);
}

QRegion TLogView::visualRegionForSelection(const QItemSelection &selection) const {
    QRegion region;
    const int top = topRow();
    const int bottom = top + visibleRows();
    for (const QItemSelectionRange &range : selection) {
        // Only the part near the viewport becomes rectangles, as a range can span the whole log
        // and visualRect() is empty far off-screen.
        const int first = std::max(range.top(), top);
        const int last = std::min(range.bottom(), bottom);
        if (first > last) continue;
        const QRect a = visualRect(m_model->index(first, 0));
        const QRect b = visualRect(m_model->index(last, 0));
        region += a.united(b);
    }
    return region;
}

void TLogView::paintEvent(QPaintEvent *event) {
    if (!m_model) return;
    QPainter painter(viewport());
    const int rows = rowCount();
    const int first = topRow();
    // Goes one row past visibleRows(), for the row cut off at the bottom edge.
    const int last = std::min(rows - 1, first + visibleRows());
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QItemSelectionModel *selection = selectionModel();
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = m_model->index(row, 0);
        option.rect = visualRect(index);
        if (!option.rect.intersects(event->rect())) continue;
        // option is reused from row to row, so the flag left by the row before must be cleared.
        option.state &= ~QStyle::State_Selected;
        if (selection && selection->isRowSelected(row)) option.state |= QStyle::State_Selected;
        m_delegate->paint(&painter, option, index);
    }
}

void TLogView::scrollContentsBy(int, int) {
    // Vertical steps are rows, not pixels: repaint rather than move pixels.
    viewport()->update();
}

void TLogView::rowsInserted(const QModelIndex &parent, int start, int end) {
    QAbstractItemView::rowsInserted(parent, start, end);
    updateGeometries();
    if (start <= topRow() + visibleRows()) viewport()->update();
}

QString TLogView::selectedText() const {
    if (!m_model || !selectionModel()) return {};
    // Whole ranges, not an index per row: "Select all" over millions of lines
    // is one range, and its text is built in one buffer.
    std::vector<std::pair<int, int>> ranges;
    for (const QItemSelectionRange &r : selectionModel()->selection())
        if (r.isValid()) ranges.emplace_back(r.top(), r.bottom());
    std::sort(ranges.begin(), ranges.end());
    std::vector<std::pair<int, int>> merged;
    for (const auto &r : ranges) {
        // Joins overlapping and adjoining ranges so no line is copied twice; this needs them
        // sorted by first row. 3-5, 6-9 and 8-12 become 3-12.
        if (!merged.empty() && r.first <= merged.back().second + 1)
            merged.back().second = std::max(merged.back().second, r.second);
        else merged.push_back(r);
    }
    qsizetype length = 0;
    for (const auto &[first, last] : merged) length += m_model->linesLength(first, last);
    QString text;
    text.reserve(length);
    for (const auto &[first, last] : merged) m_model->appendLines(text, first, last);
    if (text.endsWith(u'\n')) text.chop(1);
    return text;
}

void TLogView::copySelection() const {
    const QString text = selectedText();
    if (!text.isEmpty()) QApplication::clipboard()->setText(text);
}

void TLogView::keyPressEvent(QKeyEvent *event) {
    if (event->modifiers() == Qt::ControlModifier && event->key() == Qt::Key_Delete) {
        if (m_model) m_model->clear();
        event->accept();
        return;
    }
    // Handled before the base class, whose own copy takes just the current item.
    if (event->matches(QKeySequence::Copy)) {
        copySelection();
        event->accept();
        return;
    }
    QAbstractItemView::keyPressEvent(event);
}

void TLogView::changeEvent(QEvent *event) {
    QAbstractItemView::changeEvent(event);
    if (event->type() == QEvent::FontChange) refreshMetrics();
}

void TLogView::resizeEvent(QResizeEvent *event) {
    QAbstractItemView::resizeEvent(event);
    updateGeometries();
}
