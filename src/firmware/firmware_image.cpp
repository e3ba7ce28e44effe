#include "firmware/firmware_image.h"

#include <QFile>
#include <QFileInfo>

#include "base/resource_strings.h"

TFirmwareImage readFirmwareImage(const QString &path) {
    const QFileInfo info(path);
    if (!info.exists()) return {std::nullopt, resStr(QStringLiteral("resFwFileMissing"))};
    // Only a plain file: a device or a pipe would block or never end.
    if (!info.isFile()) return {std::nullopt, resStr(QStringLiteral("resFwFileNotPlain"))};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // The system's own text is English only; the usual case gets ours.
        if (!info.isReadable()) return {std::nullopt, resStr(QStringLiteral("resFwFileNoAccess"))};
        return {std::nullopt, file.errorString()};
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) return {std::nullopt, file.errorString()};
    if (bytes.isEmpty()) return {std::nullopt, resStr(QStringLiteral("resFwFileEmpty")).arg(path), true};
    return {std::move(bytes), QString()};
}
