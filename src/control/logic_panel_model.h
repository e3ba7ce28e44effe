#pragma once
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <functional>

#include "control/console_target.h"
#include "control/frame_logic_cmd.h"

// The "条件指令" panel: its eight rows, registered by the command's first
// register so that a decoded read finds its row, and whether the panel shows.
class TLogicPanelModel : public QObject {
    Q_OBJECT
public:
    explicit TLogicPanelModel(QObject *parent = nullptr);

    static constexpr int RowCount = 8;

    // Builds the eight rows for a product kind; once (later calls return false).
    bool build(int productKind);
    bool isBuilt() const { return !m_rows.isEmpty(); }

    const QList<TFrameLogicCmd *> &rows() const { return m_rows; }
    TFrameLogicCmd *row(int n) const { return n >= 0 && n < m_rows.size() ? m_rows[n] : nullptr; }
    // FLogicDictionary: the row of the command starting at `key`, or none.
    TFrameLogicCmd *rowByKey(quint16 key) const { return m_byKey.value(key, nullptr); }
    QList<quint16> keys() const { return m_byKey.keys(); }

    // The decoder's hand-over of a read command. False when no row has that
    // key or fewer than eight bytes came.
    bool decode(quint16 firstRegister, const QByteArray &bytes);

    void setReadinessCheck(std::function<bool()> check);

    // The panel shows while the "条件指令" check box is ticked.
    bool isVisible() const { return m_visible; }
    void cxCheckBoxConditionClick(bool checked);

Q_SIGNALS:
    void visibleChanged(bool visible);
    void built();
    void writeRequested(quint16 key, const QByteArray &frame);
    void warning(const QString &text, TConsoleTarget target);

private:
    QList<TFrameLogicCmd *> m_rows;
    QMap<quint16, TFrameLogicCmd *> m_byKey;
    std::function<bool()> m_ready;
    bool m_visible = false;
};
