#pragma once
#include "registers/data_bind.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <map>
#include <memory>
#include <vector>

class TParamGridModel;

// Which analog inputs are fitted (current inputs 1 and 2, voltage inputs 1 and 2).
struct TAnalogOptions {
    bool IsEletric1 = false;
    bool IsEletric2 = false;
    bool IsVoltage1 = true;
    bool IsVoltage2 = true;

    // The options held in processState().
    static TAnalogOptions fromProcessState();
};

// Number of answers a full read is expected to bring, per product kind; the read
// progress is measured against it. These are the controller family's fixed
// figures, not a count of the table: the decoder must not rely on them matching
// the number of requests queued. 0 for a kind outside 11..14.
inline constexpr int kFullReadAnswersTR8LW = 42;
inline constexpr int kFullReadAnswersTR8LC = 30;
inline constexpr int kFullReadAnswersTR4LW = 48;
inline constexpr int kFullReadAnswersTR4LC = 33;
int fullReadAnswerCount(int kind);

// The controller's register map for one product kind: the bindings of the
// parameter grid's rows, the device-data dictionary, the search templates and
// the keys of the logic commands. Built once, when the product kind is known.
class TRegisterMap {
public:
    // Start addresses that other pieces look entries up by.
    enum Key : quint16 {
        KeyOutputs = 0,
        KeyInputs = 32,
        KeyTemperatures = 80,
        KeyVoltages = 88,
        KeyCurrents = 96,
        KeyClock = 106,
        KeyLogicFirst = 142,  // logic command i (0..7) at 142 + 4 i
        KeyCommand = 179,
        KeySoftwareVersion = 180,
        KeyHardwareVersion = 181,
        KeyDeviceName = 4232,
    };
    static constexpr int kLogicCount = 8;
    static constexpr quint16 kSearchFirst = 1;
    static constexpr quint16 kSearchLast = 253;

    // The keys of the eight logic commands, 142 to 170.
    static QList<quint16> logicKeys();

    using TBindDictionary = std::map<quint16, std::unique_ptr<TDataBind>>;

    TRegisterMap() = default;
    ~TRegisterMap();
    TRegisterMap(const TRegisterMap &) = delete;
    TRegisterMap &operator=(const TRegisterMap &) = delete;

    // Sets the grid's visibility for the kind, then builds the tables and binds
    // the grid's rows. A kind outside 11..14 changes no visibility and binds only
    // the rows and entries every kind has. Building again replaces everything.
    void build(int kind, const TAnalogOptions &options, TParamGridModel &grid);
    // The visibility part of build() alone.
    static void applyGridVisibility(TParamGridModel &grid, int kind, const TAnalogOptions &options);

    bool isBuilt() const { return m_built; }
    int productKind() const { return m_kind; }

    // Dictionary look-ups: nullptr for a key that is not in the table (a
    // missing key is an error the caller reports or skips).
    TDataBind *dataBind(quint16 key) const;
    TDataBind *searchTemplate(quint16 address) const;

    // The logic-command row registered for a key (the control layer fills
    // them); nullptr for a key that is not a logic key, or with no live row.
    QObject *logicRow(quint16 key) const;
    // False, and nothing kept, for a key that is not a logic key.
    bool setLogicRow(quint16 key, QObject *row);

    // Owns the grid rows' bindings, in the order they were made.
    std::vector<std::unique_ptr<TDataBind>> FBindQueue;
    // Everything that is not a grid row, by start address.
    TBindDictionary FDataDictionary;
    // A device-name read template for each address 1..253.
    TBindDictionary FSearchQueue;
    // Logic-command rows by key (142 + 4 i); rows are not owned here.
    std::map<quint16, QPointer<QObject>> FLogicDictionary;

private:
    void clear();
    void bindRow(TParamGridModel &grid, const char *name);
    void addEntry(quint16 key, quint8 funR, quint8 funW, TDtaType type, quint16 len, bool refresh);

    QPointer<TParamGridModel> m_grid;
    int m_kind = 0;
    bool m_built = false;
};
