/*
 * Drives the product selection dialog as a user would, checking its captions, its two linked combo
 * boxes and what accepting or closing it does to the shared process state. The dialog tests each
 * build a Dialog, which opens TFrmSelect without blocking and turns its endApplication hook into a
 * flag. Picking a product fills or empties the transducer list; accepting writes the choice to
 * processState(), while closing puts the product kind back to 0. That state and the resource
 * strings outlive a single test, so init() resets both first. Flag icon lookup is tested without a
 * dialog.
 */
#include "base/process_state.h"
#include "base/resource_strings.h"
#include "ui/flag_icons.h"
#include "ui/frm_select.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

class TstFrmSelect : public QObject {
    Q_OBJECT

    template <typename T>
    static T *child(QWidget *w, const char *name) {
        // findChild() looks through all descendants by object name, so the names set in TFrmSelect
        // are part of what these tests rely on. A renamed control aborts the run here, and callers
        // may use the result unchecked.
        T *c = w->findChild<T *>(QString::fromLatin1(name));
        if (!c) qFatal("no control %s", name);
        return c;
    }

    struct Dialog {
        TFrmSelect dlg;
        bool endAsked = false;
        QComboBox *product;
        QComboBox *transducer;
        QPushButton *sure;
        QPushButton *close;
        Dialog() {
            // Set before the dialog is opened, so a test that closes it merely raises the flag and
            // goes on to its checks. The lambda holds this, so a Dialog must stay where it was
            // built.
            dlg.endApplication = [this] { endAsked = true; };
            dlg.open();
            product = child<QComboBox>(&dlg, "cbbProductType");
            transducer = child<QComboBox>(&dlg, "cbbTransducerType");
            sure = child<QPushButton>(&dlg, "cxButtonSure");
            close = child<QPushButton>(&dlg, "cxButtonClose");
        }
    };

private Q_SLOTS:
    void init() {
        processState().reset();
        TResourceStrings::instance().resetAll();
        TResourceStrings::instance().setActiveLocale(0);
    }

    void showsTheActiveLanguage() {
        Dialog d;
        QVERIFY(QTest::qWaitForWindowExposed(&d.dlg));
        QCOMPARE(d.dlg.windowTitle(), QStringLiteral("Select Production Type"));
        QCOMPARE(child<QLabel>(&d.dlg, "cxLabel1")->text(), QStringLiteral("Production Type"));
        QCOMPARE(child<QLabel>(&d.dlg, "cxLabel2")->text(), QStringLiteral("Transducer"));
        QCOMPARE(d.sure->text(), QStringLiteral("Sure"));
        QCOMPARE(d.close->text(), QStringLiteral("Close"));
        QCOMPARE(d.product->count(), 4);
        QCOMPARE(d.product->itemText(2), QStringLiteral("TR4-LW"));
        QCOMPARE(d.product->currentIndex(), -1);
        QVERIFY(!d.transducer->isEnabled());
        QCOMPARE(d.transducer->count(), 0);
        QVERIFY(d.dlg.windowFlags() & Qt::WindowCloseButtonHint);
    }

    void chineseCaptions() {
        TResourceStrings &reg = TResourceStrings::instance();
        reg.setText(QStringLiteral("resCptFrmSelect"), QStringLiteral("选择产品型号"));
        reg.setText(QStringLiteral("resCptcxButtonSure"), QStringLiteral("确定"));
        reg.setText(QStringLiteral("resCptcomboSensorV"), QStringLiteral("电压表"));
        Dialog d;
        QCOMPARE(d.dlg.windowTitle(), QStringLiteral("选择产品型号"));
        QCOMPARE(d.sure->text(), QStringLiteral("确定"));
        d.product->setCurrentIndex(3);
        // The item is the resource text with a suffix added: 电压表 becomes 电压表*2.
        QCOMPARE(d.transducer->itemText(1), QStringLiteral("电压表*2"));
    }

