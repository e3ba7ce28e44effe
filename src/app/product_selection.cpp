/*
 * Holds the choices of the product dialog and turns them into the process-wide product kind and
 * analog flags. show() resets everything, setting a product rebuilds the transducer list and drops
 * the earlier transducer, and sure() or close() writes the result. The product must therefore be
 * set before the transducer.
 */
#include "app/product_selection.h"

#include "base/process_state.h"
#include "base/resource_strings.h"

TProductSelection::TProductSelection(QObject *parent) : QObject(parent) {}

QStringList TProductSelection::productItems() {
    return {QStringLiteral("TR8-LW"), QStringLiteral("TR8-LC"), QStringLiteral("TR4-LW"), QStringLiteral("TR4-LC")};
}

QString TProductSelection::title() { return resStr(QStringLiteral("resCptFrmSelect")); }
QString TProductSelection::productLabel() { return resStr(QStringLiteral("resCptLabelSelect")); }
QString TProductSelection::transducerLabel() { return resStr(QStringLiteral("resCptLabelTransducer")); }
QString TProductSelection::sureCaption() { return resStr(QStringLiteral("resCptcxButtonSure")); }
QString TProductSelection::closeCaption() { return resStr(QStringLiteral("resCptcxButtonClose")); }

void TProductSelection::show() {
    TProcessState &ps = processState();
    ps.IsEletric1 = ps.IsEletric2 = ps.IsVoltage1 = ps.IsVoltage2 = false;
    m_product = -1;
    m_transducer = -1;
    m_transducerEnabled = false;
    m_transducerItems.clear();
    Q_EMIT transducerListChanged();
}

void TProductSelection::setProductIndex(int index) {
    // An index outside the list counts as no choice, which sure() then refuses.
    m_product = index >= 0 && index < productItems().size() ? index : -1;
    m_transducer = -1;
    // Positions 2 and 3 are TR4-LW and TR4-LC, the models that offer a transducer choice.
    if (m_product == 2 || m_product == 3) {
        m_transducerEnabled = true;
        m_transducerItems = {resStr(QStringLiteral("resCptcomboSensorE")) + QStringLiteral("*2"),
                             resStr(QStringLiteral("resCptcomboSensorV")) + QStringLiteral("*2")};
    } else {
        m_transducerEnabled = false;
        m_transducerItems.clear();
    }
    Q_EMIT transducerListChanged();
}

void TProductSelection::setTransducerIndex(int index) {
    // Checked against the current items, so while the list is empty every index becomes -1.
    m_transducer = index >= 0 && index < m_transducerItems.size() ? index : -1;
}

int TProductSelection::sure(QString *message) {
    if (m_product < 0) {
        if (message) *message = noModelMessage();
        return 0;
    }
    const int kind = TProcessState::KindTR8LW + m_product;
    // List positions start at 0 and the enum's real choices at 1: -1 becomes none, 0 current, 1
    // voltage.
    const int choice = m_transducer + 1;
    TProcessState &ps = processState();
    ps.setProductKind(kind);
    if (TProcessState::isAnalogKind(kind)) {
        // With no transducer chosen all four flags end up false, and the kind is still accepted.
        ps.IsEletric1 = ps.IsEletric2 = choice == TransducerCurrent;
        ps.IsVoltage1 = ps.IsVoltage2 = choice == TransducerVoltage;
    }
    return kind;
}

void TProductSelection::close() { processState().setProductKind(TProcessState::KindNone); }
