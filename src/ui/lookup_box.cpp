/*
 * An editable combo box that uses a table as its list and tells the operator's picks from texts
 * set by the program. Picks leave through picked(), while setTable and showText block the box's
 * signals as they change it. Typed characters can go out through keyTyped() instead of into the
 * text, by way of redirect().
 */
#include "ui/lookup_box.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTableView>

TLookupBox::TLookupBox(QWidget *parent) : QComboBox(parent), m_view(new QTableView) {
    // Must come first: a combo box has no line edit until it is editable.
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->verticalHeader()->hide();
    m_view->setShowGrid(false);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    setView(m_view);
    lineEdit()->installEventFilter(this);
    connect(this, &QComboBox::activated, this, [this](int index) { Q_EMIT picked(itemText(index)); });
    connect(lineEdit(), &QLineEdit::returnPressed, this, [this] { Q_EMIT picked(currentText()); });
}

void TLookupBox::setTable(QAbstractItemModel *model, int keyColumn) {
    const QSignalBlocker block(this);
    setModel(model);
    setModelColumn(keyColumn);
    // A combo selects a first row by itself when it gets a model; the box has to start without a
    // pick.
    setCurrentIndex(-1);
    // Connected after the combo's own handlers, so these run around them.
    connect(model, &QAbstractItemModel::rowsAboutToBeInserted, this, [this] {
        m_hadPick = currentIndex() >= 0;
        m_textBeforeRows = lineEdit()->text();
    });
    connect(model, &QAbstractItemModel::rowsInserted, this, [this] {
        if (m_hadPick || currentIndex() < 0) return;
        const QSignalBlocker keep(this);
        setCurrentIndex(-1);
        setEditText(m_textBeforeRows);
    });
}

void TLookupBox::showText(const QString &text) {
    if (currentText() == text) return;
    const QSignalBlocker block(this);
    // The match ignores case, so "ab" can select the row "AB"; setting the edit text afterwards
    // still shows "ab".
    const int row = text.isEmpty() ? -1 : findText(text, Qt::MatchFixedString);
    setCurrentIndex(row);
    setEditText(text);
}

void TLookupBox::showPopup() {
    m_view->resizeColumnsToContents();
    // Columns of 60 and 140 with a 16 wide bar and a frame of 1 need 218; a box 250 wide gets 250.
    int width = m_view->verticalScrollBar()->sizeHint().width() + 2 * m_view->frameWidth();
    for (int c = 0; c < m_view->model()->columnCount(); ++c) width += m_view->columnWidth(c);
    m_view->setMinimumWidth(qMax(width, this->width()));
    QComboBox::showPopup();
}

bool TLookupBox::redirect(const QKeyEvent *event) {
    const QString text = event->text();
    // Arrows, Enter and Backspace carry no printable text and keep their usual effect.
    if (!m_redirectKeys || text.isEmpty() || !text.at(0).isPrint()) return false;
    Q_EMIT keyTyped(text.at(0));
    return true;
}

void TLookupBox::keyPressEvent(QKeyEvent *event) {
    // The box hands typed keys to its line edit directly, past any filter.
    if (redirect(event)) event->accept();
    else QComboBox::keyPressEvent(event);
}

bool TLookupBox::eventFilter(QObject *watched, QEvent *event) {
    if (watched == lineEdit() && event->type() == QEvent::KeyPress && redirect(static_cast<QKeyEvent *>(event)))
        return true;
    return QComboBox::eventFilter(watched, event);
}
