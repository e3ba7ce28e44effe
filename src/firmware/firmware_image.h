#pragma once
#include <QByteArray>
#include <QString>
#include <optional>

// A firmware image read whole from its file, or why it could not be read.
struct TFirmwareImage {
    std::optional<QByteArray> bytes;
    QString error;       // the reason, in the active language, when there are no bytes
    bool empty = false;  // the file is there and readable, but holds nothing
};

// An empty file is no image: sent, it would leave the device with nothing.
TFirmwareImage readFirmwareImage(const QString &path);
