/*
 * Shows the cloud session in a window: a sign-in strip, the paged device list, a scrolling panel
 * of rows and the log. Clicks are handed to the session, and its signals come back to refill the
 * lists, add or update rows and report errors. Each row of the session's panel has one frame, kept
 * in m_frames under the row's pointer from addRow() until clearRows(). An event filter makes the
 * keyboard focus follow the mouse over the panel and steers the wheel. The session has to outlive
 * the window, whose destructor still uses it.
 */
#include "ui/frm_cloud.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QProxyStyle>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "app/ini_settings.h"
#include "base/resource_strings.h"
#include "cloud/cloud_session.h"
#include "cloud/cloud_texts.h"
#include "ui/cloud_frames.h"
#include "ui/cloud_status_icons.h"
#include "ui/log_view.h"
#include "ui/log_view_tools.h"
#include "ui/wheel_to_area.h"
#include "ui/plain_text.h"

namespace {

// The password box shows "*" for each character, whatever the platform's style.
class TStarStyle : public QProxyStyle {
public:
    // Only this one hint is answered here. All others go to the base style, so the box otherwise
    // looks like its neighbours.
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override {
        if (hint == SH_LineEdit_PasswordCharacter) return '*';
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// The text is left empty, because setCaptions() fills in the captions and repeats it when the
// language changes.
QLabel *label(const char *name, QWidget *parent) {
    auto *l = plainLabel(new QLabel(parent));
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

QPushButton *button(const char *name, QWidget *parent) {
    auto *b = new QPushButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

}  // namespace

// Connects to the session before reading what it already holds, so a window made late shows the
// same as one that was there from the start.
TFrmCloud::TFrmCloud(TCloudSession *session, QWidget *parent) : QWidget(parent, Qt::Window), m_session(session) {
    setObjectName(QStringLiteral("FrmCloud"));
    // Leaves this window out when Qt decides whether the last window has closed and the
    // application should quit.
    setAttribute(Qt::WA_QuitOnClose, false);
    resize(1100, 700);

    // Cancel is the default button, so pressing Enter without reading changes nothing.
    confirmFlip = [](QWidget *w) {
        return QMessageBox::question(w, CloudText::ConfirmTitle(), CloudText::ConfirmChange(),
                                     QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel) == QMessageBox::Ok;
    };
    // An emptied box confirmed with OK gives an empty string, which is a value to be sent; only
    // Cancel gives no value.
    askValue = [](QWidget *w, const QString &current) -> std::optional<QString> {
        bool ok = false;
        const QString text = QInputDialog::getText(w, CloudText::EditTitle(), CloudText::EditPrompt(), QLineEdit::Normal,
                                                   current, &ok);
        if (!ok) return std::nullopt;
        return text;
    };

    // Sign-in strip.
    m_labUser = label("LabEdtUserNameLabel", this);
    m_labPassword = label("LabEdtPassWordLabel", this);
    m_user = new QLineEdit(this);
    m_user->setObjectName(QStringLiteral("LabEdtUserName"));
    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("LabEdtPassWord"));
    auto *star = new TStarStyle;
    // setStyle() does not take ownership, so the box is made the parent and deletes the style with
    // itself.
    star->setParent(m_password);
    m_password->setStyle(star);
    m_password->setEchoMode(QLineEdit::Password);
    m_enter = button("cxButtonEnter", this);
    // Beside the busy state: a call that hangs need not be waited out.
    m_cancel = button("cxButtonCancel", this);
    // Hidden until a call is running; showPaging() shows it for as long as the session is busy.
    m_cancel->setVisible(false);
    m_labUser->setBuddy(m_user);
    m_labPassword->setBuddy(m_password);
    auto *signIn = new QHBoxLayout;
    signIn->addWidget(m_labUser);
    signIn->addWidget(m_user, 1);
    signIn->addSpacing(12);
    signIn->addWidget(m_labPassword);
    signIn->addWidget(m_password, 1);
    signIn->addSpacing(12);
    signIn->addWidget(m_enter);
    signIn->addWidget(m_cancel);
    signIn->addStretch(1);

    // Device list with its paging.
    m_devGroup = new QGroupBox(this);
    m_devGroup->setObjectName(QStringLiteral("CloudGroup2"));
    m_devList = new QTreeWidget(m_devGroup);
    m_devList->setObjectName(QStringLiteral("cxListViewDev"));
    m_devList->setColumnCount(3);
    m_devList->setRootIsDecorated(false);
    m_devList->setIconSize(QSize(32, 32));
    m_devList->setColumnWidth(0, 48);
    m_devList->setColumnWidth(1, 150);
    m_devList->setColumnWidth(2, 182);
    m_devList->header()->setDefaultAlignment(Qt::AlignCenter);
    m_devList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_previous = button("cxButtonPrevious", m_devGroup);
    m_next = button("cxButtonNext", m_devGroup);
    m_labelNo = label("cxLabelNo", m_devGroup);
    m_labelPage = label("cxlabelPage", m_devGroup);
    m_page = new QComboBox(m_devGroup);
    m_page->setObjectName(QStringLiteral("cbbPage"));
    m_page->setMinimumWidth(64);
    auto *paging = new QHBoxLayout;
    paging->addWidget(m_previous);
    paging->addWidget(m_next);
    paging->addStretch(1);
    paging->addWidget(m_labelNo);
    paging->addWidget(m_page);
    paging->addWidget(m_labelPage);
    auto *devLay = new QVBoxLayout(m_devGroup);
    devLay->addWidget(m_devList, 1);
    devLay->addLayout(paging);
    m_devGroup->setMinimumWidth(430);

    // The scrolling panel of rows.
    m_panelGroup = new QGroupBox(this);
    m_panelGroup->setObjectName(QStringLiteral("CloudGroup3"));
    m_scroll = new QScrollArea(m_panelGroup);
    m_scroll->setObjectName(QStringLiteral("ScrollBoxPanel"));
    m_scroll->setWidgetResizable(true);
    m_panel = new QWidget;
    m_panel->setObjectName(QStringLiteral("Panel"));
    m_rows = new QVBoxLayout(m_panel);
    m_rows->setSpacing(2);
    // This stretch stays the last item of the layout. It takes up the spare height, so a few rows
    // sit together at the top instead of spreading out.
    m_rows->addStretch(1);
    // From here on the scroll area owns the panel, which was made without a parent.
    m_scroll->setWidget(m_panel);
    m_scroll->setFocusPolicy(Qt::StrongFocus);
    // Without tracking, move events come only while a button is held, and the focus could not
    // follow a passing mouse.
    m_panel->setMouseTracking(true);
    m_panel->installEventFilter(this);
    m_scroll->viewport()->installEventFilter(this);
    auto *panelLay = new QVBoxLayout(m_panelGroup);
    panelLay->addWidget(m_scroll);

    auto *top = new QWidget(this);
    auto *topLay = new QVBoxLayout(top);
    topLay->setContentsMargins(0, 0, 0, 0);
    topLay->addLayout(signIn);
    auto *body = new QHBoxLayout;
    body->addWidget(m_devGroup, 0);
    body->addWidget(m_panelGroup, 1);
    topLay->addLayout(body, 1);

    // The log behind its splitter, collapsed to a few pixels at first.
    auto *logBox = new QWidget(this);
    auto *logLay = new QVBoxLayout(logBox);
    logLay->setContentsMargins(0, 0, 0, 0);
    m_log = new TLogView(logBox);
    m_log->setObjectName(QStringLiteral("MemoLog"));
    m_log->setLogModel(&m_session->logModel());
    logLay->addWidget(m_log, 1);
    logLay->addWidget(new TLogViewTools(m_log, logBox));
    m_splitter = new QSplitter(Qt::Vertical, this);
    m_splitter->setObjectName(QStringLiteral("cxSplitterLog"));
    m_splitter->addWidget(top);
    m_splitter->addWidget(logBox);
    // The upper part cannot be dragged shut, but the log can.
    m_splitter->setCollapsible(0, false);
    m_splitter->setSizes({700, 4});
    auto *lay = new QVBoxLayout(this);
    lay->addWidget(m_splitter);

    TCloudSession *s = m_session;
    connect(m_enter, &QPushButton::clicked, this, [this] { m_session->cxButtonEnterClick(m_user->text(), m_password->text()); });
    connect(m_cancel, &QPushButton::clicked, s, [s] { s->Cancel(); });
    connect(m_next, &QPushButton::clicked, s, [s] { s->cxButtonNextClick(); });
    connect(m_previous, &QPushButton::clicked, s, [s] { s->cxButtonPreviousClick(); });
    // This signal comes from a choice by the user. When the session turns the page down,
    // showPaging() puts the current one back in the box.
    connect(m_page, &QComboBox::activated, this, [this](int index) {
        if (m_fillingPages) return;
        if (!m_session->cbbPageCloseUp(index)) showPaging();
    });
    connect(s, &TCloudSession::devRowsChanged, this, &TFrmCloud::fillDevices);
    connect(s, &TCloudSession::pagesChanged, this, &TFrmCloud::fillPages);
    connect(s, &TCloudSession::pagingChanged, this, &TFrmCloud::showPaging);
    connect(s, &TCloudSession::busyChanged, this, [this](bool busy) {
        if (busy) setCursor(Qt::BusyCursor);
        else unsetCursor();
        showPaging();
    });
    connect(s, &TCloudSession::errorReport, this, &TFrmCloud::reportError);
    connect(&s->panel(), &TCloudPanel::rowAdded, this, &TFrmCloud::addRow);
    connect(&s->panel(), &TCloudPanel::rowChanged, this, &TFrmCloud::rowChanged);
    connect(&s->panel(), &TCloudPanel::aboutToClear, this, &TFrmCloud::clearRows);
    // A hidden window need not follow at once, because showEvent() sets the captions before it
    // appears again.
    connect(&TResourceStrings::instance(), &TResourceStrings::changed, this, [this] {
        if (isVisible()) setCaptions();
    });

    fillDevices();
    fillPages();
    for (int i = 0; i < s->panel().RowCount(); ++i) addRow(s->panel().Row(i));
    setCaptions();
    showPaging();
}

// The connections are cut before the members go. Qt would do so only in the base destructor, and a
// signal arriving in between would find m_frames already destroyed.
TFrmCloud::~TFrmCloud() {
    m_session->disconnect(this);
    m_session->panel().disconnect(this);
}

// A window that is already open gets no new show event, so it is also raised and activated to come
// to the front.
void TFrmCloud::showCloud() {
    show();
    raise();
    activateWindow();
}

// Looks only at direct children of the panel, so a widget inside a row is not mistaken for one.
// Gives null when no row has the name.
QWidget *TFrmCloud::rowFrame(const QString &name) const { return m_panel->findChild<QWidget *>(name, Qt::FindDirectChildrenOnly); }

void TFrmCloud::showEvent(QShowEvent *event) {
    // Spontaneous events come from the window system, for example on restoring a minimised window.
    // Skipping them keeps a half-typed user name from being overwritten by the saved one.
    if (!event->spontaneous()) {
        m_session->FormShow();
        setCaptions();
        m_user->setText(iniOpt().CloudUserName());
    }
    QWidget::showEvent(event);
}

void TFrmCloud::closeEvent(QCloseEvent *event) {
    // A window never shown has an empty box: the saved name must stay.
    if (isVisible()) {
        // The event arrives before the window is hidden, so an open window still counts as visible
        // here.
        m_session->FormClose();
        iniOpt().setCloudUserName(m_user->text());
    }
    QWidget::closeEvent(event);
}

void TFrmCloud::setCaptions() {
    setWindowTitle(resStr(QStringLiteral("resCptFormCloud")));
    m_labUser->setText(resStr(QStringLiteral("resCptLabEdtUserName")));
    m_labPassword->setText(resStr(QStringLiteral("resCptLabEdtPassWord")));
    m_enter->setText(resStr(QStringLiteral("resCptcxButtonEnter")));
    m_cancel->setText(CloudText::CancelCaption());
    m_devList->setHeaderLabels({resStr(QStringLiteral("resCptcxListView1")), resStr(QStringLiteral("resCptcxListView2")),
                                resStr(QStringLiteral("resCptcxListView3"))});
    m_previous->setText(resStr(QStringLiteral("resCptcxButtonPrevious")));
    m_next->setText(resStr(QStringLiteral("resCptcxButtonNext")));
    m_labelNo->setText(resStr(QStringLiteral("resCptcxLabelNo")));
    m_labelPage->setText(resStr(QStringLiteral("resCptcxlabelPage")));
    m_devGroup->setTitle(resStr(QStringLiteral("resCptCloudGroup2")));
    m_panelGroup->setTitle(resStr(QStringLiteral("resCptCloudGroup3")));
    // Frames made earlier carry captions too. A frame that is neither of these two types is passed
    // over.
    for (QWidget *w : std::as_const(m_frames)) {
        if (auto *t = qobject_cast<TTitleFrame *>(w)) t->setCaptions();
        else if (auto *p = qobject_cast<TPointFrame *>(w)) p->setCaptions();
    }
}

// Builds the list anew each time, so a selection in it is lost along with the old items.
void TFrmCloud::fillDevices() {
    m_devList->clear();
    for (const TCloudSession::TDevRow &r : m_session->devRows()) {
        auto *item = new QTreeWidgetItem(m_devList, {QString(), r.name, r.id});
        item->setIcon(0, cloudStatusIcon(r.status));
        // The picture alone cannot be read back, so the status is stored with the item as a
        // number.
        item->setData(0, Qt::UserRole, int(r.status));
        item->setTextAlignment(1, Qt::AlignCenter);
        item->setTextAlignment(2, Qt::AlignCenter);
    }
}

void TFrmCloud::fillPages() {
    // Clearing and filling moves the current index. The flag tells the handler of the page box
    // that this is not a choice by the operator.
    m_fillingPages = true;
    m_page->clear();
    m_page->addItems(m_session->pages());
    m_fillingPages = false;
    showPaging();
}

// Brings all controls that depend on the session's state up to date at once. While a call runs,
// signing in and paging are locked and Cancel is the way out.
void TFrmCloud::showPaging() {
    const bool busy = m_session->busy();
    m_enter->setEnabled(!busy);
    m_cancel->setVisible(busy);
    m_previous->setEnabled(!busy && m_session->previousEnabled());
    m_next->setEnabled(!busy && m_session->nextEnabled());
    m_page->setEnabled(!busy);
    // The page box shows the current page, also when it is not in the list.
    m_fillingPages = true;
    // The page is looked up by its text, since the session gives its name and not its position:
    // with 1 to 5 in the list, page 3 is found at index 2.
    const int index = m_page->findText(m_session->pageText());
    if (index >= 0) m_page->setCurrentIndex(index);
    else m_page->setEditText(m_session->pageText());
    m_fillingPages = false;
}

// Picks the frame by the kind of row. Only the edit and switch frames send requests back, and they
// do so by row name.
void TFrmCloud::addRow(TCloudRow *row) {
    QWidget *frame = nullptr;
    switch (row->kind) {
    case TCloudRow::Title: frame = new TTitleFrame(*row, m_panel); break;
    case TCloudRow::Label: frame = new TLabelFrame(*row, m_panel); break;
    case TCloudRow::Edit: {
        auto *f = new TEditFrame(*row, m_panel);
        connect(f, &TEditFrame::editRequested, this, &TFrmCloud::editRequested);
        frame = f;
        break;
    }
    case TCloudRow::RadioButton: frame = new TRadioButtonFrame(*row, m_panel); break;
    case TCloudRow::Switch: {
        auto *f = new TSwitchFrame(*row, m_panel);
        connect(f, &TSwitchFrame::flipRequested, this, &TFrmCloud::flipRequested);
        frame = f;
        break;
    }
    }
    // The frame needs tracking of its own, since the setting on the panel does not extend to its
    // children.
    frame->setMouseTracking(true);
    frame->installEventFilter(this);
    // A click or a turn of the wheel over a title's texts is the title's.
    if (row->kind == TCloudRow::Title)
        for (QWidget *w : frame->findChildren<QWidget *>()) w->installEventFilter(this);
    // Rows stack in the order made, above the closing stretch.
    m_rows->insertWidget(m_rows->count() - 1, frame);
    m_frames.insert(row, frame);
}

// Climbs from any object to the direct child of the panel that contains it, so a label inside a
// title gives the title's frame. The panel itself, anything outside it and null give null.
QWidget *TFrmCloud::rowOf(QObject *o) const {
    for (; o && o != m_panel; o = o->parent())
        if (o->parent() == m_panel && o->isWidgetType()) return static_cast<QWidget *>(o);
    return nullptr;
}

namespace {
// A box the operator has typed into keeps the focus while the mouse passes
// over the panel; one that merely holds the focus (the user name box when the
// window opens) gives it up.
bool typingInto(const QWidget *w) {
    // A box without an editable line gives null here, and the cast below then makes the answer
    // false.
    if (auto *c = qobject_cast<const QComboBox *>(w)) w = c->lineEdit();
    auto *e = qobject_cast<const QLineEdit *>(w);
    // Text set by the program clears the modified mark, so a name filled in from the settings does
    // not count as typing.
    return e && !e->isReadOnly() && e->isModified();
}
}  // namespace

void TFrmCloud::hoverFocus(QWidget *target) {
    QWidget *focus = QApplication::focusWidget();
    // A row's switch or edit box that has the focus keeps it within its row.
    if (focus == target || (target != m_scroll && target->isAncestorOf(focus))) return;
    // Protects only typing outside the panel, such as in the sign-in boxes. A box in another row
    // loses the focus even when it was typed into.
    if (typingInto(focus) && !m_panel->isAncestorOf(focus)) return;
    target->setFocus(Qt::MouseFocusReason);
}

// Handles three cases in turn: the viewport, the bare panel, and the rows with the texts of the
// titles. Returning true keeps the event from its widget; moves and enters only shift the focus
// and are let through.
bool TFrmCloud::eventFilter(QObject *watched, QEvent *event) {
    const QEvent::Type type = event->type();
    if (watched == m_scroll->viewport()) {
        if (type != QEvent::Wheel) return false;
        // The event stops here, so the scroll area does not act on the same turn a second time.
        scrollByWheel(m_scroll, static_cast<QWheelEvent *>(event));
        return true;
    }
    if (watched == m_panel) {
        // A row's moves come on to the panel as well: only its empty area counts.
        if (type == QEvent::MouseMove &&
            !rowOf(m_panel->childAt(static_cast<QMouseEvent *>(event)->position().toPoint())))
            hoverFocus(m_scroll);
        return false;
    }
    QWidget *row = rowOf(watched);
    if (!row) return false;
    // Only events of the frame itself count here, not those of the texts inside a title, which are
    // watched for clicks and the wheel.
    if ((type == QEvent::Enter || type == QEvent::MouseMove) && watched == row) {
        hoverFocus(row);
    } else if (qobject_cast<TTitleFrame *>(row)) {
        if (type == QEvent::MouseButtonPress) {
            // A title has nothing to operate, so a press on it gives the keyboard to the scrolling
            // area.
            m_scroll->setFocus(Qt::MouseFocusReason);
            return true;
        }
        if (type == QEvent::Wheel) {
            const int delta = static_cast<QWheelEvent *>(event)->angleDelta().y();
            // A purely sideways turn has no vertical part and is left to others.
            if (delta == 0) return false;
            // Each event moves the bar by one single step, however large the turn. Turning towards
            // the user gives a negative value, such as -120, and scrolls down.
            m_scroll->verticalScrollBar()->triggerAction(delta < 0 ? QAbstractSlider::SliderSingleStepAdd
                                                                   : QAbstractSlider::SliderSingleStepSub);
            return true;
        }
    }
    return false;
}

void TFrmCloud::rowChanged(TCloudRow *row) {
    // An unknown row gives null, and the cast then yields null as well, so a change to a row
    // without a value frame is ignored.
    if (auto *f = qobject_cast<TPointFrame *>(m_frames.value(row))) f->showValue(*row);
}

// Runs on the signal sent before the panel is cleared. Deleting a frame also takes it out of the
// layout, and the stretch stays for the next rows. Emptying the map matters because its keys point
// to rows about to go.
void TFrmCloud::clearRows() {
    for (QWidget *w : std::as_const(m_frames)) delete w;
    m_frames.clear();
}

void TFrmCloud::flipRequested(const QString &rowName) {
    // Works with the row's name and not a pointer, as the rows may be replaced while the question
    // is open. Without a confirm function nothing is switched.
    if (confirmFlip && confirmFlip(this)) m_session->SwitchConfirmed(rowName);
}

void TFrmCloud::editRequested(const QString &rowName) {
    const TCloudRow *row = m_session->panel().RowByName(rowName);
    if (!row || !askValue) return;
    // Copied before the dialog opens. The session keeps running meanwhile and may drop the row, so
    // the pointer is not used after this.
    const QString current = row->value;
    // A cancelled dialog still publishes the text as it was.
    m_session->EditDone(rowName, askValue(this, current).value_or(current));
}

void TFrmCloud::reportError(const QString &text) {
    // Only the latest error stays on screen; a series of failures does not pile up boxes.
    if (m_errorBox) m_errorBox->close();
    m_errorBox = new QMessageBox(QMessageBox::Critical, resStr(QStringLiteral("resCptFormCloud")), text, QMessageBox::Ok, this);
    m_errorBox->setObjectName(QStringLiteral("CloudErrorReport"));
    // The text is shown as it is, so angle brackets in a message are not taken for markup.
    m_errorBox->setTextFormat(Qt::PlainText);
    m_errorBox->setAttribute(Qt::WA_DeleteOnClose);
    // Non-modal (a message box is modal unless told otherwise): the operator
    // may read the log behind it.
    m_errorBox->setWindowModality(Qt::NonModal);
    // Comes last because a change of modality takes effect only when the box is next shown. show()
    // returns at once, so the session is not held up.
    m_errorBox->show();
}
