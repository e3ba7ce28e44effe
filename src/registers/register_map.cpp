/*
 * Builds, for one product kind, the bindings that say which registers each grid row and device
 * block is read from and written to. build() drops the previous set, adjusts what the grid shows,
 * binds the rows, then adds the device blocks and one search template per address. The map owns
 * the bindings and rows hold plain pointers to them, so clear() detaches the rows before freeing
 * anything. The lookups at the end return nullptr for a key the current build did not create.
 */
#include "registers/register_map.h"

#include "base/process_state.h"
#include "link/modbus_frame.h"
#include "registers/param_grid.h"

#include <cstring>

namespace {

// Every grid row is read with function code 3 and written with 16.
struct RowRegisters {
    const char *name;
    quint16 start;
    quint16 len;
    TDtaType type;
};

// Start address, length in 16-bit registers and decoding type, keyed by the row's objectName. A
// length must stop short of the next parameter: cxMultiEditorRowtcpcIP takes 32 registers from
// 0x1055, so it ends at 0x1074, right before the port at 0x1075. A Tip value takes 2 registers,
// the four bytes of an IPv4 address.
const RowRegisters kRowRegisters[] = {
    {"cxMultiEditorRowDevname", 0x1088, 16, TDtaType::Tstring},
    {"cxMultiEditorRow485Param", 0xAE, 2, TDtaType::TRFC2217},
    {"cxMultiEditorRow485mode", 0xB0, 1, TDtaType::Tchoice},
    {"cxMultiEditorRowOutStick", 0xB6, 1, TDtaType::Tchoice},
    {"cxMultiEditorRowmodbusaddr", 0xB1, 1, TDtaType::Tdata},
    {"cxMultiEditorRowCloudRegister", 0x1043, 1, TDtaType::Tchoice},
    {"cxMultiEditorRowRegisterSend", 0x10CE, 1, TDtaType::Tchoice},
    {"cxMultiEditorRowRegisterUser", 0x10BA, 20, TDtaType::Tstring},
    {"cxMultiEditorRowtcpcIP", 0x1055, 32, TDtaType::Tstring},
    {"cxMultiEditorRowtcpcPort", 0x1075, 1, TDtaType::Tdata},
    {"cxMultiEditorRowusername", 0x1078, 8, TDtaType::Tstring},
    {"cxMultiEditorRowpassword", 0x1080, 8, TDtaType::Tstring},
    {"cxMultiEditorRowwifiSta", 0x1021, 1, TDtaType::Tchoice},
    {"cxMultiEditorRowwifissid", 0x1022, 16, TDtaType::Tstring},
    {"cxMultiEditorRowwifipwd", 0x1032, 16, TDtaType::Tstring},
    {"cxMultiEditorRowstassid", 0x109A, 16, TDtaType::Tstring},
    {"cxMultiEditorRowstapwd", 0x10AA, 16, TDtaType::Tstring},
    {"cxMultiEditorRowtcpMonitor", 0x1076, 1, TDtaType::TTCPPort},
    {"cxMultiEditorRowWanLan", 0x1042, 1, TDtaType::Tchoice},
    {"cxMultiEditorRowWanIPMode", 0x104A, 1, TDtaType::Tchoice},
    {"cxMultiEditorRowWanIP", 0x104B, 2, TDtaType::Tip},
    {"cxMultiEditorRowWanN", 0x104D, 2, TDtaType::Tip},
    {"cxMultiEditorRowWanG", 0x104F, 2, TDtaType::Tip},
    {"cxMultiEditorRowLanIP", 0x1044, 2, TDtaType::Tip},
    {"cxMultiEditorLannetmask", 0x1046, 2, TDtaType::Tip},
    {"cxMultiEditorRowDns1", 0x1051, 2, TDtaType::Tip},
    {"cxMultiEditorRowAPNaddr", 0x1000, 11, TDtaType::Tstring},
    {"cxMultiEditorRowAPNuser", 0x100B, 11, TDtaType::Tstring},
    {"cxMultiEditorRowAPNcode", 0x1016, 11, TDtaType::Tstring},
    {"cxMultiEditorRowtemperatureCalibration", 0xB7, 2, TDtaType::TCalibration},
    {"cxMultiEditorRowCalibrationV1", 0xC7, 2, TDtaType::TCalibration},
    {"cxMultiEditorRowCalibrationV2", 0xC9, 2, TDtaType::TCalibration},
    {"cxMultiEditorRowCalibrationA1", 0xD7, 2, TDtaType::TCalibration},
    {"cxMultiEditorRowCalibrationA2", 0xD9, 2, TDtaType::TCalibration},
    {"cxMultiEditorRowworkmodem", 0xB2, 1, TDtaType::Tchoice},
};

// Compares the text, not the pointers, so any equal string finds its entry; nullptr when the table
// has none.
const RowRegisters *rowRegisters(const char *name) {
    for (const RowRegisters &r : kRowRegisters)
        if (std::strcmp(r.name, name) == 0) return &r;
    return nullptr;
}

// Names the grid does not have are skipped silently.
void setRowsVisible(TParamGridModel &grid, std::initializer_list<const char *> names, bool visible) {
    for (const char *name : names)
        if (TParamGridRow *row = grid.row(QLatin1String(name))) row->setVisible(visible);
}

// The rows are hidden one by one as well, because TParamGridRow::exists() looks only at the row's
// own flag. With just the category hidden, its bound rows would still count as existing.
void hideCategory(TParamGridModel &grid, TParamGridCategory::Id id) {
    TParamGridCategory *cat = grid.category(id);
    if (!cat) return;
    cat->setVisible(false);
    for (TParamGridRow *row : cat->rows()) row->setVisible(false);
}

}  // namespace

