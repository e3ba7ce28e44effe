/*
 * Builds the cloud window without a network and saves a picture of it. Made-up JSON answers go
 * into the session's own readers in the order devices, data points, last values, each referring to
 * ids given by the one before. Log lines and a direct call of the timer handler follow, then the
 * event loop runs briefly so that the window is laid out before it is grabbed.
 */
#include "cloud_screens.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QSplitter>
#include <QTextStream>
#include <QThread>

#include "app/ini_settings.h"
#include "cloud/cloud_bodies.h"
#include "cloud/cloud_session.h"
#include "ui/frm_cloud.h"

namespace {

QString text(const QJsonObject &o) { return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)); }

// writeRead 1 marks a point that can be set, 0 one that is only read. Without a unit the key is
// left out altogether, not sent empty.
QJsonObject point(int id, const char *name, int type, int writeRead, const char *unit = nullptr) {
    QJsonObject p{{"id", id}, {"name", QString::fromUtf8(name)}, {"type", type},
                  {"iotModbusDataCmd", QJsonObject{{"writeRead", writeRead}}}};
    if (unit) p.insert("unit", QString::fromUtf8(unit));
    return p;
}

}  // namespace

bool saveCloudWindow(const QString &dir, const QString &tag, QTextStream &out) {
    // Declared before the window, which keeps a pointer to it and so has to be destroyed first.
    TCloudSession session(nullptr);
    TFrmCloud window(&session);
    // The user's own name is put back right after showCloud, so the demo name does not stay in the
    // settings.
    const QString savedName = iniOpt().CloudUserName();
    iniOpt().setCloudUserName(QStringLiteral("demo"));
    window.showCloud();
    iniOpt().setCloudUserName(savedName);
    if (auto *password = window.findChild<QLineEdit *>(QStringLiteral("LabEdtPassWord")))
        password->setText(QStringLiteral("xxxxxxxxxx"));

    QJsonArray devs;
    // The number is padded to two digits: 1 gives ZEQ2026000001 and 12 gives ZEQ2026000012.
    // Devices 3 and 8 get onlineStatus 0, since i % 5 is 3 for them.
    for (int i = 1; i <= 12; ++i)
        devs.append(QJsonObject{{"devid", QStringLiteral("ZEQ20260000%1").arg(i, 2, 10, QChar(u'0'))},
                                {"name", i == 3 ? QStringLiteral("仓库温控") : QStringLiteral("TR4-LW Site %1").arg(i)},
                                {"onlineStatus", i % 5 == 3 ? 0 : 1}});
    // The total of 30 is larger than the 12 devices listed, as on one page of a longer list.
    session.ReadDevs(text({{"status", 0}, {"data", QJsonObject{{"total", 30}, {"dev", devs}}}}));

    // The ids skip 5, and the ids array below must name the same points in the same order.
    const QJsonArray points{point(1, "Temperature 1", 0, 0, "℃"), point(2, "Voltage 1", 0, 1, "V"),
                            point(3, "Input 1", 1, 0), point(4, "Output 1", 1, 1), point(6, "Mode", 0, 0)};
    QJsonArray data;
    QJsonArray last;
    for (const QJsonValue &d : devs) {
        const QString id = d.toObject().value("devid").toString();
        data.append(QJsonObject{{"deviceId", id},
                                {"slaves", QJsonArray{QJsonObject{{"slaveName", "Controller"}, {"slaveIndex", "1"},
                                                                  {"iotDataDescription", points}}}}});
        const char *values[] = {"23.5", "5.00", "1", "0", "auto"};
        // Paired with values by position: k = 4 gives point 6 the value "auto". The id goes out as
        // text here, though the point list has it as a number.
        const int ids[] = {1, 2, 3, 4, 6};
        for (int k = 0; k < 5; ++k)
            last.append(QJsonObject{{"deviceId", id}, {"slaveIndex", "1"}, {"dataPointId", QString::number(ids[k])},
                                    {"value", QString::fromLatin1(values[k])}});
    }
    session.ReadDataPointInfo(text({{"status", 0}, {"data", data}}), nullptr);
    session.ReadLastValues(text({{"status", 0}, {"data", last}}));
    session.AddLine(QStringLiteral("初始化成功"));
    session.AddLine(QStringLiteral("连接已发起"));
    session.AddLine(QStringLiteral("【连接事件】\r\n ReturnCode:0 ;accepted\r\n连接成功"));
    // Called directly, so the picture does not depend on when the timer would fire.
    session.Timer1Timer();
    if (auto *splitter = window.findChild<QSplitter *>(QStringLiteral("cxSplitterLog"))) splitter->setSizes({560, 140});

    // Queued layout and paint events get 200 ms to run; the short sleep keeps the loop from
    // spinning.
    const QDeadlineTimer deadline(200);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    const QString path = QDir(dir).filePath(QStringLiteral("cloud-%1.png").arg(tag));
    const bool ok = window.grab().save(path);
    out << (ok ? "wrote " : "FAILED ") << path << Qt::endl;
    window.close();
    return ok;
}
