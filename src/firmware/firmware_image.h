#pragma once
#include <QByteArray>
#include <QString>
#include <optional>

// A firmware image read whole from its file, or why it could not be read.
struct TFirmwareImage {
    std::optional<QByteArray> bytes;
    QString error;  // the system's reason when there are no bytes
};

TFirmwareImage readFirmwareImage(const QString &path);
