#include "app/cloud_settings.h"

#include <QCoreApplication>
#include <QDir>

#include "app/app_paths.h"
#include "app/ini_file.h"
#include "cloud/cloud_session.h"

TCloudSettings TCloudSettings::fromFile(const QString &cfgIniPath, const QString &exeDir) {
    TCloudSettings s;
    const TIniFile ini(cfgIniPath);
    const QString section = QStringLiteral("Cloud");
    const QString baseText = ini.readString(section, QStringLiteral("RestBase")).trimmed();
    const QUrl base(baseText, QUrl::StrictMode);
    // Only an https address is taken: the password's digest and the token
    // never travel unencrypted.
    if (base.isValid() && base.scheme() == QLatin1String("https") && !base.host().isEmpty()) s.restBase = base;
    else if (!baseText.isEmpty()) s.refusedRestBase = baseText;
    const QString host = ini.readString(section, QStringLiteral("PushHost")).trimmed();
    if (!host.isEmpty()) s.pushHost = host;
    const int port = ini.readInteger(section, QStringLiteral("PushPort"), s.pushPort);
    if (port > 0 && port <= 65535) s.pushPort = port;
    if (ini.hasKey(section, QStringLiteral("CaFile"))) s.caFile = ini.readString(section, QStringLiteral("CaFile")).trimmed();
    if (!s.caFile.isEmpty()) s.caFile = QDir(exeDir).absoluteFilePath(s.caFile);
    return s;
}

TCloudSettings TCloudSettings::load() {
    return fromFile(TAppPaths::cfgIniPath(), QCoreApplication::applicationDirPath());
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
