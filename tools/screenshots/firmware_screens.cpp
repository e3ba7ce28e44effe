/*
 * Drives the firmware window into its prompting state against a pseudo-terminal and saves a
 * picture. The port link and a dummy image are staged in a temporary folder, the dialog's own
 * fields and start button are used, and the prompt timer's handler is called by hand. A failed
 * step turns ok false and skips what depends on it, while the closing lines run in either case.
 */
#include "firmware_screens.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <pty.h>
#include <unistd.h>

#include "base/rich_edit_ctrl.h"
#include "firmware/fw_upgrade.h"
#include "ui/frm_fw_up.h"

namespace {

// Owns both ends of a pseudo-terminal. If openpty fails, the descriptors stay -1 and name stays
// empty, which the caller takes as failure.
struct TPty {
    int master = -1;
    int slave = -1;
    QString name;
    TPty() {
        char path[128] = {};
        if (openpty(&master, &slave, path, nullptr, nullptr) == 0) name = QString::fromLocal8Bit(path);
    }
    ~TPty() {
        if (master >= 0) ::close(master);
        if (slave >= 0) ::close(slave);
    }
};

}  // namespace

bool saveFirmwarePrompting(const QString &dir, const QString &tag, QTextStream &out) {
    const QString path = QDir(dir).filePath(QStringLiteral("fwup-%1-prompting.png").arg(tag));
    // Stands before the dialog, as the folder does, so that port and image outlive the window
    // using them.
    TPty pty;
    // Short, so the port's name fits the window.
    QTemporaryDir tmp(QDir::tempPath() + QStringLiteral("/fw-XXXXXX"));
    // Named as the operator's adapter would be.
    const QString port = tmp.filePath(QStringLiteral("ttyUSB0"));
    const QString image = tmp.filePath(QStringLiteral("TR4-LW_V1.2.3.bin"));
    QFile file(image);
    // The chain stops at the first failure. The image is 20480 bytes, each 0x5A.
    const bool staged = !pty.name.isEmpty() && QFile::link(pty.name, port) && file.open(QIODevice::WriteOnly) &&
                        file.write(QByteArray(20 * 1024, '\x5A')) == 20 * 1024;
    // Flushes and closes the image before the dialog opens it.
    file.close();

    // As "固件升级" opens the window: no frames are logged while it is open.
    setStreamSwitch(false);
    TFrmFwUp dialog;
    auto *portBox = dialog.findChild<QComboBox *>(QStringLiteral("cxComboBoxComNo"));
    auto *fileBox = dialog.findChild<QLineEdit *>(QStringLiteral("cxButtonEditFirmPath"));
    auto *start = dialog.findChild<QPushButton *>(QStringLiteral("cxButtonFwUp"));
    // A control missing under its name counts as a failure and is not dereferenced.
    bool ok = staged && portBox && fileBox && start;
    if (ok) {
        dialog.show();
        portBox->setEditText(port);
        fileBox->setText(image);
        start->click();
        // The first prompt, as the prompt timer sends it after three seconds.
        dialog.upgrade().TimerPromptTimer();
        // Read before the event loop runs again, so later events cannot change the answer. In
        // another state no picture is taken.
        ok = dialog.upgrade().state() == TFwUpgrade::TState::Prompting;
        const QDeadlineTimer deadline(200);
        while (!deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(5);
        }
        ok = ok && dialog.grab().save(path);
    }
    out << (ok ? "wrote " : "FAILED ") << path << Qt::endl;
    dialog.done(0);
    // Switched on whatever it was before, and also after a failure.
    setStreamSwitch(true);
    return ok;
}
