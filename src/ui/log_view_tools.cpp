/*
 * Runs the find bar, the context menu and the saving of a log view. Typed text waits for a timer,
 * then step() hands it to the search, showMatch() makes the found line the view's current row, and
 * the next step starts from that row. Buttons, Return and shortcuts reach step() without the wait.
 * Much hangs on the bar being visible: showEvent() and hideEvent() hold or release the view and
 * switch Esc on or off.
 */
#include "ui/log_view_tools.h"

#include <QAction>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>
#include <QToolButton>

#include "base/log_model.h"
#include "base/log_search.h"
#include "base/log_text_file.h"
#include "base/resource_strings.h"
#include "ui/log_view.h"
#include "ui/plain_text.h"

namespace {

QAction *makeAction(QObject *parent, const char *name, const QKeySequence &keys) {
    auto *a = new QAction(parent);
    a->setObjectName(QString::fromLatin1(name));
    a->setShortcut(keys);
    return a;
}

// A shortcut that works while the log view or the find bar has the focus.
void bindShortcut(QWidget *widget, QAction *action) {
    // Limits the key to this widget and its children, so the same key elsewhere in the window
    // stays free.
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    widget->addAction(action);
}

}  // namespace

// The view must already have its model: the search and the connections that refresh the count take
// the model it has now.
TLogViewTools::TLogViewTools(TLogView *view, QWidget *parent)
    : QWidget(parent), m_view(view), m_search(new TLogSearch(view->logModel(), this)) {
    setObjectName(QStringLiteral("cxLogFindBar"));

    // The view itself answers Ctrl+C, Ctrl+A and Ctrl+Delete; these actions
    // show those keys in the menu.
    m_copy = makeAction(this, "ActionLogCopy", QKeySequence::Copy);
    m_selectAll = makeAction(this, "ActionLogSelectAll", QKeySequence::SelectAll);
    m_clear = makeAction(this, "ActionLogClear", QKeySequence(Qt::CTRL | Qt::Key_Delete));
    m_find = makeAction(this, "ActionLogFind", QKeySequence::Find);
    m_findNext = makeAction(this, "ActionLogFindNext", QKeySequence::FindNext);
    m_findPrevious = makeAction(this, "ActionLogFindPrevious", QKeySequence::FindPrevious);
    m_save = makeAction(this, "ActionLogSave", QKeySequence::Save);
    for (QAction *a : {m_find, m_findNext, m_findPrevious, m_save}) {
        bindShortcut(view, a);
        bindShortcut(this, a);
    }
    connect(m_copy, &QAction::triggered, view, &TLogView::copySelection);
    connect(m_selectAll, &QAction::triggered, view, &QAbstractItemView::selectAll);
    connect(m_clear, &QAction::triggered, view, [view] {
        if (view->logModel()) view->logModel()->clear();
    });
    connect(m_find, &QAction::triggered, this, &TLogViewTools::openFind);
    connect(m_findNext, &QAction::triggered, this, &TLogViewTools::findNext);
    connect(m_findPrevious, &QAction::triggered, this, &TLogViewTools::findPrevious);
    connect(m_save, &QAction::triggered, this, [this] {
        // askSavePath, when set, takes the place of the file dialog. An empty path, as after a
        // cancel, saves nothing.
        const QString path = askSavePath ? askSavePath()
                                         : QFileDialog::getSaveFileName(this, m_save->text(), QString(),
                                                                        resStr(QStringLiteral("resCptLogFileFilter")));
        if (!path.isEmpty()) saveTo(path);
    });

    view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        QMenu *menu = createContextMenu();
        // popup() returns at once, and the menu deletes itself when closed. A scroll area reports
        // the position in viewport coordinates, hence the mapping from the viewport.
        menu->popup(m_view->viewport()->mapToGlobal(pos));
    });

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("edtLogFind"));
    m_edit->setClearButtonEnabled(true);
    m_previousButton = new QToolButton(this);
    m_previousButton->setObjectName(QStringLiteral("btnLogFindPrevious"));
    m_previousButton->setArrowType(Qt::UpArrow);
    m_nextButton = new QToolButton(this);
    m_nextButton->setObjectName(QStringLiteral("btnLogFindNext"));
    m_nextButton->setArrowType(Qt::DownArrow);
    m_matches = new QLabel(this);
    m_matches->setObjectName(QStringLiteral("lblLogFindMatches"));
    m_matches->setMinimumWidth(90);
    m_closeButton = new QToolButton(this);
    m_closeButton->setObjectName(QStringLiteral("btnLogFindClose"));
    m_closeButton->setText(QStringLiteral("×"));
    m_closeButton->setAutoRaise(true);
    row->addWidget(m_edit, 1);
    row->addWidget(m_previousButton);
    row->addWidget(m_nextButton);
    row->addWidget(m_matches);
    row->addWidget(m_closeButton);
    connect(m_nextButton, &QToolButton::clicked, this, &TLogViewTools::findNext);
    connect(m_previousButton, &QToolButton::clicked, this, &TLogViewTools::findPrevious);
    connect(m_edit, &QLineEdit::returnPressed, this, &TLogViewTools::findNext);
    connect(m_closeButton, &QToolButton::clicked, this, &TLogViewTools::closeFind);
    // Esc closes the bar, from the bar or from the view while the bar is open.
    m_escape = makeAction(this, "ActionLogFindClose", QKeySequence(Qt::Key_Escape));
    // Off while the bar is hidden, or the view would keep taking Esc from whatever else uses it.
    m_escape->setEnabled(false);
    bindShortcut(view, m_escape);
    bindShortcut(this, m_escape);
    connect(m_escape, &QAction::triggered, this, &TLogViewTools::closeFind);
    // New lines may bring new matches: the count follows them.
    if (TLogModel *model = view->logModel()) {
        connect(model, &QAbstractItemModel::rowsInserted, this, &TLogViewTools::refreshCount);
        connect(model, &QAbstractItemModel::modelReset, this, &TLogViewTools::refreshCount);
    }

    // A pause in typing searches: a million lines are not searched per key.
    m_typing = new QTimer(this);
    // Each change restarts the single shot: keys at 0, 100 and 200 ms give one search, at 450 ms.
    m_typing->setSingleShot(true);
    m_typing->setInterval(250);
    connect(m_edit, &QLineEdit::textChanged, m_typing, qOverload<>(&QTimer::start));
    connect(m_typing, &QTimer::timeout, this, [this] {
        m_search->setText(m_edit->text());
        step(true);
    });

    connect(&TResourceStrings::instance(), &TResourceStrings::changed, this, &TLogViewTools::retranslate);
    // Needs the actions and widgets made above. The explicit hide() after it keeps the bar closed
    // when its parent is shown.
    retranslate();
    hide();
}

