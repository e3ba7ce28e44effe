/*
 * Puts a send box above a strip of buttons that are placed by hand. A send click passes the box's
 * text at that moment to the console, and the console's clear request comes back to empty the box.
 * Resize and layout events of the strip pass through eventFilter to RzToolbar4Resize, which sizes
 * the buttons, computes the spacer and sets everything side by side.
 */
#include "ui/console_strip.h"

#include <QEvent>
#include <QKeySequence>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QStyle>
#include <QVBoxLayout>

#include "control/manual_console.h"

TConsoleStrip::TConsoleStrip(TManualConsole *console, QWidget *parent) : QWidget(parent), m_console(console) {
    setObjectName(QStringLiteral("TConsoleStrip"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    m_box = new QPlainTextEdit(this);
    m_box->setObjectName(QStringLiteral("cxRichEditSend"));
    QFont boxFont(QStringLiteral("Tahoma"));
    // A pixel size does not follow the screen's logical DPI as a point size would, which suits the
    // box's maximum height, also in pixels.
    boxFont.setPixelSize(21);
    m_box->setFont(boxFont);
    m_box->setMaximumHeight(90);
    layout->addWidget(m_box);

    // The strip places its buttons itself, left to right like a tool bar, so
    // the spacer in front of "清空" can follow the strip's width both ways.
    m_strip = new QWidget(this);
    m_strip->setObjectName(QStringLiteral("RzToolbar4"));
    m_leadingSpacer = new QWidget(m_strip);
    m_leadingSpacer->resize(8, 1);
    m_send = new QPushButton(QStringLiteral("发送"), m_strip);
    m_send->setObjectName(QStringLiteral("cxButtonSendHex"));
    m_sendCrc = new QPushButton(QStringLiteral("校验并发送"), m_strip);
    m_sendCrc->setObjectName(QStringLiteral("cxButtonSendAddCRC"));
    m_help = new QPushButton(m_strip);
    m_help->setObjectName(QStringLiteral("cxButton1"));
    m_help->setIcon(style()->standardIcon(QStyle::SP_MessageBoxQuestion));
    m_clearSpacer = new QWidget(m_strip);
    m_clear = new QPushButton(QStringLiteral("清空"), m_strip);
    m_clear->setObjectName(QStringLiteral("cxButton5"));
    // One captioned button's hint gives the height of the whole strip; RzToolbar4Resize later
    // takes the other captioned buttons' height from the strip.
    const int buttonHeight = m_sendCrc->sizeHint().height();
    m_help->resize(32, buttonHeight);
    m_strip->setFixedHeight(buttonHeight);
    // The strip is a plain QWidget, so its events are caught by a filter instead of an override.
    m_strip->installEventFilter(this);
    layout->addWidget(m_strip);

    connect(m_send, &QPushButton::clicked, this, [this] { m_console->cxButtonSendHexClick(m_box->toPlainText()); });
    connect(m_sendCrc, &QPushButton::clicked, this,
            [this] { m_console->cxButtonSendAddCRCClick(m_box->toPlainText()); });
    connect(m_help, &QPushButton::clicked, m_console, &TManualConsole::cxButton1Click);
    connect(m_clear, &QPushButton::clicked, m_console, &TManualConsole::cxButton5Click);
    connect(m_console, &TManualConsole::clearRequested, m_box, &QPlainTextEdit::clear);

    auto *clearBox = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete), m_box);
    // With this context Ctrl+Delete works only while the box itself has the focus.
    clearBox->setContext(Qt::WidgetShortcut);
    connect(clearBox, &QShortcut::activated, m_box, &QPlainTextEdit::clear);
    // Gives the buttons their places at once, without waiting for the strip's first event.
    RzToolbar4Resize();
}

int TConsoleStrip::clearSpacerWidth() const { return m_clearSpacer->width(); }

void TConsoleStrip::RzToolbar4Resize() {
    // Each button as wide as its caption in the language shown (80 at least),
    // so that the three fit the log panel in either language.
    int buttonsWidth = 0;
    // A hint of 64 becomes 80 and one of 110 stays 110. The sum leaves out the help button and the
    // leading spacer, whose widths go to the spacer calculation separately.
    for (QPushButton *b : {m_send, m_sendCrc, m_clear}) {
        b->resize(qMax(80, b->sizeHint().width()), m_strip->height());
        buttonsWidth += b->width();
    }
    m_clearSpacer->resize(::clearSpacerWidthFor(m_strip->width(), buttonsWidth, m_help->width(),
                                             m_leadingSpacer->width()),
                          1);
    int x = 0;
    // Each widget starts where the one before it ends: after the 8 pixel spacer m_send sits at x =
    // 8, and if it is 80 wide m_sendCrc follows at 88. The casts give the braced list the single
    // element type it needs.
    for (QWidget *w : {m_leadingSpacer, static_cast<QWidget *>(m_send), static_cast<QWidget *>(m_sendCrc),
                       static_cast<QWidget *>(m_help), m_clearSpacer, static_cast<QWidget *>(m_clear)}) {
        w->move(x, 0);
        x += w->width();
    }
}

bool TConsoleStrip::eventFilter(QObject *watched, QEvent *event) {
    // A new caption asks its parent for a new layout.
    if (watched == m_strip && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest))
        RzToolbar4Resize();
    // The event is passed on, not consumed, so the strip still handles it. The layout changes only
    // the strip's children, so it does not cause another resize of the strip.
    return QWidget::eventFilter(watched, event);
}
