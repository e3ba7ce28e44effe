// The lookup boxes of the device strip: rows that arrive are listed, never
// chosen; only the operator picks.
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <functional>

#include "app/found_devices_model.h"
#include "registers/search_results.h"
#include "ui/lookup_box.h"

namespace {
// A table for the box, and a way to add its n-th row.
struct TTable {
    std::unique_ptr<QAbstractItemModel> model;
    int keyColumn = 0;
    std::function<void(int)> addRow;
};

TTable makeTable(const QString &kind) {
    TTable t;
    if (kind == QLatin1String("network")) {
        auto *found = new TFoundDevicesModel;
        t.model.reset(found);
        t.keyColumn = TFoundDevicesModel::ColDevIP;
        t.addRow = [found](int n) {
            found->append({QStringLiteral("192.168.1.%1").arg(10 + n), QStringLiteral("dev%1").arg(n),
                           QStringLiteral("00112233445%1").arg(n), QString::number(n + 1)});
        };
    } else {
        auto *results = new TSearchResultsModel;
        t.model.reset(results);
        t.keyColumn = TSearchResultsModel::ColDevID;
        t.addRow = [results](int n) { results->append(n + 1, QStringLiteral("dev%1").arg(n)); };
    }
    return t;
}
}  // namespace

class TstLookupBox : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void arrivingRowsAreNotPicked_data();
    void arrivingRowsAreNotPicked();
};

void TstLookupBox::arrivingRowsAreNotPicked_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("typed");
    QTest::newRow("network search, empty box") << "network" << "";
    QTest::newRow("network search, typed address") << "network" << "10.0.0.7";
    QTest::newRow("serial search, empty box") << "serial" << "";
    QTest::newRow("serial search, typed address") << "serial" << "9";
}

void TstLookupBox::arrivingRowsAreNotPicked() {
    QFETCH(QString, kind);
    QFETCH(QString, typed);
    TTable table = makeTable(kind);
    TLookupBox box;
    box.setTable(table.model.get(), table.keyColumn);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    if (!typed.isEmpty()) QTest::keyClicks(box.lineEdit(), typed);
    QSignalSpy picked(&box, &TLookupBox::picked);

    // Answers arrive one by one, the first into an empty list.
    for (int n = 0; n < 3; ++n) {
        table.addRow(n);
        QCOMPARE(box.count(), n + 1);
        QCOMPARE(box.currentIndex(), -1);
        QCOMPARE(box.currentText(), typed);
    }
    QCOMPARE(picked.count(), 0);

    // Once the operator has picked a row, later answers leave it chosen.
    box.setCurrentIndex(1);
    Q_EMIT box.activated(1);
    QCOMPARE(picked.count(), 1);
    const QString chosen = box.currentText();
    table.addRow(3);
    QCOMPARE(box.currentIndex(), 1);
    QCOMPARE(box.currentText(), chosen);
}

QTEST_MAIN(TstLookupBox)
#include "tst_lookup_box.moc"