void TLogViewTools::retranslate() {
    m_copy->setText(resStr(QStringLiteral("resCptLogCopy")));
    m_selectAll->setText(resStr(QStringLiteral("resCptLogSelectAll")));
    m_find->setText(resStr(QStringLiteral("resCptLogFind")));
    m_findNext->setText(resStr(QStringLiteral("resCptLogFindNext")));
    m_findPrevious->setText(resStr(QStringLiteral("resCptLogFindPrevious")));
    m_save->setText(resStr(QStringLiteral("resCptLogSave")));
    m_clear->setText(resStr(QStringLiteral("resCptLogClear")));
    // The action texts must be set by now, since the tool tips and the placeholder copy them.
    m_nextButton->setToolTip(m_findNext->text());
    m_previousButton->setToolTip(m_findPrevious->text());
    m_edit->setPlaceholderText(m_find->text());
}

// The actions belong to this object, so they outlive the menu. Their state is taken at the moment
// of opening: copy needs a selection, while select all, save and clear need at least one line.
QMenu *TLogViewTools::createContextMenu() {
    auto *menu = new QMenu(m_view);
    menu->setObjectName(QStringLiteral("LogContextMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const bool hasLines = m_view->logModel() && m_view->logModel()->lineCount() > 0;
    const bool hasSelection = m_view->selectionModel() && m_view->selectionModel()->hasSelection();
    m_copy->setEnabled(hasSelection);
    m_selectAll->setEnabled(hasLines);
    m_save->setEnabled(hasLines);
    m_clear->setEnabled(hasLines);
    menu->addAction(m_copy);
    menu->addAction(m_selectAll);
    menu->addSeparator();
    menu->addAction(m_find);
    menu->addAction(m_findNext);
    menu->addAction(m_findPrevious);
    menu->addSeparator();
    menu->addAction(m_save);
    menu->addAction(m_clear);
    // Leaving the menu enables the actions again for their shortcuts.
    connect(menu, &QMenu::aboutToHide, this, [this] {
        for (QAction *a : {m_copy, m_selectAll, m_save, m_clear}) a->setEnabled(true);
    });
    return menu;
}

void TLogViewTools::openFind() {
    show();
    // What is selected in one line is what the operator most likely looks for.
    m_edit->setFocus();
    m_edit->selectAll();
}

void TLogViewTools::closeFind() {
    hide();
    // Gives the keys back to the view; hiding the focused edit would otherwise leave the next
    // focus to Qt.
    m_view->setFocus();
}

// Done here and not in openFind(), because step() also shows the bar, and the bar can vanish and
// return with its parent.
void TLogViewTools::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    m_view->setHoldPosition(true);
    m_escape->setEnabled(true);
}

void TLogViewTools::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    m_escape->setEnabled(false);
    m_view->setHoldPosition(false);
}

