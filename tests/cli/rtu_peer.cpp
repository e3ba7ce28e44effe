/*
 * Brings up the pseudo-terminal pair first and the Modbus server on its far end second, because
 * the server needs an existing device to open.
 */
#include "cli/rtu_peer.h"

#include <QFileInfo>
#include <QThread>

RtuPeer::~RtuPeer() {
    // The server goes first, so its line outlives it; both are gone before m_dir removes the
    // folder with the links.
    for (QProcess *p : {&m_server, &m_socat}) {
        if (p->state() == QProcess::NotRunning) continue;
        p->kill();
        p->waitForFinished(5000);
    }
}

bool RtuPeer::start(int unit) {
    const QString far = m_dir.filePath(QStringLiteral("far"));
    m_socat.start(QStringLiteral("socat"), {QStringLiteral("pty,raw,echo=0,link=") + path(),
                                            QStringLiteral("pty,raw,echo=0,link=") + far});
    // socat makes its links once both ends are open; it says nothing when it is done.
    for (int i = 0; i < 500 && !(QFileInfo::exists(path()) && QFileInfo::exists(far)); ++i) QThread::msleep(10);
    if (!QFileInfo::exists(far)) {
        m_error = QStringLiteral("socat made no pseudo-terminals: ") + QString::fromLocal8Bit(m_socat.readAllStandardError());
        return false;
    }
    // Python's errors show up in the test's own stderr, which leaves stdout for the READY line.
    m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_server.start(QStringLiteral("/usr/bin/python3"),
                   {QStringLiteral(ZEQIO_RTU_SERVER), far, QString::number(unit)});
    // The 10 s limit applies to each wait for new output, not to the whole start; a server that
    // exits ends the loop too.
    while (m_server.waitForReadyRead(10000))
        if (m_server.readAll().contains("READY")) return true;
    m_error = QStringLiteral("the pymodbus server did not get ready");
    return false;
}
