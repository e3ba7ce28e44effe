// The trend fed by auto refresh against the controller simulator.
#include <QTest>

#include "control/control_bench.h"
#include "control/trend_model.h"
#include "registers/response_decoder.h"
#include "registers/sim_session.h"
#include "support/sim_process.h"

class TstTrendSim : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The simulator and the bench are both set to kind 13, which yields a temperature series and
    // two voltage series, so each fixed value maps to one series.
    void refreshRoundsBecomePoints() {
        SimProcess sim;
        QVERIFY2(sim.start({"--kind", "13", "--voltage", "--no-udp", "--no-tcp"}), qPrintable(sim.errorString()));
        // Fixed analog values: 21.50 ℃, 3.300 V and 7.250 V.
        QVERIFY(simDo(sim, {"ai 80 1 12150", "ai 88 1 3300", "ai 88 2 7250"}));
        ControlBench bench(13);
        TTrendModel trend;
        // The trend is attached before the port opens and refreshing starts, so the first answered
        // round is already recorded.
        trend.attach(bench.road->points());
        QVERIFY(bench.openSerial(sim.serialPath()));
        processState().setCurrentDevId(1);

        constexpr size_t kRounds = 3;
        bench.road->setAutoRefresh(true);
        QDeadlineTimer deadline(60000);
        const auto enough = [&] {
            for (const TTrendSeries &s : trend.series())
                if (s.points.size() < kRounds) return false;
            // With no series the loop above finds nothing lacking, so an empty list must count as
            // not enough; otherwise the wait would end at once.
            return !trend.series().empty();
        };
        while (!enough() && !deadline.hasExpired()) QTest::qWait(50);
        bench.road->setAutoRefresh(false);
        QVERIFY(enough());
        QCOMPARE(bench.serialWarnings(), QStringList());

        QCOMPARE(trend.series().size(), size_t(3));
        // Temperature is stored as hundredths of a degree offset by 10000: (12150 - 10000) / 100 =
        // 21.5. The voltages are in thousandths, so 3300 gives 3.3.
        const double expected[] = {21.5, 3.3, 7.25};
        for (size_t i = 0; i < trend.series().size(); ++i) {
            const TTrendSeries &s = trend.series()[i];
            for (size_t p = 0; p < kRounds; ++p) QCOMPARE(s.points[p].value, expected[i]);
        }
        // One point per round: the rounds are at least the refresh interval apart.
        const auto &t = trend.series()[0].points;
        QVERIFY(t[1].ms > t[0].ms);
    }
};

QTEST_GUILESS_MAIN(TstTrendSim)
#include "tst_trend_sim.moc"
