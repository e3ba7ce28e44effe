/*
 * Turns a profile into JSON and back, and fetches a profile file's bytes under a size limit.
 * Writer and parser share the key constants, so both use the same field names. The parser refuses
 * on two levels: a wrong format, version, kind or row list yields no profile at all, while a bad
 * row is only noted in badRows and the others are kept. readProfileFile does not look at the
 * content; its bytes still have to go through profileFromJson.
 */
#include "control/profile_file.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "base/bounded_file.h"
#include "base/process_state.h"
#include "base/resource_strings.h"

namespace {

// Marks the file as ours: a JSON file of anything else is refused as a whole.
const QString kFormat = QStringLiteral("ZeqIO parameter profile");
// Compared for equality on reading, so raising it alone makes the parser refuse files written with
// the earlier number.
constexpr int kFormatVersion = 1;

// These names are stored in saved files: after a rename, a field of an older file reads as
// missing.
const QString kKeyFormat = QStringLiteral("format");
const QString kKeyVersion = QStringLiteral("formatVersion");
const QString kKeyKind = QStringLiteral("productKind");
const QString kKeyProduct = QStringLiteral("product");
const QString kKeyAnalog = QStringLiteral("analogInputs");
const QString kKeySoftware = QStringLiteral("softwareVersion");
const QString kKeyHardware = QStringLiteral("hardwareVersion");
const QString kKeySecrets = QStringLiteral("passwordsIncluded");
const QString kKeyRows = QStringLiteral("rows");
const QString kKeyAddress = QStringLiteral("register");
const QString kKeyRow = QStringLiteral("row");
const QString kKeyValues = QStringLiteral("values");

}  // namespace

QByteArray profileToJson(const TParamProfile &profile) {
    QJsonObject root;
    root.insert(kKeyFormat, kFormat);
    root.insert(kKeyVersion, kFormatVersion);
    root.insert(kKeyKind, profile.productKind);
    // For a person reading the file; the parser takes the kind from the number alone.
    root.insert(kKeyProduct, TProcessState::kindName(profile.productKind));
    QJsonObject analog;
    analog.insert(QStringLiteral("IsEletric1"), profile.analog.IsEletric1);
    analog.insert(QStringLiteral("IsEletric2"), profile.analog.IsEletric2);
    analog.insert(QStringLiteral("IsVoltage1"), profile.analog.IsVoltage1);
    analog.insert(QStringLiteral("IsVoltage2"), profile.analog.IsVoltage2);
    root.insert(kKeyAnalog, analog);
    root.insert(kKeySoftware, profile.softwareVersion);
    root.insert(kKeyHardware, profile.hardwareVersion);
    root.insert(kKeySecrets, profile.secretsIncluded);
    QJsonArray rows;
    for (const TProfileRow &r : profile.rows) {
        QJsonObject row;
        row.insert(kKeyAddress, int(r.address));
        row.insert(kKeyRow, r.rowName);
        // Cells are kept as text, so a value such as "007" comes back with its zeros.
        row.insert(kKeyValues, QJsonArray::fromStringList(r.values));
        rows.append(row);
    }
    root.insert(kKeyRows, rows);
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

TProfileReadResult profileFromJson(const QByteArray &bytes) {
    // The early returns below hand this back untouched: no profile and no bad rows, which tells a
    // foreign file from one with damaged rows.
    TProfileReadResult result;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return result;
    const QJsonObject root = doc.object();
    if (root.value(kKeyFormat).toString() != kFormat || !root.value(kKeyRows).isArray()) return result;
    // A later format may change what the fields mean: it is not read as this one.
    if (root.value(kKeyVersion).toInt(-1) != kFormatVersion) return result;
    const QJsonValue kind = root.value(kKeyKind);
    if (!kind.isDouble()) return result;

    TParamProfile p;
    p.productKind = kind.toInt();
    const QJsonObject analog = root.value(kKeyAnalog).toObject();
    // A missing flag, or one that is no boolean, keeps the default of TAnalogOptions.
    p.analog.IsEletric1 = analog.value(QStringLiteral("IsEletric1")).toBool(p.analog.IsEletric1);
    p.analog.IsEletric2 = analog.value(QStringLiteral("IsEletric2")).toBool(p.analog.IsEletric2);
    p.analog.IsVoltage1 = analog.value(QStringLiteral("IsVoltage1")).toBool(p.analog.IsVoltage1);
    p.analog.IsVoltage2 = analog.value(QStringLiteral("IsVoltage2")).toBool(p.analog.IsVoltage2);
    p.softwareVersion = root.value(kKeySoftware).toString();
    p.hardwareVersion = root.value(kKeyHardware).toString();
    p.secretsIncluded = root.value(kKeySecrets).toBool();

    for (const QJsonValue &v : root.value(kKeyRows).toArray()) {
        const QJsonObject row = v.toObject();
        const QJsonValue address = row.value(kKeyAddress);
        const double a = address.toDouble(-1);
        // Only whole numbers from 0 to 65535 pass: 12.5 fails because int(12.5) is 12, the text
        // "12" fails isDouble, and a missing address reads as -1. The range is tested before the
        // cast to int, which would be undefined for a huge number.
        if (!address.isDouble() || a < 0 || a > 0xFFFF || a != double(int(a))) {
            result.badRows.append(-1);
            continue;
        }
        TProfileRow r;
        r.address = quint16(a);
        r.rowName = row.value(kKeyRow).toString();
        const QJsonValue values = row.value(kKeyValues);
        // An empty list is as bad as none. A value's position tells its cell, so one cell that is
        // no text, as in ["1", 2], drops the whole row rather than shifting or blanking a value.
        bool ok = values.isArray() && !values.toArray().isEmpty();
        for (const QJsonValue &cell : values.toArray()) {
            if (!cell.isString()) ok = false;
            r.values.append(cell.toString());
        }
        if (!ok) {
            result.badRows.append(r.address);
            continue;
        }
        p.rows.append(r);
    }
    // Set even when no row was usable, so a caller has to look at badRows and the row count too.
    result.profile = p;
    return result;
}

TProfileFileBytes readProfileFile(const QString &path) {
    const TBoundedRead read = readBoundedFile(path, kMaxProfileBytes);
    if (read.ok()) return {read.bytes, QString()};
    // The shift turns bytes into MiB for the message: 4 << 20 is 4194304 bytes, shown as 4.
    if (read.failure == TBoundedRead::TFailure::TooLarge)
        return {std::nullopt, resStr(QStringLiteral("resProfileTooLarge"))
                                  .arg(QFileInfo(path).fileName(), QString::number(kMaxProfileBytes >> 20))};
    return {std::nullopt, resStr(QStringLiteral("resProfileOpenFailed")).arg(path, boundedReadReason(read))};
}
