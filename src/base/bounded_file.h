#pragma once
#include <QByteArray>
#include <QString>

class QSaveFile;

// A file from outside read whole, but only when it is a regular file of at
// most `maxBytes`: a pipe or a device opened for reading blocks the one thread
// the window runs on, and a file far larger than its kind holds nothing of use.
struct TBoundedRead {
    enum class TFailure { None, Missing, NotRegular, NoAccess, TooLarge, ReadError };
    TFailure failure = TFailure::None;
    QByteArray bytes;
    qint64 size = 0;  // the file's size as found, also when too large
    qint64 limit = 0;
    QString error;    // the system's text for ReadError
    bool ok() const { return failure == TFailure::None; }
};
TBoundedRead readBoundedFile(const QString &path, qint64 maxBytes);
// Why the file was not read, in the active language ("not a regular file").
QString boundedReadReason(const TBoundedRead &read);

// Ends a QSaveFile: the bytes still buffered are flushed first, so a write that
// fails only then (a full disk) throws the temporary file away instead of
// renaming it over the old file. False, with the reason, when the old file stays.
bool commitWhole(QSaveFile &file, QString *error = nullptr);
// The whole of `data` to `path`, or nothing (the old file stays).
bool writeWholeFile(const QString &path, const QByteArray &data, QString *error = nullptr);
