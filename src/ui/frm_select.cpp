/*
 * Runs a modal dialog in which the operator picks a product and then a matching transducer. The
 * boxes only pass their indexes to m_model, which decides what the transducer box offers and
 * whether the choice is complete. A product change goes to the model, and the model's
 * transducerListChanged signal comes back to refill the second box. Confirming ends the dialog
 * with the model's non-zero result, while closing ends it with 0 and then calls endApplication.
 */
#include "ui/frm_select.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QVBoxLayout>

TFrmSelect::TFrmSelect(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("FrmSelect"));
    setModal(true);
    setWindowTitle(QStringLiteral("选择产品型号"));
    endApplication = [] {
        // Queued, because quit() has no effect before the event loop runs, and this dialog may be
        // shown earlier than that.
        QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
    };

    cxLabel1 = new QLabel(QStringLiteral("产品型号"), this);
    cxLabel1->setObjectName(QStringLiteral("cxLabel1"));
    cbbProductType = new QComboBox(this);
    cbbProductType->setObjectName(QStringLiteral("cbbProductType"));
    cbbProductType->addItems(TProductSelection::productItems());
    // Filling an empty combo box selects its first item, so the index goes back to -1 to leave the
    // choice to the operator.
    cbbProductType->setCurrentIndex(-1);
    cxLabel2 = new QLabel(QStringLiteral("传感器配件"), this);
    cxLabel2->setObjectName(QStringLiteral("cxLabel2"));
    cbbTransducerType = new QComboBox(this);
    cbbTransducerType->setObjectName(QStringLiteral("cbbTransducerType"));
    cbbTransducerType->setEnabled(false);
    cxButtonSure = new QPushButton(QStringLiteral("确定"), this);
    cxButtonSure->setObjectName(QStringLiteral("cxButtonSure"));
    // Buttons in a dialog are auto-default unless told otherwise, and Enter would then press one
    // of them.
    cxButtonSure->setAutoDefault(false);
    cxButtonClose = new QPushButton(QStringLiteral("关闭"), this);
    cxButtonClose->setObjectName(QStringLiteral("cxButtonClose"));
    cxButtonClose->setAutoDefault(false);

    auto *grid = new QGridLayout;
    grid->addWidget(cxLabel1, 0, 0);
    grid->addWidget(cbbProductType, 0, 1);
    grid->addWidget(cxLabel2, 1, 0);
    grid->addWidget(cbbTransducerType, 1, 1);
    grid->setColumnMinimumWidth(1, 180);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cxButtonSure);
    buttons->addWidget(cxButtonClose);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addSpacing(12);
    layout->addLayout(buttons);
    // Holds the dialog at its size hint, so it follows the length of the captions that FormShow
    // sets.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(cbbProductType, &QComboBox::currentIndexChanged, this, &TFrmSelect::cbbProductTypePropertiesChange);
    connect(cbbTransducerType, &QComboBox::currentIndexChanged, &m_model, &TProductSelection::setTransducerIndex);
    connect(&m_model, &TProductSelection::transducerListChanged, this, &TFrmSelect::fillTransducerList);
    connect(cxButtonSure, &QPushButton::clicked, this, &TFrmSelect::cxButtonSureClick);
    connect(cxButtonClose, &QPushButton::clicked, this, &TFrmSelect::cxButtonCloseClick);
}

void TFrmSelect::showEvent(QShowEvent *event) {
    FormShow();
    QDialog::showEvent(event);
    // Without a parent there is no window to centre on, so the primary screen is used. With an
    // available area of 1920x1040 at the origin and a dialog of 300x160, (959,519) minus (149,79)
    // moves it to (810,440).
    if (!parentWidget())
        if (const QScreen *screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
}

void TFrmSelect::FormShow() {
    setWindowTitle(TProductSelection::title());
    cxLabel1->setText(TProductSelection::productLabel());
    cxLabel2->setText(TProductSelection::transducerLabel());
    cxButtonSure->setText(TProductSelection::sureCaption());
    cxButtonClose->setText(TProductSelection::closeCaption());
    // Clearing the box must not reach the model as a choice of index -1; the model is told of the
    // new showing through show() instead.
    const QSignalBlocker block(cbbProductType);
    cbbProductType->setCurrentIndex(-1);
    m_model.show();
}

void TFrmSelect::cbbProductTypePropertiesChange(int index) { m_model.setProductIndex(index); }

void TFrmSelect::fillTransducerList() {
    // Clearing and refilling moves the current index several times, and each move would otherwise
    // arrive in setTransducerIndex as if the operator had chosen.
    const QSignalBlocker block(cbbTransducerType);
    cbbTransducerType->clear();
    cbbTransducerType->addItems(m_model.transducerItems());
    cbbTransducerType->setCurrentIndex(-1);
    cbbTransducerType->setEnabled(m_model.transducerEnabled());
}

void TFrmSelect::cxButtonSureClick() {
    QString message;
    const int result = m_model.sure(&message);
    // Zero means no valid choice yet: the model's message is shown and the dialog stays open with
    // the selections kept.
    if (result == 0) {
        // The text separates its two languages with a CR, which a label does not break on.
        QString shown = message;
        shown.replace(u'\r', u'\n');
        QMessageBox::information(this, windowTitle(), shown);
        return;
    }
    // The kind becomes the return value of exec(). A value such as 11 is neither Accepted nor
    // Rejected, so finished() is emitted but accepted() is not.
    done(result);
}

void TFrmSelect::cxButtonCloseClick() {
    // The model is cleared before done(0), so whoever reacts to the end of the dialog finds it
    // already closed. done() does not call reject(), so the override that leads here cannot
    // recurse.
    m_model.close();
    done(0);
    // The hook may be emptied, and calling an empty std::function throws.
    if (endApplication) endApplication();
}
