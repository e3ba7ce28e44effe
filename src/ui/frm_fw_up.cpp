/*
 * Builds the firmware upgrade dialog and wires it to the TFwUpgrade it creates as its child. The
 * port and file texts go into the upgrade through loadImage and start; status text, progress and
 * state changes come back as signals that fill the status pane, move the bar and lock the inputs.
 * Closing goes through done, which asks first during a transfer and then stops the upgrade; the
 * destructor stops it again for a dialog destroyed without a close.
 */
#include "ui/frm_fw_up.h"

#include <QComboBox>
#include <QEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "base/resource_strings.h"
#include "base/rich_edit_ctrl.h"
#include "firmware/fw_upgrade.h"
#include "link/comm_ctrl.h"
#include "ui/log_view.h"
#include "ui/plain_text.h"

TFrmFwUp::TFrmFwUp(QWidget *parent) : QDialog(parent), m_upgrade(new TFwUpgrade(this)) {
    setObjectName(QStringLiteral("FrmFwUp"));
    setWindowTitle(resStr(QStringLiteral("resCptFwForm")));
    resize(560, 420);

    chooseFile = [](QWidget *owner, const QString &current) {
        return QFileDialog::getOpenFileName(owner, QString(), current,
                                            QStringLiteral("Bin File (*.bin);;All File (*.*)"));
    };
    portLister = [] { return TCommCtrl::portNames(); };
    confirmAbandon = [](QWidget *owner) {
        return QMessageBox::question(owner, resStr(QStringLiteral("resCptFwForm")),
                                     resStr(QStringLiteral("resFwAbandonAsk")))
               == QMessageBox::Yes;
    };

    auto *grid = new QGridLayout;
    m_portLabel = new QLabel(resStr(QStringLiteral("resCptFwcxLabelComNo")), this);
    m_portLabel->setObjectName(QStringLiteral("cxLabelComNo"));
    m_port = new QComboBox(this);
    m_port->setObjectName(QStringLiteral("cxComboBoxComNo"));
    // Editable, so a port that is not listed can be typed, and NoInsert keeps such a text out of
    // the list. The list itself stays empty until the first mouse press on the box.
    m_port->setEditable(true);
    m_port->setInsertPolicy(QComboBox::NoInsert);
    m_port->installEventFilter(this);
    // The line edit of an editable box gets its own mouse presses, so watching the box alone would
    // miss clicks in the text.
    m_port->lineEdit()->installEventFilter(this);
    m_portLabel->setBuddy(m_port);
    grid->addWidget(m_portLabel, 0, 0);
    grid->addWidget(m_port, 0, 1, 1, 2);

    m_fileLabel = new QLabel(resStr(QStringLiteral("resCptFwcxLabelFirmPath")), this);
    m_fileLabel->setObjectName(QStringLiteral("cxLabelFirmPath"));
    m_file = new QLineEdit(this);
    m_file->setObjectName(QStringLiteral("cxButtonEditFirmPath"));
    connect(m_file, &QLineEdit::textChanged, m_file, [this](const QString &t) { m_file->setToolTip(plainToolTip(t)); });
    m_fileLabel->setBuddy(m_file);
    m_browse = new QToolButton(this);
    m_browse->setObjectName(QStringLiteral("cxButtonEditFirmPathBrowse"));
    m_browse->setText(QStringLiteral("..."));
    connect(m_browse, &QToolButton::clicked, this, &TFrmFwUp::browseClick);
    grid->addWidget(m_fileLabel, 1, 0);
    grid->addWidget(m_file, 1, 1);
    grid->addWidget(m_browse, 1, 2);
    grid->setColumnStretch(1, 1);

    m_start = new QPushButton(resStr(QStringLiteral("resCptFwcxButtonFwUp")), this);
    m_start->setObjectName(QStringLiteral("cxButtonFwUp"));
    // Push buttons in a dialog are auto-default, and Enter in the file field would then start an
    // upgrade.
    m_start->setAutoDefault(false);
    connect(m_start, &QPushButton::clicked, this, &TFrmFwUp::cxButtonFwUpClick);

    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("cxProgressBar1"));
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_progress->setFormat(QStringLiteral("%p%"));

    m_log = new TLogView(this);
    m_log->setObjectName(QStringLiteral("cxRichEditLog"));
    m_log->setLogModel(&m_upgrade->logModel());

    auto *statusBar = new QStatusBar(this);
    statusBar->setObjectName(QStringLiteral("dxStatusBar1"));
    statusBar->setSizeGripEnabled(false);
    m_status = new QLabel(statusBar);
    m_status->setObjectName(QStringLiteral("dxStatusBar1Panel"));
    plainLabel(m_status);
    statusBar->addWidget(m_status, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_progress, 1);
    buttons->addWidget(m_start);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    layout->addWidget(m_log, 1);
    layout->addWidget(statusBar);

    connect(m_upgrade, &TFwUpgrade::statusChanged, m_status, &QLabel::setText);
    connect(m_upgrade, &TFwUpgrade::progressChanged, m_progress, &QProgressBar::setValue);
    connect(m_upgrade, &TFwUpgrade::stateChanged, this, [this] { showBusy(m_upgrade->isBusy()); });
    connect(m_upgrade, &TFwUpgrade::abandoned, this, [this](const QString &text) {
        if (m_mainLog) m_mainLog->AddWarn(text);
    });
    m_upgrade->showIntro();
}

