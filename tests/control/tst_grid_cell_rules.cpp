/*
 * Holds the grid's cell rules against the rows of a real TParamGridModel, so a row added to the
 * grid is tested without editing a table here. The rules are asked by row name, while the expected
 * answer is derived from the designed caption.
 */
#include <QTest>

#include "control/grid_cell_rules.h"
#include "registers/param_grid.h"

// Which grid cells are secret or offer choices, held against the grid as designed.
class TstGridCellRules : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void secretRows_data();
    void secretRows();
    void maskHidesLength();
    void choices();
};

void TstGridCellRules::secretRows_data() {
    QTest::addColumn<QString>("rowName");
    QTest::addColumn<QString>("caption");
    // Every row of the grid, with its designed caption: the secret ones are
    // exactly the password rows.
    TParamGridModel grid;
    for (TParamGridRow *row : grid.rows())
        QTest::newRow(qPrintable(row->objectName())) << row->objectName() << row->designedCaption(0);
}

void TstGridCellRules::secretRows() {
    QFETCH(QString, rowName);
    QFETCH(QString, caption);
    const QStringList secret{"password", "AP PWD", "STA PWD", "APN密码"};
    // Equality checks both directions: a password row that is not masked fails, and so does an
    // ordinary row that is. The caption must match a list entry exactly, including case.
    QCOMPARE(GridCellRules::isSecretRow(rowName), secret.contains(caption));
}

void TstGridCellRules::maskHidesLength() {
    const QString mask = GridCellRules::maskedText(QStringLiteral("a"));
    QVERIFY(!mask.isEmpty());
    QVERIFY(!mask.contains(QLatin1Char('a')));
    QCOMPARE(GridCellRules::maskedText(QStringLiteral("a much longer secret")), mask);
    // An empty value stays empty, so a password that is not set can be told from a hidden one.
    QCOMPARE(GridCellRules::maskedText(QString()), QString());
}

void TstGridCellRules::choices() {
    TParamGridModel grid;
    for (TParamGridRow *row : grid.rows())
        for (int e = 0; e < row->editorCount(); ++e) {
            const QStringList c = GridCellRules::cellChoices(row->objectName(), e);
            // The extra parentheses around the expected list keep the preprocessor from splitting
            // it at its commas into more macro arguments.
            if (row->designedCaption(e) == QStringLiteral("校验位"))
                QCOMPARE(c, (QStringList{"NONE", "ODD", "EVEN"}));
            else
                QVERIFY2(c.isEmpty(), qPrintable(row->objectName()));
        }
}

QTEST_MAIN(TstGridCellRules)
#include "tst_grid_cell_rules.moc"
