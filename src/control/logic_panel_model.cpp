/*
 * Creates the logic rows once, passes their signals on as its own and finds the row for a decoded
 * command by its first register.
 */
#include "control/logic_panel_model.h"

TLogicPanelModel::TLogicPanelModel(QObject *parent) : QObject(parent) {}

bool TLogicPanelModel::build(int productKind) {
    if (isBuilt()) return false;
    for (int n = 0; n < RowCount; ++n) {
        auto *row = new TFrameLogicCmd(n, productKind, this);
        // The check may still be empty here; setReadinessCheck hands a later one to the rows
        // already built, so either call may come first.
        row->setReadinessCheck(m_ready);
        connect(row, &TFrameLogicCmd::writeRequested, this, &TLogicPanelModel::writeRequested);
        connect(row, &TFrameLogicCmd::warning, this, &TLogicPanelModel::warning);
        m_rows.append(row);
        m_byKey.insert(row->key(), row);
    }
    Q_EMIT built();
    return true;
}

bool TLogicPanelModel::decode(quint16 firstRegister, const QByteArray &bytes) {
    TFrameLogicCmd *row = rowByKey(firstRegister);
    // Before build the map is empty, so each command is answered with false.
    return row && row->decode(bytes);
}

void TLogicPanelModel::setReadinessCheck(std::function<bool()> check) {
    m_ready = std::move(check);
    for (TFrameLogicCmd *row : std::as_const(m_rows)) row->setReadinessCheck(m_ready);
}

void TLogicPanelModel::cxCheckBoxConditionClick(bool checked) {
    if (m_visible == checked) return;
    m_visible = checked;
    Q_EMIT visibleChanged(checked);
}