TAnalogOptions TAnalogOptions::fromProcessState() {
    const TProcessState &s = processState();
    // The values are matched by position, current flags before voltage flags, so this order has to
    // follow the member order of TAnalogOptions.
    return {s.IsEletric1, s.IsEletric2, s.IsVoltage1, s.IsVoltage2};
}

int fullReadAnswerCount(int kind) {
    switch (kind) {
    case TProcessState::KindTR8LW: return kFullReadAnswersTR8LW;
    case TProcessState::KindTR8LC: return kFullReadAnswersTR8LC;
    case TProcessState::KindTR4LW: return kFullReadAnswersTR4LW;
    case TProcessState::KindTR4LC: return kFullReadAnswersTR4LC;
    default: return 0;
    }
}

// Each logic block spans four registers, the same step that blockId() divides by and the length
// build() gives these entries. Index 3 gives KeyLogicFirst + 12, which blockId() names logic4.
QList<quint16> TRegisterMap::logicKeys() {
    QList<quint16> keys;
    for (int i = 0; i < kLogicCount; ++i) keys.append(quint16(KeyLogicFirst + 4 * i));
    return keys;
}

TRegisterMap::~TRegisterMap() {
    clear();
}

void TRegisterMap::clear() {
    // The grid may outlive the map: leave none of its rows pointing at a freed binding.
    if (m_grid) {
        // A row that has meanwhile been bound to something else keeps that binding; only pointers
        // to this map's own objects are reset.
        for (const auto &bind : FBindQueue)
            if (bind->Row && bind->Row->binding() == bind.get()) bind->Row->setBinding(nullptr);
    }
    FBindQueue.clear();
    FDataDictionary.clear();
    FSearchQueue.clear();
    FLogicDictionary.clear();
    m_grid = nullptr;
    m_kind = 0;
    m_built = false;
}

// Categories are only hidden here, never shown again, so the grid is expected to arrive with its
// categories visible as designed. Of the single rows, just the calibration ones are switched both
// ways, following the options.
void TRegisterMap::applyGridVisibility(TParamGridModel &grid, int kind, const TAnalogOptions &options) {
    if (TProcessState::isNetworkKind(kind)) hideCategory(grid, TParamGridCategory::CatAPN);
    if (TProcessState::isCellularKind(kind)) {
        hideCategory(grid, TParamGridCategory::CatWiFi);
        hideCategory(grid, TParamGridCategory::CatWanLan);
        setRowsVisible(grid, {"cxMultiEditorRowtcpMonitor"}, false);
    }
    if (kind == TProcessState::KindTR8LW || kind == TProcessState::KindTR8LC)
        hideCategory(grid, TParamGridCategory::CatCalibration);
    if (TProcessState::isAnalogKind(kind)) {
        setRowsVisible(grid, {"cxMultiEditorRowtemperatureCalibration"}, true);
        setRowsVisible(grid, {"cxMultiEditorRowCalibrationV1"}, options.IsVoltage1);
        setRowsVisible(grid, {"cxMultiEditorRowCalibrationV2"}, options.IsVoltage2);
        setRowsVisible(grid, {"cxMultiEditorRowCalibrationA1"}, options.IsEletric1);
        setRowsVisible(grid, {"cxMultiEditorRowCalibrationA2"}, options.IsEletric2);
    }
}

