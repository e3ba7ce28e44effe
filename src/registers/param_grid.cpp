/*
 * Holds the parameter grid as data: categories, the rows that belong to them and one optional text
 * per editor of a row. The model's constructor adds the categories first and then fills them from
 * a fixed table of rows. Rows and categories store their own state but announce changes through
 * the model's signals, so a listener connects to the model alone. Setters compare before they
 * store, and a repeated value raises no change signal. A cell without a value is distinct from one
 * holding an empty text.
 */
#include "registers/param_grid.h"

namespace {

// One line of the design table; the constructor turns each into a TParamGridRow.
struct DesignedRow {
    // Must be an id the constructor has added, since category() yields null for others and the row
    // would then belong to no category.
    TParamGridCategory::Id category;
    // Becomes the row's objectName, the key row() searches by, so it has to be unique: of two
    // equal names only the first would be found.
    QString name;
    // The number of captions also fixes the number of cells: the four of cxMultiEditorRow485Param
    // give that row cells 0 to 3.
    QStringList captions;
};

// The grid as designed, in grid order. Multi-editor rows have one caption per editor.
QList<DesignedRow> designedRows() {
    // The order here becomes the order of m_rows, which existingRows() and a category's rows()
    // keep. Names are matched exactly, so cxMultiEditorLannetmask has to be looked up without the
    // "Row" the others contain.
    return {
    {TParamGridCategory::CatMCU, QStringLiteral("cxMultiEditorRowDevname"),
     {QStringLiteral("设备名称")}},
    {TParamGridCategory::CatMCU, QStringLiteral("cxMultiEditorRow485Param"),
     {QStringLiteral("RS485波特率"), QStringLiteral("校验位"), QStringLiteral("数据位"), QStringLiteral("停止位")}},
    {TParamGridCategory::CatMCU, QStringLiteral("cxMultiEditorRow485mode"),
     {QStringLiteral("Rs485模式(1.主机 2.从机)")}},
    {TParamGridCategory::CatMCU, QStringLiteral("cxMultiEditorRowOutStick"),
     {QStringLiteral("输出保持状态(1.一直保持 2.重启保持，断电不保持 3.一直不保持)")}},
    {TParamGridCategory::CatMCU, QStringLiteral("cxMultiEditorRowmodbusaddr"),
     {QStringLiteral("主从机地址(1-253)")}},
    {TParamGridCategory::CatSocket, QStringLiteral("cxMultiEditorRowCloudRegister"),
     {QStringLiteral("注册包（1.ZEQ云 2.MAC 3.自定义 4.关闭）")}},
    {TParamGridCategory::CatSocket, QStringLiteral("cxMultiEditorRowRegisterSend"),
     {QStringLiteral("注册包发送方式(1.连接时发送 2.随数据发送 3.都发送)")}},
    {TParamGridCategory::CatSocket, QStringLiteral("cxMultiEditorRowRegisterUser"),
     {QStringLiteral("自定义注册包")}},
    {TParamGridCategory::CatSocket, QStringLiteral("cxMultiEditorRowtcpcIP"),
     {QStringLiteral("tcpc远程连接地址")}},
    {TParamGridCategory::CatSocket, QStringLiteral("cxMultiEditorRowtcpcPort"),
     {QStringLiteral("tcpc远程连接端口(1-65535)")}},
    {TParamGridCategory::CatWiFi, QStringLiteral("cxMultiEditorRowusername"),
     {QStringLiteral("username")}},
    {TParamGridCategory::CatWiFi, QStringLiteral("cxMultiEditorRowpassword"),
     {QStringLiteral("password")}},
    {TParamGridCategory::CatWiFi, QStringLiteral("cxMultiEditorRowwifiSta"),
     {QStringLiteral("wifi AP/STA(1.AP 2.STA)")}},
    {TParamGridCategory::CatWiFi, QStringLiteral("cxMultiEditorRowwifissid"),
     {QStringLiteral("AP SSID")}},
    {TParamGridCategory::CatWiFi, QStringLiteral("cxMultiEditorRowwifipwd"),
     {QStringLiteral("AP PWD")}},
    {TParamGridCategory::CatWiFi, QStringLiteral("cxMultiEditorRowstassid"),
     {QStringLiteral("STA SSID")}},
    {TParamGridCategory::CatWiFi, QStringLiteral("cxMultiEditorRowstapwd"),
     {QStringLiteral("STA PWD")}},
    {TParamGridCategory::CatWiFi, QStringLiteral("cxMultiEditorRowtcpMonitor"),
     {QStringLiteral("tcps/udps监听端口(1-65535)")}},
    {TParamGridCategory::CatWanLan, QStringLiteral("cxMultiEditorRowWanLan"),
     {QStringLiteral("Wan/lan(1.WAN 2.LAN)")}},
    {TParamGridCategory::CatWanLan, QStringLiteral("cxMultiEditorRowWanIPMode"),
     {QStringLiteral("WAN-ipmode(1. DHCP 2.STATIC)")}},
    {TParamGridCategory::CatWanLan, QStringLiteral("cxMultiEditorRowWanIP"),
     {QStringLiteral("WAN-IP")}},
    {TParamGridCategory::CatWanLan, QStringLiteral("cxMultiEditorRowWanN"),
     {QStringLiteral("WAN-netmask")}},
    {TParamGridCategory::CatWanLan, QStringLiteral("cxMultiEditorRowWanG"),
     {QStringLiteral("WAN-gateway")}},
    {TParamGridCategory::CatWanLan, QStringLiteral("cxMultiEditorRowLanIP"),
     {QStringLiteral("Lan-ip")}},
    {TParamGridCategory::CatWanLan, QStringLiteral("cxMultiEditorLannetmask"),
     {QStringLiteral("Lan-netmask")}},
    {TParamGridCategory::CatWanLan, QStringLiteral("cxMultiEditorRowDns1"),
     {QStringLiteral("dns1")}},
    {TParamGridCategory::CatAPN, QStringLiteral("cxMultiEditorRowAPNaddr"),
     {QStringLiteral("APN地址")}},
    {TParamGridCategory::CatAPN, QStringLiteral("cxMultiEditorRowAPNuser"),
     {QStringLiteral("APN用户名")}},
    {TParamGridCategory::CatAPN, QStringLiteral("cxMultiEditorRowAPNcode"),
     {QStringLiteral("APN密码")}},
    {TParamGridCategory::CatCalibration, QStringLiteral("cxMultiEditorRowtemperatureCalibration"),
     {QStringLiteral("温度自校准  斜率"), QStringLiteral("偏移")}},
    {TParamGridCategory::CatCalibration, QStringLiteral("cxMultiEditorRowCalibrationV1"),
     {QStringLiteral("电压1自校准  斜率"), QStringLiteral("偏移")}},
    {TParamGridCategory::CatCalibration, QStringLiteral("cxMultiEditorRowCalibrationV2"),
     {QStringLiteral("电压2自校准  斜率"), QStringLiteral("偏移")}},
    {TParamGridCategory::CatCalibration, QStringLiteral("cxMultiEditorRowCalibrationA1"),
     {QStringLiteral("电流1自校准  斜率"), QStringLiteral("偏移")}},
    {TParamGridCategory::CatCalibration, QStringLiteral("cxMultiEditorRowCalibrationA2"),
     {QStringLiteral("电流2自校准  斜率"), QStringLiteral("偏移")}},
    {TParamGridCategory::CatMore, QStringLiteral("cxMultiEditorRowworkmodem"),
     {QStringLiteral("工作模式寄存器(1.MODBUS模式 2.固件升级)")}},
    };
}

}  // namespace

