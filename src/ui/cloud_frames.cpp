/*
 * Builds the rows of a panel of device data points: a title row for a device, and point rows that
 * differ in the widget showing the value. The shared base lays out the captions and the fixed
 * texts, and each subclass constructor then hands its widget to setValueWidget(). Input never
 * changes a value here: the edit and switch rows emit a request carrying their object name, and
 * the display changes when showValue() is called with new row data.
 */
#include "ui/cloud_frames.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRadioButton>

#include "base/resource_strings.h"
#include "ui/toggle_switch.h"
#include "ui/plain_text.h"

namespace {
QLabel *valueText(const QString &text, QWidget *parent) {
    auto *l = plainLabel(new QLabel(text, parent));
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return l;
}
}  // namespace

TTitleFrame::TTitleFrame(const TCloudRow &row, QWidget *parent) : QFrame(parent) {
    // The row's name becomes the object name, by which a row can be found again.
    setObjectName(row.name);
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::AlternateBase);
    auto *lay = new QHBoxLayout(this);
    m_nameCaption = new QLabel(this);
    m_idCaption = new QLabel(this);
    QFont bold = font();
    bold.setBold(true);
    auto *name = valueText(row.devName, this);
    auto *id = valueText(row.FDevId, this);
    name->setObjectName(QStringLiteral("DevName"));
    id->setObjectName(QStringLiteral("DevId"));
    name->setFont(bold);
    id->setFont(bold);
    lay->addWidget(m_nameCaption);
    lay->addWidget(name, 1);
    lay->addWidget(m_idCaption);
    lay->addWidget(id, 1);
    // Needs both caption labels to exist. It can be called again later, since it touches only the
    // captions and not the device's own texts.
    setCaptions();
}

void TTitleFrame::setCaptions() {
    m_nameCaption->setText(resStr(QStringLiteral("resCptCloudDevName")));
    m_idCaption->setText(resStr(QStringLiteral("resCptCloudDevId")));
}

TPointFrame::TPointFrame(const TCloudRow &row, QWidget *parent)
    : QFrame(parent), FDevId(row.FDevId), FSlaveIndex(row.FSlaveIndex), FPointId(row.FPointId), m_tag(row.kind) {
    setObjectName(row.name);
    setFrameShape(QFrame::StyledPanel);
    // The row itself takes the focus by click and by Tab, which is what lets keyPressEvent() in
    // the subclasses see Space and Enter.
    setFocusPolicy(Qt::StrongFocus);
    m_grid = new QGridLayout(this);
    m_grid->setContentsMargins(8, 4, 8, 4);
    const QString values[3] = {row.pointName, row.FPointId, row.slaveName};
    for (int i = 0; i < 4; ++i) m_captions[i] = new QLabel(this);
    for (int i = 0; i < 3; ++i) {
        // Captions go in the even columns and values in the odd ones: i = 2 puts the slave name's
        // caption in column 4 and the name in column 5. The fourth caption goes in column 6, and
        // column 7 stays empty for setValueWidget().
        m_grid->addWidget(m_captions[i], 0, i * 2);
        m_grid->addWidget(valueText(values[i], this), 0, i * 2 + 1);
    }
    m_grid->addWidget(m_captions[3], 0, 6);
    m_grid->setColumnStretch(1, 2);
    m_grid->setColumnStretch(3, 1);
    m_grid->setColumnStretch(5, 2);
    m_grid->setColumnStretch(7, 2);
    setCaptions();
}

void TPointFrame::setCaptions() {
    static const char *names[4] = {"resCptCloudPointName", "resCptCloudPointId", "resCptCloudSlaveName",
                                   "resCptCloudCurrentvalue"};
    for (int i = 0; i < 4; ++i) m_captions[i]->setText(resStr(QString::fromLatin1(names[i])));
}

// Meant to be called once per row, from the subclass constructor: each call adds another cell at
// the same grid position. The layout makes the widget a child of the cell. The unit is ignored
// unless withUnit is set.
void TPointFrame::setValueWidget(QWidget *w, const QString &unit, bool withUnit) {
    auto *cell = new QWidget(this);
    auto *lay = new QHBoxLayout(cell);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(w, 1);
    if (withUnit) {
        auto *u = plainLabel(new QLabel(unit, cell));
        u->setObjectName(QStringLiteral("Unit"));
        lay->addWidget(u);
    }
    m_grid->addWidget(cell, 0, 7);
}

