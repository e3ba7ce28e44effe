#include "app/cloud_settings.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "app/app_paths.h"
#include "app/ini_file.h"
#include "cloud/cloud_session.h"

namespace {

// The [Cloud] keys of `ini` over what `s` holds; a relative CaFile is taken
// from `baseDir`.
void readCloudKeys(TCloudSettings &s, const TIniFile &ini, const QString &baseDir) {
    const QString section = QStringLiteral("Cloud");
    const QString baseText = ini.readString(section, QStringLiteral("RestBase")).trimmed();
    const QUrl base(baseText, QUrl::StrictMode);
    // Only an https address is taken: the password's digest and the token
    // never travel unencrypted.
    if (base.isValid() && base.scheme() == QLatin1String("https") && !base.host().isEmpty()) {
        s.restBase = base;
        s.refusedRestBase.clear();
    } else if (!baseText.isEmpty()) {
        s.refusedRestBase = baseText;
    }
    const QString host = ini.readString(section, QStringLiteral("PushHost")).trimmed();
    if (!host.isEmpty()) s.pushHost = host;
    const int port = ini.readInteger(section, QStringLiteral("PushPort"), s.pushPort);
    if (port > 0 && port <= 65535) s.pushPort = port;
    if (ini.hasKey(section, QStringLiteral("CaFile"))) {
        s.caFile = ini.readString(section, QStringLiteral("CaFile")).trimmed();
        if (!s.caFile.isEmpty()) s.caFile = QDir(baseDir).absoluteFilePath(s.caFile);
    }
}

}  // namespace

TCloudSettings TCloudSettings::fromFile(const QString &cfgIniPath, const QString &baseDir, const QString &localCloudIni) {
    TCloudSettings s;
    s.caFile = QDir(baseDir).absoluteFilePath(s.caFile);
    // A local cloud simulator's own account of where it listens comes first;
    // what Cfg.ini says wins.
    if (!localCloudIni.isEmpty() && QFileInfo::exists(localCloudIni))
        readCloudKeys(s, TIniFile(localCloudIni), QFileInfo(localCloudIni).absolutePath());
    readCloudKeys(s, TIniFile(cfgIniPath), baseDir);
    return s;
}

QString TCloudSettings::localCloudFile() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation))
        .filePath(QStringLiteral("zeqio-cloud/cloud.ini"));
}

TCloudSettings TCloudSettings::load() {
    return fromFile(TAppPaths::cfgIniPath(), TAppPaths::configDir(), localCloudFile());
}

void TCloudSettings::applyTo(TCloudSession &session) const {
    session.setRefusedRestBase(refusedRestBase);
    QUrl base = refusedRestBase.isEmpty() ? restBase : QUrl();
    if (base.path().endsWith(u'/')) base.setPath(base.path().chopped(1));
    session.rest().setBase(base);
    session.setCaFile(caFile);
    session.setPushHost(pushHost);
    session.setPushPort(pushPort);
}