// ---- TParamGridCategory ----

TParamGridCategory::TParamGridCategory(TParamGridModel *model, Id id, const QString &objectName,
                                       const QString &caption, bool expanded)
    : QObject(model), m_model(model), m_id(id), m_caption(caption), m_designedCaption(caption),
      m_expanded(expanded) {
    // The model is the QObject parent, so it deletes the category. The caption is stored twice
    // because setCaption() changes only m_caption, leaving the designed one to compare with or
    // return to.
    setObjectName(objectName);
}

// Found by scanning the model's rows on each call, so the result is a snapshot in grid order,
// empty when no row points here.
QList<TParamGridRow *> TParamGridCategory::rows() const {
    QList<TParamGridRow *> out;
    for (TParamGridRow *row : m_model->rows())
        if (row->category() == this) out.append(row);
    return out;
}

// The new caption is stored before the signal goes out, so a slot that reads the category back
// sees it.
void TParamGridCategory::setCaption(const QString &caption) {
    if (m_caption == caption) return;
    m_caption = caption;
    Q_EMIT m_model->categoryChanged(this);
}

// Shares categoryChanged with caption and visibility; the signal doesn't say which of them
// changed.
void TParamGridCategory::setExpanded(bool expanded) {
    if (m_expanded == expanded) return;
    m_expanded = expanded;
    Q_EMIT m_model->categoryChanged(this);
}

