/*
 * Reads files whole under a size limit and writes them whole or not at all. readBoundedFile opens
 * first, then checks type and size on the open descriptor, and reports any failure in its result,
 * which boundedReadReason puts into words. Both writing functions work on a QSaveFile, whose
 * temporary file replaces the old one only in a successful commit; writeWholeFile leaves that last
 * step to commitWhole.
 */
#include "base/bounded_file.h"

#include <QFile>
#include <QSaveFile>

#include "base/resource_strings.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

TBoundedRead readBoundedFile(const QString &path, qint64 maxBytes) {
    using F = TBoundedRead::TFailure;
    TBoundedRead r;
    r.limit = maxBytes;
    // Opened without waiting: a pipe with no writer would otherwise hold the
    // open itself; what it is shows only once it is open.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        const int e = errno;
        // ENOTDIR means that a part of the path is no folder, so the file cannot exist either.
        r.failure = e == ENOENT || e == ENOTDIR ? F::Missing : e == EACCES || e == EPERM ? F::NoAccess : F::ReadError;
        r.error = QString::fromLocal8Bit(std::strerror(e));
        return r;
    }
    struct stat st {};
    // Checking the descriptor rather than the path means that the file tested is the very one read
    // below.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        r.failure = F::NotRegular;
        return r;
    }
    r.size = st.st_size;
    if (st.st_size > maxBytes) {
        ::close(fd);
        r.failure = F::TooLarge;
        return r;
    }
    // The size counts only as a hint: the file may grow while it is read.
    r.bytes.resize(qsizetype(st.st_size) + 1);
    qsizetype got = 0;
    for (;;) {
        // The buffer starts one byte larger than the size found, so an unchanged file reaches its
        // end without growing it. When full it doubles plus 4096, up to maxBytes + 1; that extra
        // byte reveals a file over the limit. With a limit of 1000 and a file found at 100 bytes,
        // it goes from 101 to 1001.
        if (got == r.bytes.size()) {
            if (got > maxBytes) break;
            r.bytes.resize(qsizetype(qMin<qint64>(maxBytes + 1, qint64(got) * 2 + 4096)));
        }
        const ssize_t n = ::read(fd, r.bytes.data() + got, size_t(r.bytes.size() - got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            r.failure = F::ReadError;
            r.error = QString::fromLocal8Bit(std::strerror(errno));
            ::close(fd);
            // A failed read hands out no partial contents.
            r.bytes.clear();
            return r;
        }
        if (n == 0) break;
        got += n;
    }
    ::close(fd);
    r.bytes.truncate(got);
    if (got > maxBytes) {
        r.failure = F::TooLarge;
        // Here the size is only what was read, maxBytes + 1, as the file outgrew the limit after
        // the check.
        r.size = got;
        r.bytes.clear();
        return r;
    }
    r.size = got;
    return r;
}

bool commitWhole(QSaveFile &file, QString *error) {
    // QSaveFile buffers small writes and, flushing them in commit(), does not
    // count a failure there: it would rename a short file over the old one.
    if (!file.flush()) {
        if (error) *error = file.errorString();
        // After cancelWriting(), commit() discards the temporary file and leaves the old one in
        // place.
        file.cancelWriting();
        file.commit();
        return false;
    }
    if (!file.commit()) {
        if (error) *error = file.errorString();
        return false;
    }
    return true;
}

bool writeWholeFile(const QString &path, const QByteArray &data, QString *error) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error) *error = file.errorString();
        return false;
    }
    if (file.write(data) != data.size()) {
        if (error) *error = file.errorString();
        file.cancelWriting();
        file.commit();
        return false;
    }
    return commitWhole(file, error);
}

QString boundedReadReason(const TBoundedRead &read) {
    using F = TBoundedRead::TFailure;
    switch (read.failure) {
    case F::None: return {};
    case F::Missing: return resStr(QStringLiteral("resFwFileMissing"));
    case F::NotRegular: return resStr(QStringLiteral("resFwFileNotPlain"));
    case F::NoAccess: return resStr(QStringLiteral("resFwFileNoAccess"));
    case F::TooLarge:
        return resStr(QStringLiteral("resFileTooLarge")).arg(QString::number(read.size), QString::number(read.limit));
    case F::ReadError: return read.error;
    }
    return read.error;
}
