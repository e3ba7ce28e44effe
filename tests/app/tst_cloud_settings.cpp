// Cfg.ini [Cloud] RestBase: an https address with a host is taken, anything
// else is refused as written; a missing or empty one means the default.
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "app/cloud_settings.h"
#include "base/resource_strings.h"
#include "cloud/cloud_session.h"
#include "cloud/cloud_texts.h"

// The temporary folder belongs to the test object, so rows share it and the data functions can
// name paths in it. The tests rewrite the files they need with Truncate, so no row sees keys from
// the one before.
class TstCloudSettings : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    // Puts the given lines under a [Cloud] heading and reads them back without a local cloud file.
    // If the file cannot be opened, default-constructed settings come back.
    TCloudSettings load(const QByteArray &cloudSection) {
        const QString path = m_dir.filePath(QStringLiteral("Cfg.ini"));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return {};
        f.write("[Cloud]\r\n" + cloudSection);
        // Flushes the text to disk before fromFile opens the same path.
        f.close();
        return TCloudSettings::fromFile(path, m_dir.path());
    }

private Q_SLOTS:
    // A row fills either taken or refused, and restBase picks its branch by whether refused is
    // empty.
    void restBase_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("taken");    // the address used, when taken
        QTest::addColumn<QString>("refused");  // the text named in the refusal
        const QString def = QStringLiteral("https://localhost:8443");
        // Another key is present, so the section exists and only RestBase is absent.
        QTest::newRow("missing") << QByteArray("PushHost=h\r\n") << def << QString();
        QTest::newRow("empty") << QByteArray("RestBase=\r\n") << def << QString();
        QTest::newRow("blank") << QByteArray("RestBase=   \r\n") << def << QString();
        QTest::newRow("https") << QByteArray("RestBase=https://cloud.example.com\r\n") << "https://cloud.example.com" << QString();
        // The blanks around the value are dropped, while the port, the path and its final slash
        // have to survive.
        QTest::newRow("https port path") << QByteArray("RestBase= https://10.0.0.2:9443/api/ \r\n")
                                         << "https://10.0.0.2:9443/api/" << QString();
        // QUrl lower-cases the scheme, so the expected address is in lower case.
        QTest::newRow("upper-case scheme") << QByteArray("RestBase=HTTPS://cloud.example.com\r\n")
                                           << "https://cloud.example.com" << QString();
        QTest::newRow("http") << QByteArray("RestBase=http://cloud.example.com\r\n") << QString()
                              << "http://cloud.example.com";
        QTest::newRow("other scheme") << QByteArray("RestBase=ftp://cloud.example.com\r\n") << QString()
                                      << "ftp://cloud.example.com";
        QTest::newRow("no host") << QByteArray("RestBase=https://\r\n") << QString() << "https://";
        QTest::newRow("no scheme") << QByteArray("RestBase=cloud.example.com\r\n") << QString() << "cloud.example.com";
        // With a single slash this still parses as a URL, but everything after the scheme is path
        // and the host is empty.
        QTest::newRow("file") << QByteArray("RestBase=https:/etc/passwd\r\n") << QString() << "https:/etc/passwd";
        // A space cannot stand in a host name, so there is no valid URL to quote; the refusal has
        // to carry the raw text.
        QTest::newRow("not a URL") << QByteArray("RestBase=https://exa mple.com\r\n") << QString()
                                   << "https://exa mple.com";
    }
    void restBase() {
        QFETCH(QByteArray, line);
        QFETCH(QString, taken);
        QFETCH(QString, refused);
        const TCloudSettings s = load(line);
        // Checked for accepted rows too: their expected text is a null QString, which compares
        // equal to an empty one.
        QCOMPARE(s.refusedRestBase, refused);
        TCloudSession session(nullptr);
        s.applyTo(session);
        if (refused.isEmpty()) {
            QCOMPARE(s.restBase, QUrl(taken));
            QVERIFY(session.rest().base().isValid());
            return;
        }
        // Nothing to call, and signing in says why in both places the operator looks.
        QVERIFY(session.rest().base().isEmpty());
        QString reported;
        // Sender and receiver live in the same thread, so the slot runs during the emit and the
        // text can be checked straight after the click.
        connect(&session, &TCloudSession::errorReport, this, [&](const QString &t) { reported = t; });
        // The click returns true even though the address was refused; the refusal shows in the
        // report, and busy() must be false afterwards.
        QVERIFY(session.cxButtonEnterClick(QStringLiteral("demo"), QStringLiteral("x")));
        QVERIFY(!session.busy());
        QCOMPARE(reported, CloudText::RestBaseRefused(refused));
        QVERIFY(reported.contains(QStringLiteral("RestBase")));
        QVERIFY(reported.contains(refused));
        // The second place is the session's log, which has to contain the very text that was
        // reported.
        QVERIFY(session.logLines().join(u'\n').contains(reported));
    }

    // A running zeqio-cloud's published addresses are the defaults; Cfg.ini's
    // own keys win; a relative CaFile is taken from the folder of Cfg.ini.
    void localCloudGivesTheDefaults_data() {
        QTest::addColumn<QByteArray>("cfg");
        QTest::addColumn<QString>("rest");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("ca");
        const QString published = QStringLiteral("/run/user/1000/zeqio-cloud/ca.pem");
        // With no keys in Cfg.ini the published values come through, and the absolute CaFile path
        // is kept as it stands.
        QTest::newRow("nothing in Cfg.ini") << QByteArray() << "https://localhost:40123" << 40124 << published;
        // Three keys override the published ones, and my/ca.pem is expected below the test folder,
        // which is handed to fromFile as the base.
        QTest::newRow("Cfg.ini names its own")
            << QByteArray("RestBase=https://cloud.example.com\r\nPushPort=8883\r\nCaFile=my/ca.pem\r\n")
            << "https://cloud.example.com" << 8883 << m_dir.filePath(QStringLiteral("my/ca.pem"));
    }
    void localCloudGivesTheDefaults() {
        QFETCH(QByteArray, cfg);
        QFETCH(QString, rest);
        QFETCH(int, port);
        QFETCH(QString, ca);
        const QString local = m_dir.filePath(QStringLiteral("cloud.ini"));
        QFile f(local);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Ends its lines with a bare newline, unlike the Cfg.ini written below, so both line
        // endings are read here.
        f.write("[Cloud]\nRestBase=https://localhost:40123\nPushHost=localhost\nPushPort=40124\n"
                "CaFile=/run/user/1000/zeqio-cloud/ca.pem\n");
        f.close();
        const QString path = m_dir.filePath(QStringLiteral("Cfg.ini"));
        QFile c(path);
        QVERIFY(c.open(QIODevice::WriteOnly | QIODevice::Truncate));
        c.write("[Cloud]\r\n" + cfg);
        c.close();
        // The third argument names the published file; the load helper leaves it out, which is why
        // the restBase rows expect the built-in default.
        const TCloudSettings s = TCloudSettings::fromFile(path, m_dir.path(), local);
        QCOMPARE(s.restBase, QUrl(rest));
        QCOMPARE(s.pushPort, port);
        QCOMPARE(s.caFile, ca);
        // An address taken from either file must not leave a refusal behind.
        QVERIFY(s.refusedRestBase.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TstCloudSettings)
#include "tst_cloud_settings.moc"