    void tr4lwWithVoltmeter() {
        // Set beforehand, so the check after accepting proves that choosing the voltmeter also
        // clears this flag and does not just set the voltage ones.
        processState().IsEletric1 = true;
        Dialog d;
        QSignalSpy finished(&d.dlg, &QDialog::finished);
        d.product->setCurrentIndex(2);
        QVERIFY(d.transducer->isEnabled());
        QCOMPARE(d.transducer->count(), 2);
        QCOMPARE(d.transducer->itemText(0), QStringLiteral("Amperemeter*2"));
        QCOMPARE(d.transducer->itemText(1), QStringLiteral("Voltmeter*2"));
        QCOMPARE(d.transducer->currentIndex(), -1);
        d.transducer->setCurrentIndex(1);
        QTest::mouseClick(d.sure, Qt::LeftButton);
        QCOMPARE(finished.count(), 1);
        // The dialog result is the product kind itself: index 2 gives 13 here, and index 1 gives
        // 12 in the next test.
        QCOMPARE(d.dlg.result(), 13);
        QCOMPARE(processState().productKind(), 13);
        QVERIFY(processState().IsVoltage1 && processState().IsVoltage2);
        QVERIFY(!processState().IsEletric1 && !processState().IsEletric2);
        QVERIFY(!d.endAsked);
    }

    void tr8lcEmptiesTheTransducerList() {
        Dialog d;
        d.product->setCurrentIndex(3);
        // A transducer is picked first so that switching to product 1 has a selection to throw
        // away; that product is then accepted with none.
        d.transducer->setCurrentIndex(0);
        d.product->setCurrentIndex(1);
        QVERIFY(!d.transducer->isEnabled());
        QCOMPARE(d.transducer->count(), 0);
        QCOMPARE(d.transducer->currentText(), QString());
        QTest::mouseClick(d.sure, Qt::LeftButton);
        QCOMPARE(d.dlg.result(), 12);
        QVERIFY(!processState().IsEletric1 && !processState().IsVoltage1);
    }

    void noModelShowsTheMessage() {
        Dialog d;
        QString shown;
        // The message box runs its own loop; answer it from inside.
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&] {
            // open() makes the selection dialog modal too, so the active modal widget may be that
            // dialog; the cast lets only the message box through.
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                shown = box->text();
                box->accept();
            }
        });
        // Started before the click, because mouseClick() returns only once the box is answered. If
        // no box appears, shown stays empty and the comparison fails.
        poll.start(20);
        QTest::mouseClick(d.sure, Qt::LeftButton);
        poll.stop();
        QCOMPARE(shown, QStringLiteral("请选择产品型号\nPlease select production type"));
        QVERIFY(d.dlg.isVisible());
        QCOMPARE(processState().productKind(), 0);
    }

    void closeEndsTheApplication_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("button") << QStringLiteral("button");
        QTest::newRow("escape") << QStringLiteral("escape");
        QTest::newRow("window close") << QStringLiteral("window");
    }

    void closeEndsTheApplication() {
        QFETCH(QString, how);
        // A nonzero kind to start with, so the 0 checked below must come from closing the dialog.
        processState().setProductKind(2);
        Dialog d;
        QVERIFY(QTest::qWaitForWindowExposed(&d.dlg));
        QVERIFY(d.dlg.windowFlags() & Qt::WindowCloseButtonHint);
        QSignalSpy finished(&d.dlg, &QDialog::finished);
        if (how == QLatin1String("button"))
            QTest::mouseClick(d.close, Qt::LeftButton);
        else if (how == QLatin1String("escape"))
            QTest::keyClick(&d.dlg, Qt::Key_Escape);
        else
            d.dlg.close();
        QCOMPARE(finished.count(), 1);
        QCOMPARE(d.dlg.result(), 0);
        QVERIFY(!d.dlg.isVisible());
        QCOMPARE(processState().productKind(), 0);
        QVERIFY(d.endAsked);
    }

    void flagPictures() {
        for (int locale : {1028, 1031, 1033, 1036, 1049, 2052, 2070, 3082}) {
            const QString name = QStringLiteral("_%1").arg(locale);
            const QIcon icon = flagIcon(name);
            QVERIFY2(!icon.isNull(), qPrintable(name));
            // An icon can be non-null and still yield no picture, so a pixmap is requested as
            // well.
            QVERIFY(!icon.pixmap(16, 11).isNull());
        }
        QVERIFY(flagIcon(QStringLiteral("_1041")).isNull());
    }
};

QTEST_MAIN(TstFrmSelect)
#include "tst_frm_select.moc"