TFrmFwUp::~TFrmFwUp() {
    // Nothing of the upgrade may outlive the window's controls it reports to.
    m_upgrade->disconnect(this);
    // The label and the bar are still alive here: child widgets are deleted only after this body
    // has run.
    m_upgrade->stop();
}

void TFrmFwUp::done(int result) {
    // Only a transfer leaves the device with part of an image; prompting just stops.
    if (m_upgrade->state() == TFwUpgrade::TState::Transferring) {
        // A refusal returns before QDialog::done, so the dialog stays open and the upgrade is
        // neither abandoned nor stopped.
        if (!confirmAbandon(this)) return;
        m_upgrade->abandon();
    }
    // However the window closes, the port is let go and the timers stop.
    m_upgrade->stop();
    QDialog::done(result);
}

bool TFrmFwUp::eventFilter(QObject *watched, QEvent *event) {
    // The ports are listed again before the box handles the press, so the list that opens is
    // current. The event is not consumed.
    if (event->type() == QEvent::MouseButtonPress && (watched == m_port || watched == m_port->lineEdit()))
        refillPorts();
    return QDialog::eventFilter(watched, event);
}

void TFrmFwUp::refillPorts() {
    // Clearing the box also clears its text, and adding items to an empty box selects the first
    // one. With COM7 typed and COM1 and COM3 present the text would become COM1, so it is saved
    // and put back, listed or not.
    const QString typed = m_port->currentText();
    m_port->clear();
    m_port->addItems(portLister());
    m_port->setEditText(typed);
}

void TFrmFwUp::showBusy(bool busy) {
    // A running upgrade keeps its port and its image.
    m_start->setEnabled(!busy);
    m_browse->setEnabled(!busy);
    // Read-only rather than disabled, so a long path can still be scrolled and copied.
    m_file->setReadOnly(busy);
    m_port->setEnabled(!busy);
}

void TFrmFwUp::browseClick() {
    if (m_upgrade->isBusy()) return;
    const QString chosen = chooseFile(this, m_file->text());
    if (!chosen.isEmpty()) m_file->setText(chosen);
    // Cancelled: the file named is read again, so the queue always matches it.
    if (m_file->text().isEmpty()) m_upgrade->clearImage();
    else m_upgrade->loadImage(m_file->text());
}

void TFrmFwUp::cxButtonFwUpClick() { m_upgrade->start(m_port->currentText(), m_file->text()); }