void TRegisterMap::build(int kind, const TAnalogOptions &options, TParamGridModel &grid) {
    // Must come before m_grid and m_kind are set, since clear() resets both. The loop after it
    // also detaches rows whose binding did not come from this map.
    clear();
    for (TParamGridRow *row : grid.rows()) row->setBinding(nullptr);
    m_grid = &grid;
    m_kind = kind;

    applyGridVisibility(grid, kind, options);

    const bool network = TProcessState::isNetworkKind(kind);
    const bool cellular = TProcessState::isCellularKind(kind);
    const bool analog = TProcessState::isAnalogKind(kind);

    // Binds the same calibration rows that applyGridVisibility() shows for these options; keep the
    // two in step, as exists() needs a row to be both bound and visible.
    auto bindCalibrationRows = [&] {
        bindRow(grid, "cxMultiEditorRowtemperatureCalibration");
        if (options.IsVoltage1) bindRow(grid, "cxMultiEditorRowCalibrationV1");
        if (options.IsVoltage2) bindRow(grid, "cxMultiEditorRowCalibrationV2");
        if (options.IsEletric1) bindRow(grid, "cxMultiEditorRowCalibrationA1");
        if (options.IsEletric2) bindRow(grid, "cxMultiEditorRowCalibrationA2");
    };

    // Row bindings. The listening port is bound for every kind; only network
    // kinds show it.
    for (const char *name : {"cxMultiEditorRowCloudRegister", "cxMultiEditorRowtcpcIP", "cxMultiEditorRowtcpcPort",
                             "cxMultiEditorRowtcpMonitor"})
        bindRow(grid, name);
    if (network) {
        for (const char *name :
             {"cxMultiEditorRowusername", "cxMultiEditorRowpassword", "cxMultiEditorRowwifiSta",
              "cxMultiEditorRowwifissid", "cxMultiEditorRowwifipwd", "cxMultiEditorRowstassid",
              "cxMultiEditorRowstapwd", "cxMultiEditorRowWanLan", "cxMultiEditorRowWanIPMode",
              "cxMultiEditorRowWanIP", "cxMultiEditorRowWanN", "cxMultiEditorRowWanG", "cxMultiEditorRowLanIP",
              "cxMultiEditorLannetmask", "cxMultiEditorRowDns1"})
            bindRow(grid, name);
    }
    if (cellular) {
        for (const char *name : {"cxMultiEditorRowAPNaddr", "cxMultiEditorRowAPNuser", "cxMultiEditorRowAPNcode"})
            bindRow(grid, name);
    }
    if (network || cellular) {
        bindRow(grid, "cxMultiEditorRowRegisterSend");
        bindRow(grid, "cxMultiEditorRowRegisterUser");
    }
    if (analog) bindCalibrationRows();
    for (const char *name : {"cxMultiEditorRowDevname", "cxMultiEditorRow485Param", "cxMultiEditorRow485mode",
                             "cxMultiEditorRowOutStick", "cxMultiEditorRowmodbusaddr", "cxMultiEditorRowworkmodem"})
        bindRow(grid, name);

    // Device-data entries.
    if (analog || kind == TProcessState::KindTR8LW || kind == TProcessState::KindTR8LC) {
        // For these two blocks the length counts single bits, one per input or output, not
        // registers. Discrete inputs are read-only in Modbus, hence the write code 0 for them,
        // while coils are written one at a time.
        const auto points = quint16(TProcessState::ioCount(kind));
        addEntry(KeyInputs, FcReadDiscreteInputs, 0, TDtaType::TPanelDI, points, true);
        addEntry(KeyOutputs, FcReadCoils, FcWriteSingleCoil, TDtaType::TPanelDO, points, true);
    }
    if (analog) {
        addEntry(KeyTemperatures, FcReadHoldingRegisters, 0, TDtaType::TPanelAI, 8, true);
        // The block needs both current flags, whereas a calibration row needs only its own. With
        // IsEletric1 alone, row A1 is bound but no currents entry is created; voltages follow the
        // same pattern.
        if (options.IsEletric1 && options.IsEletric2)
            addEntry(KeyCurrents, FcReadHoldingRegisters, 0, TDtaType::TPanelAI, 8, true);
        if (options.IsVoltage1 && options.IsVoltage2)
            addEntry(KeyVoltages, FcReadHoldingRegisters, 0, TDtaType::TPanelAI, 8, true);
    }
    addEntry(KeyDeviceName, FcReadHoldingRegisters, 0, TDtaType::TLabel3, 16, false);
    addEntry(KeySoftwareVersion, FcReadHoldingRegisters, 0, TDtaType::TRversion, 1, false);
    addEntry(KeyHardwareVersion, FcReadHoldingRegisters, 0, TDtaType::TYversion, 1, false);
    addEntry(KeyClock, FcReadHoldingRegisters, FcWriteMultipleRegisters, TDtaType::Tbcd, 4, true);
    addEntry(KeyCommand, FcReadHoldingRegisters, FcWriteSingleRegister, TDtaType::TButtons, 1, false);
    for (quint16 key : logicKeys()) {
        addEntry(key, FcReadHoldingRegisters, FcWriteMultipleRegisters, TDtaType::Tlogic, 4, false);
        // Registers the key with no row yet. setLogicRow() accepts only keys entered here.
        FLogicDictionary.emplace(key, nullptr);
    }

    // Search templates: the device-name registers of every address.
    for (quint16 address = kSearchFirst; address <= kSearchLast; ++address) {
        auto bind = std::make_unique<TDataBind>();
        bind->DevId = quint8(address);
        bind->FunCodeR = FcReadHoldingRegisters;
        bind->StartAddr = KeyDeviceName;
        bind->Len = 16;
        bind->DataType = TDtaType::Tdata;
        FSearchQueue.emplace(address, std::move(bind));
    }
    m_built = true;
}