// Changes the category's own flag only; its rows keep theirs.
void TParamGridCategory::setVisible(bool visible) {
    if (m_visible == visible) return;
    m_visible = visible;
    Q_EMIT m_model->categoryChanged(this);
}

// ---- TParamGridRow ----

TParamGridRow::TParamGridRow(TParamGridModel *model, TParamGridCategory *category, const QString &objectName,
                             const QStringList &captions)
    : QObject(model), m_model(model), m_category(category), m_captions(captions), m_designedCaptions(captions),
      m_cells(size_t(captions.size())) {
    // By now m_cells has one entry per caption, each without a value until setCellText() fills it.
    setObjectName(objectName);
}

// An editor number out of range gives a null string instead of an invalid list access.
QString TParamGridRow::caption(int editor) const {
    return hasEditor(editor) ? m_captions.at(editor) : QString();
}

QString TParamGridRow::designedCaption(int editor) const {
    return hasEditor(editor) ? m_designedCaptions.at(editor) : QString();
}

void TParamGridRow::setCaption(int editor, const QString &caption) {
    if (!hasEditor(editor) || m_captions.at(editor) == caption) return;
    m_captions[editor] = caption;
    Q_EMIT m_model->rowChanged(this);
}

// No value can mean two things: the cell is unset, or the row has no such editor.
std::optional<QString> TParamGridRow::cellValue(int editor) const {
    return hasEditor(editor) ? m_cells[size_t(editor)] : std::nullopt;
}

// Unset and empty cells look the same here; use cellValue() to tell them apart.
QString TParamGridRow::cellText(int editor) const {
    return cellValue(editor).value_or(QString());
}

// Unset cells give empty strings instead of being left out, so an index in the list is still the
// editor number. With only editor 1 set to "N", a four-editor row returns "", "N", "", "".
QStringList TParamGridRow::cellTexts() const {
    QStringList out;
    for (const auto &cell : m_cells) out.append(cell.value_or(QString()));
    return out;
}

// The result tells whether the editor exists, not whether the text changed.
bool TParamGridRow::setCellText(int editor, const QString &text) {
    if (!hasEditor(editor)) return false;
    auto &cell = m_cells[size_t(editor)];
    // The test for a value comes first, so writing an empty text to an unset cell counts as a
    // change: it is stored and signalled.
    if (cell && *cell == text) return true;
    cell = text;
    Q_EMIT m_model->cellChanged(this, editor, text);
    return true;
}

// Goes through setCellText(), so cellChanged comes before cellEdited. An edit that leaves the text
// as it was raises no cellChanged but still raises cellEdited.
bool TParamGridRow::editCell(int editor, const QString &text) {
    if (!setCellText(editor, text)) return false;
    Q_EMIT m_model->cellEdited(this, editor, text);
    return true;
}

