#pragma once
#include <QAbstractItemDelegate>
#include <QAbstractItemView>
#include <QPointer>

#include "base/log_model.h"

// Paints one log line in its colour (the palette's window text when it has
// none), point size and weight.
class TLogLineDelegate : public QAbstractItemDelegate {
    Q_OBJECT
public:
    explicit TLogLineDelegate(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // Row height and width for the model's largest font and longest line.
    void updateMetrics(const QFont &base, const TLogModel *model);
    QSize rowSize() const { return m_rowSize; }

private:
    QSize m_rowSize{1, 1};
};

// The log view: one column of rows of equal height (that of the largest font
// in use). Row geometry is arithmetic on the row number, so a batch of new
// lines costs the same at ten lines as at sixteen million (a list view lays out
// every row again on each insertion). Scrolls by rows vertically and by pixels
// horizontally; follows its model's scroll requests while it shows the last
// line and is not held; Ctrl+Delete empties the
// model; Ctrl+C copies the selected lines.
class TLogView : public QAbstractItemView {
    Q_OBJECT
public:
    explicit TLogView(QWidget *parent = nullptr);

    void setLogModel(TLogModel *model);
    TLogModel *logModel() const { return m_model; }

    int rowHeight() const { return m_delegate->rowSize().height(); }
    // Index of the first row shown at the top.
    int topRow() const;
    int visibleRows() const;
    void copySelection() const;
    // While held (the find bar is open) new lines do not scroll the view; nor
    // do they while the operator has scrolled away from the last line.
    void setHoldPosition(bool hold);
    bool holdsPosition() const { return m_holdPosition; }
    // Whether the view shows the last line, so new lines scroll it along.
    bool followsEnd() const { return m_atEnd; }
    // The selected lines in order, one per line (no break after the last).
    QString selectedText() const;

    QRect visualRect(const QModelIndex &index) const override;
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint &point) const override;

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex &index) const override;
    void setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection &selection) const override;

    void paintEvent(QPaintEvent *event) override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    void rowsInserted(const QModelIndex &parent, int start, int end) override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void scrollToLastLine();
    void refreshMetrics();
    int rowCount() const;
    int rowAt(int y) const;

    QPointer<TLogModel> m_model;
    TLogLineDelegate *m_delegate;
    bool m_holdPosition = false;
    bool m_atEnd = true;
};
