/*
 * Drives the product dialog through its public calls and checks what it leaves in the shared
 * process state. A test picks a product and perhaps a transducer, calls sure(), then reads the
 * product kind and the IsEletric and IsVoltage flags back from processState(). That state and the
 * resource strings are singletons, so both are reset before each test.
 */
#include "app/product_selection.h"
#include "base/process_state.h"
#include "base/resource_strings.h"

#include <QSignalSpy>
#include <QtTest>

class TstProductSelection : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // QtTest calls init() before each test function and each data row, so a kind, flag or text set
    // by one case can't reach the next.
    void init() {
        processState().reset();
        TResourceStrings::instance().resetAll();
    }

    void choices_data() {
        QTest::addColumn<int>("product");
        QTest::addColumn<int>("transducer");
        QTest::addColumn<int>("result");
        QTest::addColumn<bool>("current");
        QTest::addColumn<bool>("voltage");
        // The expected result is the product index plus 11, so index 2 gives 13. A transducer of
        // -1 means none is chosen, 0 expects both current flags and 1 both voltage flags.
        QTest::newRow("TR8-LW") << 0 << -1 << 11 << false << false;
        QTest::newRow("TR8-LC") << 1 << -1 << 12 << false << false;
        QTest::newRow("TR4-LW voltmeter") << 2 << 1 << 13 << false << true;
        QTest::newRow("TR4-LW amperemeter") << 2 << 0 << 13 << true << false;
        QTest::newRow("TR4-LC no transducer") << 3 << -1 << 14 << false << false;
        QTest::newRow("TR4-LC voltmeter") << 3 << 1 << 14 << false << true;
    }
    void choices() {
        QFETCH(int, product);
        QFETCH(int, transducer);
        QFETCH(int, result);
        QFETCH(bool, current);
        QFETCH(bool, voltage);
        TProductSelection sel;
        sel.show();
        // The product goes first because a change of model can drop the transducer choice.
        sel.setProductIndex(product);
        sel.setTransducerIndex(transducer);
        QCOMPARE(sel.sure(), result);
        const TProcessState &ps = processState();
        QCOMPARE(ps.productKind(), result);
        QCOMPARE(ps.IsEletric1, current);
        QCOMPARE(ps.IsEletric2, current);
        QCOMPARE(ps.IsVoltage1, voltage);
        QCOMPARE(ps.IsVoltage2, voltage);
    }

    void eightChannelModelsEmptyTheTransducerList() {
        TProductSelection sel;
        sel.show();
        QSignalSpy listChanged(&sel, &TProductSelection::transducerListChanged);
        sel.setProductIndex(3);
        QVERIFY(sel.transducerEnabled());
        QCOMPARE(sel.transducerItems(), (QStringList{QStringLiteral("Amperemeter*2"), QStringLiteral("Voltmeter*2")}));
        sel.setTransducerIndex(1);
        sel.setProductIndex(1);  // TR8-LC
        QVERIFY(!sel.transducerEnabled());
        QVERIFY(sel.transducerItems().isEmpty());
        QCOMPARE(sel.transducerIndex(), -1);
        // One signal for filling the list at product 3 and one for emptying it at product 1.
        QCOMPARE(listChanged.count(), 2);
        // Back to a four-channel model: the earlier choice is gone.
        sel.setProductIndex(2);
        QCOMPARE(sel.transducerIndex(), -1);
        // A four-channel model is accepted without a transducer; both kinds of flag then stay
        // false.
        QCOMPARE(sel.sure(), 13);
        QVERIFY(!processState().IsVoltage1 && !processState().IsEletric1);
    }

    void listTextsFollowTheActiveLanguage() {
        TResourceStrings::instance().setText(QStringLiteral("resCptcomboSensorE"), QStringLiteral("电流表"));
        TResourceStrings::instance().setText(QStringLiteral("resCptFrmSelect"), QStringLiteral("选择产品型号"));
        TProductSelection sel;
        sel.setProductIndex(2);
        // Only the meter name comes from the resource string; the "*2" is added to it.
        QCOMPARE(sel.transducerItems().first(), QStringLiteral("电流表*2"));
        QCOMPARE(TProductSelection::title(), QStringLiteral("选择产品型号"));
        // No text was set for these captions, so they show their built-in English defaults.
        QCOMPARE(TProductSelection::sureCaption(), QStringLiteral("Sure"));
        QCOMPARE(TProductSelection::closeCaption(), QStringLiteral("Close"));
        QCOMPARE(TProductSelection::productLabel(), QStringLiteral("Production Type"));
        QCOMPARE(TProductSelection::transducerLabel(), QStringLiteral("Transducer"));
    }

    void noModelKeepsTheDialog() {
        processState().setProductKind(12);
        TProductSelection sel;
        sel.show();
        QString message;
        // Without a product sure() returns 0, fills the message and leaves the earlier kind 12 in
        // place.
        QCOMPARE(sel.sure(&message), 0);
        QCOMPARE(message, QStringLiteral("请选择产品型号\rPlease select production type"));
        QCOMPARE(processState().productKind(), 12);
    }

    void showingClearsTheAnalogOptions() {
        // Set beforehand, so the checks below show that opening the dialog clears them.
        processState().IsVoltage1 = processState().IsVoltage2 = true;
        TProductSelection sel;
        sel.show();
        QVERIFY(!processState().IsVoltage1 && !processState().IsVoltage2);
        QVERIFY(!processState().IsEletric1 && !processState().IsEletric2);
        // An eight-channel model leaves all four false.
        sel.setProductIndex(0);
        QCOMPARE(sel.sure(), 11);
        QVERIFY(!processState().IsVoltage1 && !processState().IsEletric1);
    }

    void closeClearsTheKind() {
        processState().setProductKind(13);
        TProductSelection sel;
        sel.close();
        QCOMPARE(processState().productKind(), 0);
    }
};

QTEST_GUILESS_MAIN(TstProductSelection)
#include "tst_product_selection.moc"