TLabelFrame::TLabelFrame(const TCloudRow &row, QWidget *parent) : TPointFrame(row, parent) {
    m_value = valueText(row.value, this);
    m_value->setObjectName(QStringLiteral("Value"));
    setValueWidget(m_value, row.unit, true);
}

void TLabelFrame::showValue(const TCloudRow &row) { m_value->setText(row.value); }

TEditFrame::TEditFrame(const TCloudRow &row, QWidget *parent) : TPointFrame(row, parent) {
    m_edit = new QLineEdit(row.value, this);
    m_edit->setObjectName(QStringLiteral("Value"));
    m_edit->setReadOnly(true);
    // The box is read-only, so the filter can take over clicks and activation keys as requests for
    // a new value.
    m_edit->installEventFilter(this);
    setValueWidget(m_edit, row.unit, true);
}

void TEditFrame::showValue(const TCloudRow &row) { m_edit->setText(row.value); }

namespace {
// Space and Enter act on a row as a click does, for the keyboard's operator.
bool isActivationKey(const QEvent *event) {
    if (event->type() != QEvent::KeyPress) return false;
    const auto *ke = static_cast<const QKeyEvent *>(event);
    // Auto-repeat is left out, so holding a key down sends one request and not a stream of them.
    return !ke->isAutoRepeat() &&
           (ke->key() == Qt::Key_Space || ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter);
}
}  // namespace

bool TEditFrame::eventFilter(QObject *watched, QEvent *event) {
    // A press of any mouse button counts. Returning true keeps the event from the line edit;
    // everything else, such as moving the cursor, is passed on.
    if (watched == m_edit && (event->type() == QEvent::MouseButtonPress || isActivationKey(event))) {
        Q_EMIT editRequested(objectName());
        return true;
    }
    return TPointFrame::eventFilter(watched, event);
}

// Handles the keys when the row has the focus; with the focus in the box, eventFilter() has
// already consumed them.
void TEditFrame::keyPressEvent(QKeyEvent *event) {
    if (isActivationKey(event)) Q_EMIT editRequested(objectName());
    else TPointFrame::keyPressEvent(event);
}

TRadioButtonFrame::TRadioButtonFrame(const TCloudRow &row, QWidget *parent) : TPointFrame(row, parent) {
    m_radio = new QRadioButton(this);
    m_radio->setObjectName(QStringLiteral("Value"));
    // Shows the value only; the operator cannot change it here.
    m_radio->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_radio->setFocusPolicy(Qt::NoFocus);
    // Auto-exclusive radio buttons under one parent uncheck one another. With that off, the button
    // simply follows its own row's value.
    m_radio->setAutoExclusive(false);
    m_radio->setChecked(row.on);
    setValueWidget(m_radio);
}

void TRadioButtonFrame::showValue(const TCloudRow &row) { m_radio->setChecked(row.on); }

TSwitchFrame::TSwitchFrame(const TCloudRow &row, QWidget *parent) : TPointFrame(row, parent) {
    m_switch = new TToggleSwitch(this);
    m_switch->setObjectName(QStringLiteral("Value"));
    m_switch->setTag(row.kind);
    m_switch->setOn(row.on);
    m_switch->setFixedSize(64, 34);
    m_switch->setFocusPolicy(Qt::StrongFocus);
    m_switch->installEventFilter(this);
    setValueWidget(m_switch);
}

void TSwitchFrame::showValue(const TCloudRow &row) { m_switch->setOn(row.on); }

bool TSwitchFrame::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_switch && isActivationKey(event)) {
        Q_EMIT flipRequested(objectName());
        return true;
    }
    if (watched == m_switch && event->type() == QEvent::MouseButtonRelease) {
        const auto *me = static_cast<QMouseEvent *>(event);
        // Only a left release inside the switch counts, so the operator can back out by dragging
        // off it before letting go. The switch is 64 wide: a release at x = 63 asks for a flip,
        // one at x = 64 does not.
        if (me->button() == Qt::LeftButton && m_switch->rect().contains(me->position().toPoint())) {
            Q_EMIT flipRequested(objectName());
            // The switch does not get this release, and setOn() is not called here; the new state
            // arrives through showValue().
            return true;
        }
    }
    return TPointFrame::eventFilter(watched, event);
}

void TSwitchFrame::keyPressEvent(QKeyEvent *event) {
    if (isActivationKey(event)) Q_EMIT flipRequested(objectName());
    else TPointFrame::keyPressEvent(event);
}