void TRegisterMap::bindRow(TParamGridModel &grid, const char *name) {
    const RowRegisters *regs = rowRegisters(name);
    TParamGridRow *row = grid.row(QLatin1String(name));
    // A name missing from the table or the grid stops a debug build; with asserts off, that row is
    // just left unbound.
    Q_ASSERT(regs && row);
    if (!regs || !row) return;
    auto bind = std::make_unique<TDataBind>();
    bind->FunCodeR = FcReadHoldingRegisters;
    bind->FunCodeW = FcWriteMultipleRegisters;
    bind->StartAddr = regs->start;
    bind->Len = regs->len;
    bind->DataType = regs->type;
    bind->Row = row;
    // The raw pointer is taken before the move. It stays valid because moving the unique_ptr
    // leaves the binding itself where it is on the heap.
    row->setBinding(bind.get());
    FBindQueue.push_back(std::move(bind));
}

void TRegisterMap::addEntry(quint16 key, quint8 funR, quint8 funW, TDtaType type, quint16 len, bool refresh) {
    auto bind = std::make_unique<TDataBind>();
    bind->FunCodeR = funR;
    bind->FunCodeW = funW;
    bind->StartAddr = key;
    bind->Len = len;
    bind->DataType = type;
    bind->IsRefresh = refresh;
    // Adding a key twice replaces the first binding and frees it, so a pointer obtained earlier
    // from dataBind() for that key would dangle.
    FDataDictionary.insert_or_assign(key, std::move(bind));
}

// The map keeps ownership: the pointer is good until the next clear() or build(), and callers must
// not delete it.
TDataBind *TRegisterMap::dataBind(quint16 key) const {
    const auto it = FDataDictionary.find(key);
    return it == FDataDictionary.end() ? nullptr : it->second.get();
}

TDataBind *TRegisterMap::searchTemplate(quint16 address) const {
    const auto it = FSearchQueue.find(address);
    return it == FSearchQueue.end() ? nullptr : it->second.get();
}

// nullptr means either an unknown key or a known one with no row set.
QObject *TRegisterMap::logicRow(quint16 key) const {
    const auto it = FLogicDictionary.find(key);
    return it == FLogicDictionary.end() ? nullptr : it->second.data();
}

// Returns false before build() and after clear(), when no logic keys are registered. Passing
// nullptr for a known key removes its row and still returns true.
bool TRegisterMap::setLogicRow(quint16 key, QObject *row) {
    const auto it = FLogicDictionary.find(key);
    if (it == FLogicDictionary.end()) return false;
    it->second = row;
    return true;
}
