#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "registers/register_map.h"

// One parameter row of a profile: the register it starts at, the row's name
// for the reader of the file, and the text of each of its cells.
struct TProfileRow {
    quint16 address = 0;
    QString rowName;
    QStringList values;
};

// The settings of one controller as a file: what kind it is, which analog
// inputs it has, its versions and every grid row that was read.
struct TParamProfile {
    int productKind = 0;
    TAnalogOptions analog;
    QString softwareVersion;
    QString hardwareVersion;
    bool secretsIncluded = false;
    QList<TProfileRow> rows;
};

// Readable JSON, rows in grid order.
QByteArray profileToJson(const TParamProfile &profile);

struct TProfileReadResult {
    // Nothing when the bytes are not a profile at all (not JSON, or JSON of
    // another shape).
    std::optional<TParamProfile> profile;
    // Registers of rows whose entry could not be read (no values, values that
    // are not texts); they are left out of `profile`. A row without even an
    // address cannot be named and is counted as -1.
    QList<int> badRows;
};
TProfileReadResult profileFromJson(const QByteArray &bytes);

// The most a profile file may hold; a larger one is refused unread.
inline constexpr qint64 kMaxProfileBytes = 4 << 20;

// The bytes of a profile file, or why they were not read, in the active
// language: only a regular file of at most kMaxProfileBytes is read (a pipe
// or a device would hold the window).
struct TProfileFileBytes {
    std::optional<QByteArray> bytes;
    QString refusal;
};
TProfileFileBytes readProfileFile(const QString &path);
