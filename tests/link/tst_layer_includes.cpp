#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

namespace {

// The layers of src/ and what each may include, bottom up: every layer sees
// itself and the layers below it; the four subsystems above the registers do
// not see each other.
const QMap<QString, QStringList> &allowed() {
    static const QMap<QString, QStringList> table{
        {"base", {"base"}},
        {"link", {"base", "link"}},
        {"registers", {"base", "link", "registers"}},
        {"control", {"base", "link", "registers", "control"}},
        {"discovery", {"base", "link", "registers", "discovery"}},
        {"firmware", {"base", "link", "registers", "firmware"}},
        {"cloud", {"base", "link", "registers", "cloud"}},
        // The fleet watches many controllers with the IO page's encoder.
        {"fleet", {"base", "link", "registers", "control", "discovery", "fleet"}},
        {"app", {"base", "link", "registers", "control", "discovery", "firmware", "cloud", "fleet", "app"}},
        // The bus monitor decodes by the window's register map and captions;
        // the window and the terminal front end both show it.
        {"monitor", {"base", "link", "registers", "control", "discovery", "firmware", "cloud", "fleet", "app", "monitor"}},
        {"ui", {"base", "link", "registers", "control", "discovery", "firmware", "cloud", "fleet", "app", "monitor", "ui"}},
        // The terminal front end stands beside the window: it sees what the
        // window's logic sees, never the window.
        {"cli", {"base", "link", "registers", "control", "discovery", "firmware", "cloud", "fleet", "app", "monitor", "cli"}},
    };
    return table;
}

struct TInclude {
    QString file;  // relative to src/
    int line = 0;
    QString target;
};

QList<TInclude> includesOf(const QString &srcDir) {
    static const QRegularExpression quoted(QStringLiteral("^\\s*#\\s*include\\s*\"([^\"]+)\""));
    QList<TInclude> out;
    QDirIterator it(srcDir, {"*.h", "*.cpp"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) continue;
        int n = 0;
        while (!f.atEnd()) {
            ++n;
            const QRegularExpressionMatch m = quoted.match(QString::fromUtf8(f.readLine()));
            if (m.hasMatch()) out.append({QDir(srcDir).relativeFilePath(path), n, m.captured(1)});
        }
    }
    return out;
}

// The violations among `includes`: a file of one layer that includes a header
// of a layer it may not see (or of no layer at all).
QStringList violations(const QList<TInclude> &includes) {
    QStringList out;
    for (const TInclude &inc : includes) {
        const QString from = inc.file.section('/', 0, 0);
        if (!inc.file.contains('/')) continue;  // main.cpp: the composition of all layers
        const QString to = inc.target.contains('/') ? inc.target.section('/', 0, 0) : from;
        if (!allowed().value(from).contains(to))
            out << QStringLiteral("%1:%2 includes %3").arg(inc.file).arg(inc.line).arg(inc.target);
    }
    return out;
}

}  // namespace

// Every #include of src/ against the layer order base <- link <- registers <-
// control, discovery, firmware, cloud <- fleet <- app <- ui.
class TstLayerIncludes : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void theRuleCatches_data();
    void theRuleCatches();
    void srcKeepsTheLayerOrder();
};

void TstLayerIncludes::theRuleCatches_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("own folder") << "link/tcp_link.cpp" << "link/modbus_frame.h" << true;
    QTest::newRow("own folder, plain name") << "link/tcp_link.cpp" << "tcp_link.h" << true;
    QTest::newRow("a layer below") << "registers/device_road.h" << "link/modbus_link.h" << true;
    QTest::newRow("two layers below") << "control/grid_writer.cpp" << "base/process_state.h" << true;
    QTest::newRow("a layer above") << "link/comm_ctrl.cpp" << "registers/device_road.h" << false;
    QTest::newRow("base sees nothing else") << "base/log_model.cpp" << "link/modbus_frame.h" << false;
    QTest::newRow("a sibling") << "control/grid_writer.cpp" << "discovery/device.h" << false;
    QTest::newRow("the window from below") << "app/main_controller.cpp" << "ui/frm_main.h" << false;
    QTest::newRow("the window sees all") << "ui/frm_main.cpp" << "discovery/device.h" << true;
    QTest::newRow("the fleet uses the IO page") << "fleet/fleet_poller.cpp" << "control/io_panel_state.h" << true;
    QTest::newRow("the fleet below the app") << "fleet/fleet.cpp" << "app/ini_file.h" << false;
    QTest::newRow("the terminal sees the core") << "cli/cmd_read.cpp" << "registers/device_road.h" << true;
    QTest::newRow("the terminal never the window") << "cli/cmd_read.cpp" << "ui/frm_main.h" << false;
    QTest::newRow("the window never the terminal") << "ui/frm_main.cpp" << "cli/cli_session.h" << false;
    QTest::newRow("the monitor decodes by the core") << "monitor/exchange_describer.cpp" << "app/main_captions.h" << true;
    QTest::newRow("the monitor never the window") << "monitor/monitor_session.cpp" << "ui/frm_main.h" << false;
    QTest::newRow("the monitor never the terminal") << "monitor/monitor_session.cpp" << "cli/cli_session.h" << false;
    QTest::newRow("the terminal shows the monitor") << "cli/cmd_monitor.cpp" << "monitor/bus_frame_finder.h" << true;
    QTest::newRow("the app below the monitor") << "app/main_controller.cpp" << "monitor/bus_exchange.h" << false;
    QTest::newRow("an unknown folder") << "control/x.cpp" << "tools/sim.h" << false;
}

void TstLayerIncludes::theRuleCatches() {
    QFETCH(QString, file);
    QFETCH(QString, target);
    QFETCH(bool, allowed);
    QCOMPARE(violations({{file, 1, target}}).isEmpty(), allowed);
}

void TstLayerIncludes::srcKeepsTheLayerOrder() {
    const QList<TInclude> includes = includesOf(QStringLiteral(ZEQIO_SRC_DIR));
    // The walk found the sources (a wrong folder would pass everything).
    QVERIFY(includes.size() > 100);
    const QStringList wrong = violations(includes);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join('\n')));
}

QTEST_GUILESS_MAIN(TstLayerIncludes)
#include "tst_layer_includes.moc"