// Returns the cell to unset, not to an empty text. The signal carries an empty string in both
// cases, so a slot that cares has to ask cellValue().
void TParamGridRow::clearCell(int editor) {
    if (!hasEditor(editor) || !m_cells[size_t(editor)]) return;
    m_cells[size_t(editor)].reset();
    Q_EMIT m_model->cellChanged(this, editor, QString());
}

void TParamGridRow::setVisible(bool visible) {
    if (m_visible == visible) return;
    m_visible = visible;
    Q_EMIT m_model->rowChanged(this);
}

// ---- TParamGridModel ----

TParamGridModel::TParamGridModel(QObject *parent) : QObject(parent) {
    setObjectName(QStringLiteral("cxVerticalGridParams"));
    // Categories must be in place before the rows are added below, because each row looks up its
    // category by id.
    addCategory(TParamGridCategory::CatMCU, QStringLiteral("cxVerticalGridPCatRowMCU"), QStringLiteral("MCU"), true);
    addCategory(TParamGridCategory::CatSocket, QStringLiteral("cxVerticalGridPCatRowSocket"),
                QStringLiteral("Socket"), true);
    addCategory(TParamGridCategory::CatWiFi, QStringLiteral("cxVerticalGridPCatRowWiFi"), QStringLiteral("WiFi"),
                true);
    addCategory(TParamGridCategory::CatWanLan, QStringLiteral("cxVerticalGridPCatRowWanLan"),
                QStringLiteral("WAN/LAN"), true);
    addCategory(TParamGridCategory::CatAPN, QStringLiteral("cxVerticalGridPCatRowAPN"), QStringLiteral("APN"), true);
    addCategory(TParamGridCategory::CatCalibration, QStringLiteral("cxVerticalGridPCatRowCalibration"),
                QStringLiteral("校准"), true);
    // The only category that starts collapsed.
    addCategory(TParamGridCategory::CatMore, QStringLiteral("cxVerticalGridPCatRowMore"), QStringLiteral("高级"),
                false);
    for (const DesignedRow &row : designedRows()) addRow(category(row.category), row.name, row.captions);
}

// Returns null for an id that was not added.
TParamGridCategory *TParamGridModel::category(TParamGridCategory::Id id) const {
    for (TParamGridCategory *cat : m_categories)
        if (cat->id() == id) return cat;
    return nullptr;
}

// Built anew on each call, so a list kept by a caller doesn't follow later changes.
QList<TParamGridRow *> TParamGridModel::existingRows() const {
    QList<TParamGridRow *> out;
    for (TParamGridRow *row : m_rows)
        if (row->exists()) out.append(row);
    return out;
}

// Compares the whole name, case included, and returns null when nothing matches, so callers must
// check.
TParamGridRow *TParamGridModel::row(const QString &objectName) const {
    for (TParamGridRow *row : m_rows)
        if (row->objectName() == objectName) return row;
    return nullptr;
}

// Rows, captions and visibility setters are left alone; only bindings and cell values go.
void TParamGridModel::clearValuesAndBindings() {
    for (TParamGridRow *row : m_rows) {
        // Dropped before the cells are cleared, so slots of cellChanged run after the row's old
        // binding was taken away.
        row->setBinding(nullptr);
        // clearCell() skips unset cells, so clearing an already empty grid emits no cellChanged.
        for (int e = 0; e < row->editorCount(); ++e) row->clearCell(e);
    }
}

// Emits no signal, as does addRow(); a view that connects after construction has to read the
// model's contents itself.
TParamGridCategory *TParamGridModel::addCategory(TParamGridCategory::Id id, const QString &objectName,
                                                 const QString &caption, bool expanded) {
    auto *cat = new TParamGridCategory(this, id, objectName, caption, expanded);
    m_categories.append(cat);
    return cat;
}

// The row is a child of the model, not of its category, and joins the category only through the
// pointer it is given.
void TParamGridModel::addRow(TParamGridCategory *category, const QString &objectName, const QStringList &captions) {
    m_rows.append(new TParamGridRow(this, category, objectName, captions));
}
