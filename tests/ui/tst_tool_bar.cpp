// The main tool bar keeps every caption whole: at the designed width on one
// line, with the log hidden (the window a third narrower) broken between
// words or, where even that does not fit, icons with the caption as tool tip;
// in both languages, and back on one line when the log is shown again.
#include <QApplication>
#include <QGroupBox>
#include <QTest>
#include <QToolButton>

#include "app/localizer.h"
#include "app/main_controller.h"
#include "app/network_mode.h"
#include "app/shell_fixture.h"
#include "app/tool_bar_fit.h"
#include "ui/bar_button.h"
#include "ui/frm_main.h"
#include "ui/tool_bar_row.h"

Q_DECLARE_METATYPE(TCaptionStyle)

namespace {

// What a button draws and where: nothing cut, and inside the window.
QStringList cutCaptions(TFrmMain &frm) {
    QApplication::processEvents();
    QStringList cut;
    for (TBarButton *b : frm.toolBar()->buttons()) {
        if (!b->isVisibleTo(&frm)) continue;
        const QString where = QStringLiteral("%1 \"%2\" shown as \"%3\"").arg(b->objectName(), b->text(), b->shownText());
        if (b->width() < b->sizeHint().width())
            cut << QStringLiteral("%1: %2 px of %3").arg(where).arg(b->width()).arg(b->sizeHint().width());
        if (!frm.rect().contains(QRect(b->mapTo(&frm, QPoint(0, 0)), b->size()))) cut << where + QStringLiteral(": outside");
        // The drawn text is the caption itself, or it broken between two of its words.
        QString drawn = b->shownText();
        if (!drawn.isEmpty() && drawn.replace(u'\n', u' ') != b->text()) cut << where + QStringLiteral(": not the caption");
        if (b->shownText() != b->text() && b->shownToolTip().isEmpty()) cut << where + QStringLiteral(": no tool tip");
    }
    // With the log hidden the device strip's buttons (page, log, search,
    // fleet) are never squeezed either.
    for (QToolButton *b : frm.findChild<QWidget *>(QStringLiteral("cxDeviceStrip"))->findChildren<QToolButton *>()) {
        if (frm.logGroup()->isVisible() || !b->isVisibleTo(&frm) || b->width() >= b->sizeHint().width()) continue;
        cut << QStringLiteral("%1 \"%2\": %3 px of %4").arg(b->objectName(), b->text()).arg(b->width()).arg(b->sizeHint().width());
    }
    return cut;
}

}  // namespace

// Layouts that follow a new caption style settle within a few rounds of events.
#define VERIFY_WHOLE(frm) QTRY_VERIFY2(cutCaptions(frm).isEmpty(), qPrintable(cutCaptions(frm).join(u'\n')))

class TstToolBar : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void captionsStayWhole_data();
    void captionsStayWhole();
};

void TstToolBar::captionsStayWhole_data() {
    QTest::addColumn<QByteArray>("locale");
    QTest::addColumn<int>("logWidth");  // the remembered width of the log panel, 150 to 700
    QTest::addColumn<TCaptionStyle>("hidden");  // how the captions show with the log hidden
    QTest::newRow("English") << QByteArray("0") << 370 << TCaptionStyle::Narrow;
    QTest::newRow("Chinese") << QByteArray("2052") << 370 << TCaptionStyle::Narrow;
    // The window as narrow as it gets.
    QTest::newRow("English, widest log") << QByteArray("0") << 700 << TCaptionStyle::IconOnly;
    QTest::newRow("Chinese, widest log") << QByteArray("2052") << 700 << TCaptionStyle::IconOnly;
}

void TstToolBar::captionsStayWhole() {
    QFETCH(QByteArray, locale);
    QFETCH(int, logWidth);
    QFETCH(TCaptionStyle, hidden);
    ShellFixture fx;
    QVERIFY(fx.write(QStringLiteral("Cfg.ini"), "[Select]\r\nSelectType=13\r\n[System]\r\nLocale=" + locale + "\r\n"));
    QVERIFY(fx.write(QStringLiteral("ZeqIO"), "[cxGroupBoxLog]\r\nWidth=" + QByteArray::number(logWidth) + "\r\n"));
    loadStartupSettings();
    TMainController c;
    c.setInstanceCounter([] { return 2; });
    TFrmMain frm(&c);
    frm.show();
    QTRY_VERIFY(c.isShown());
    QVERIFY(QTest::qWaitForWindowExposed(&frm));
    auto *logButton = frm.findChild<QToolButton *>(QStringLiteral("cxButtonLog"));
    QVERIFY(logButton);

    QCOMPARE(frm.width(), 1080);
    QCOMPARE(frm.toolBar()->captionStyle(), TCaptionStyle::OneLine);
    VERIFY_WHOLE(frm);

    QTest::mouseClick(logButton, Qt::LeftButton);
    // The window narrows by the log's width, though never below the bar's icons.
    QCOMPARE(frm.width(), std::max(1080 - logWidth, frm.narrowestWidth()));
    QTRY_COMPARE(frm.toolBar()->captionStyle(), hidden);
    VERIFY_WHOLE(frm);

    // Network mode has two buttons fewer; the other language other captions.
    c.network().ActionUseTcpExecute();
    VERIFY_WHOLE(frm);
    c.localizer().selectByLocale(locale == "0" ? 2052 : 0);
    VERIFY_WHOLE(frm);

    QTest::mouseClick(logButton, Qt::LeftButton);
    QCOMPARE(frm.width(), 1080);
    QTRY_COMPARE(frm.toolBar()->captionStyle(), TCaptionStyle::OneLine);
    VERIFY_WHOLE(frm);
}

QTEST_MAIN(TstToolBar)
#include "tst_tool_bar.moc"
