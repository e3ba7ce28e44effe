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

// The largest application flash of the controllers served: 1 MiB. The
// bootloader keeps its own part of the flash, so a real image is smaller; a
// larger file is something else (and 8,192 XModem blocks already take about
// a minute and a half at the bootloader's speed).
inline constexpr qint64 MaxFirmwareImageBytes = 1 << 20;

// An empty file is no image: sent, it would leave the device with nothing.
TFirmwareImage readFirmwareImage(const QString &path);
