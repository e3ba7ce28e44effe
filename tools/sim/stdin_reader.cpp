#include "stdin_reader.h"

#include <QFile>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

StdinReader::StdinReader(QObject *parent) : QObject(parent) {
    struct stat st {};
    if (::fstat(STDIN_FILENO, &st) != 0) return;
    if (S_ISREG(st.st_mode)) {
        // A file given as input is a script: read it whole once the loop runs.
        QTimer::singleShot(0, this, [this] {
            QFile in;
            if (!in.open(STDIN_FILENO, QIODevice::ReadOnly)) return;
            Q_EMIT lines(QString::fromUtf8(in.readAll()).split(QLatin1Char('\n')));
        });
        return;
    }
    if (!(S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode) || S_ISSOCK(st.st_mode))) return;
    if (S_ISCHR(st.st_mode) && !::isatty(STDIN_FILENO)) return;  // /dev/null
    m_notifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &StdinReader::readAvailable);
}

void StdinReader::readAvailable() {
    // One read per readiness: stdin stays blocking, since a terminal's mode is shared with the shell.
    char buf[4096];
    ssize_t n;
    do {
        n = ::read(STDIN_FILENO, buf, sizeof buf);
    } while (n < 0 && errno == EINTR);
    if (n > 0) m_partial.append(buf, n);
    else m_notifier->setEnabled(false);  // end of input, or input that cannot be read
    QStringList out;
    qsizetype nl;
    while ((nl = m_partial.indexOf('\n')) >= 0) {
        out << QString::fromUtf8(m_partial.left(nl)).trimmed();
        m_partial.remove(0, nl + 1);
    }
    if (!out.isEmpty()) Q_EMIT lines(out);
}
