#include "firmware/firmware_image.h"

#include "base/bounded_file.h"
#include "base/resource_strings.h"

TFirmwareImage readFirmwareImage(const QString &path) {
    // Only a plain file of at most a flash's size: a device or a pipe would
    // block or never end, and a larger file cannot be an image for it.
    const TBoundedRead read = readBoundedFile(path, MaxFirmwareImageBytes);
    if (read.failure == TBoundedRead::TFailure::TooLarge)
        return {std::nullopt, resStr(QStringLiteral("resFwFileTooLarge"))
                                  .arg(QString::number(read.size), QString::number(MaxFirmwareImageBytes))};
    if (!read.ok()) return {std::nullopt, boundedReadReason(read)};
    if (read.bytes.isEmpty()) return {std::nullopt, resStr(QStringLiteral("resFwFileEmpty")).arg(path), true};
    return {read.bytes, QString()};
}