// Leaves the label alone until a search has filled it. With no current row the ordinal is 0, so
// twelve matches are shown with the numbers 0 and 12.
void TLogViewTools::refreshCount() {
    if (!isVisible() || m_search->text().isEmpty() || m_matches->text().isEmpty()) return;
    const QModelIndex current = m_view->currentIndex();
    const int ordinal = current.isValid() ? m_search->ordinal(current.row()) : 0;
    if (ordinal == 0 && m_search->matchCount() == 0) {
        m_matches->setText(resStr(QStringLiteral("resLogNoMatch")));
        return;
    }
    showCount(ordinal);
}

// The text needs two place markers: the lower-numbered one takes the ordinal, the other the count.
void TLogViewTools::showCount(int ordinal) {
    m_matches->setText(resStr(QStringLiteral("resLogMatches")).arg(ordinal).arg(m_search->matchCount()));
}

void TLogViewTools::findNext() { step(true); }

void TLogViewTools::findPrevious() { step(false); }

// Shows the bar if need be, so find next works from the view with the bar closed, using the text
// left in it. Return pressed 100 ms after the last key searches at once: stopping the timer
// prevents a second step at 250 ms, and the text is read from the edit because the timer has not
// passed it on yet.
void TLogViewTools::step(bool forward) {
    if (!isVisible()) show();
    m_typing->stop();
    m_search->setText(m_edit->text());
    if (m_search->text().isEmpty()) {
        m_matches->clear();
        return;
    }
    const QModelIndex current = m_view->currentIndex();
    const int from = current.isValid() ? current.row() : -1;
    showMatch(forward ? m_search->next(from) : m_search->previous(from));
}

// A negative row means nothing was found. Making the match current lets the next step go on from
// it. scrollTo() works although the view is held, as the hold stops only the following of new
// lines.
void TLogViewTools::showMatch(int row) {
    TLogModel *model = m_view->logModel();
    if (row < 0 || !model) {
        m_matches->setText(resStr(QStringLiteral("resLogNoMatch")));
        return;
    }
    // The match may be among lines the view has not been told about yet.
    if (row >= model->rowCount()) model->flush();
    const QModelIndex index = model->index(row, 0);
    m_view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    m_view->scrollTo(index, QAbstractItemView::PositionAtCenter);
    showCount(m_search->ordinal(row));
}

// An empty error text means success. Without a model it returns false with no message; a failed
// save shows one.
bool TLogViewTools::saveTo(const QString &path) {
    if (!m_view->logModel()) return false;
    const QString error = saveLogText(*m_view->logModel(), path);
    if (error.isEmpty()) return true;
    // The two-string arg() fills both markers in one pass, so a %1 or %2 within the path is not
    // taken for a marker.
    showPlainMessage(this, QMessageBox::Warning, m_save->text(), resStr(QStringLiteral("resLogSaveFailed")).arg(path, error));
    return false;
}
