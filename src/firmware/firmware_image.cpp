#include "firmware/firmware_image.h"

#include <QFile>
#include <QFileInfo>

TFirmwareImage readFirmwareImage(const QString &path) {
    // Only a plain file: a device or a pipe would block or never end.
    const QFileInfo info(path);
    if (info.exists() && !info.isFile()) return {std::nullopt, QStringLiteral("not a regular file")};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {std::nullopt, file.errorString()};
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) return {std::nullopt, file.errorString()};
    return {std::move(bytes), QString()};
}
