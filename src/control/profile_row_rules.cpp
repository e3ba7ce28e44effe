#include "control/profile_row_rules.h"

#include <QList>

#include "base/ipv4_text.h"
#include "base/resource_strings.h"
#include "control/number_text.h"
#include "registers/data_bind.h"
#include "registers/param_grid.h"

namespace ProfileRowRules {

namespace {

struct TNamedRole {
    const char *name;
    TRole role;
    int rank;
};

// Rows not listed are ordinary. A device name, a static WAN address (and the
// mode that makes it static), the LAN address, the AP's SSID, the listening
// port and the custom registration packet each tell one controller from
// another to the network or to the server it reports to.
const TNamedRole kRoles[] = {
    {"cxMultiEditorRowDevname", TRole::Identity, 1},
    {"cxMultiEditorRowRegisterUser", TRole::Identity, 1},
    {"cxMultiEditorRowwifissid", TRole::Identity, 1},
    {"cxMultiEditorRowtcpMonitor", TRole::Identity, 1},
    {"cxMultiEditorRowWanIPMode", TRole::Identity, 1},
    {"cxMultiEditorRowWanIP", TRole::Identity, 1},
    {"cxMultiEditorRowLanIP", TRole::Identity, 1},
    // Mode 2 hands the controller to its boot loader, off the Modbus line.
    {"cxMultiEditorRowworkmodem", TRole::Reach, 2},
    {"cxMultiEditorRow485Param", TRole::Reach, 3},
    {"cxMultiEditorRowmodbusaddr", TRole::Reach, 4},
};

const TNamedRole *namedRole(const QString &rowName) {
    for (const TNamedRole &r : kRoles)
        if (rowName == QLatin1String(r.name)) return &r;
    return nullptr;
}

struct TNumberRange {
    qint64 min;
    qint64 max;
};

// The whole-number range of a one-cell numeric row.
TNumberRange numberRange(const QString &rowName, TDtaType type) {
    if (rowName == QLatin1String("cxMultiEditorRowmodbusaddr")) return {1, 253};
    if (type == TDtaType::TTCPPort || rowName == QLatin1String("cxMultiEditorRowtcpcPort")) return {1, 65535};
    return {0, 65535};
}

// The numbers a choice row's caption offers.
QList<qint64> choiceList(const QString &rowName) {
    struct TChoices {
        const char *name;
        int count;
    };
    static const TChoices kChoices[] = {
        {"cxMultiEditorRow485mode", 2},       {"cxMultiEditorRowOutStick", 3},
        {"cxMultiEditorRowCloudRegister", 4}, {"cxMultiEditorRowRegisterSend", 3},
        {"cxMultiEditorRowwifiSta", 2},       {"cxMultiEditorRowWanLan", 2},
        {"cxMultiEditorRowWanIPMode", 2},     {"cxMultiEditorRowworkmodem", 2},
    };
    for (const TChoices &c : kChoices)
        if (rowName == QLatin1String(c.name)) {
            QList<qint64> list;
            for (int i = 1; i <= c.count; ++i) list.append(i);
            return list;
        }
    return {};
}

QString listText(const QStringList &items) { return items.join(QStringLiteral(", ")); }

QString numberListText(const QList<qint64> &numbers) {
    QStringList items;
    for (qint64 n : numbers) items.append(QString::number(n));
    return listText(items);
}

QString outsideRange(const QString &text, TNumberRange range) {
    const auto value = parseWholeNumber(text);
    if (value && *value >= range.min && *value <= range.max) return {};
    return resStr(QStringLiteral("resProfileRangeNumber")).arg(range.min).arg(range.max);
}

QString outsideList(const QString &text, const QList<qint64> &list) {
    const auto value = parseWholeNumber(text);
    if (value && list.contains(*value)) return {};
    return resStr(QStringLiteral("resProfileRangeChoice")).arg(numberListText(list));
}

// A reason about one cell of a row of several names the cell.
QString ofCell(const TDataBind &binding, int cell, const QString &reason) {
    if (reason.isEmpty() || !binding.Row || binding.Row->editorCount() < 2) return reason;
    return binding.Row->caption(cell).trimmed() + QStringLiteral(": ") + reason;
}

QString serialLineRefusal(const TDataBind &binding, const QStringList &v) {
    // The baud rate fills 24 bits; below 300 no serial driver of ours opens.
    if (QString r = outsideRange(v[0], {300, 0xFFFFFF}); !r.isEmpty()) return ofCell(binding, 0, r);
    // The controller's line runs at one of the usual rates only: any other
    // figure (a typo for one) would leave it unreachable on its own line.
    static const QList<qint64> bauds{300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 38400, 43000, 56000, 57600, 115200, 230400};
    if (QString r = outsideList(v[0], bauds); !r.isEmpty()) return ofCell(binding, 0, r);
    const QStringList parities{QStringLiteral("NONE"), QStringLiteral("ODD"), QStringLiteral("EVEN"),
                               QStringLiteral("MARK"), QStringLiteral("SPACE")};
    if (!parities.contains(v[1]))
        return ofCell(binding, 1, resStr(QStringLiteral("resProfileRangeChoice")).arg(listText(parities)));
    if (QString r = outsideList(v[2], {7, 8}); !r.isEmpty()) return ofCell(binding, 2, r);
    if (QString r = outsideList(v[3], {1, 2}); !r.isEmpty()) return ofCell(binding, 3, r);
    return {};
}

int cellCount(TDtaType type) {
    switch (type) {
    case TDtaType::TRFC2217: return 4;
    case TDtaType::TCalibration: return 2;
    default: return 1;
    }
}

}  // namespace

TRole role(const QString &rowName) {
    const TNamedRole *r = namedRole(rowName);
    return r ? r->role : TRole::Ordinary;
}

QString untickedReason(const QString &rowName) {
    switch (role(rowName)) {
    case TRole::Identity: return resStr(QStringLiteral("resProfileIdentity"));
    case TRole::Reach: return resStr(QStringLiteral("resProfileGuarded"));
    default: return {};
    }
}

int writeRank(const QString &rowName) {
    const TNamedRole *r = namedRole(rowName);
    return r ? r->rank : 0;
}

QString rangeRefusal(const QString &rowName, const TDataBind &binding, const QStringList &values) {
    const int cells = cellCount(binding.DataType);
    if (values.size() != cells)
        return resStr(QStringLiteral("resProfileRangeCells")).arg(values.size()).arg(cells);
    switch (binding.DataType) {
    case TDtaType::Tstring: {
        // Refused, not cut: a name shortened behind the operator's back is
        // another name.
        const qsizetype bytes = values[0].toUtf8().size();
        const int room = 2 * binding.Len;
        if (bytes <= room) return {};
        return resStr(QStringLiteral("resProfileRangeText")).arg(bytes).arg(room);
    }
    case TDtaType::Tdata:
    case TDtaType::TTCPPort: return outsideRange(values[0], numberRange(rowName, binding.DataType));
    case TDtaType::Tchoice: {
        const QList<qint64> list = choiceList(rowName);
        // A choice row without a known list: the register's low byte.
        return list.isEmpty() ? outsideRange(values[0], {0, 255}) : outsideList(values[0], list);
    }
    case TDtaType::Tip:
        return readIpv4Text(values[0]).exact ? QString() : resStr(QStringLiteral("resProfileRangeIp"));
    case TDtaType::TRFC2217: return serialLineRefusal(binding, values);
    case TDtaType::TCalibration:
        for (int cell = 0; cell < 2; ++cell)
            if (QString r = outsideRange(values[cell], {0, 65535}); !r.isEmpty()) return ofCell(binding, cell, r);
        return {};
    default: return resStr(QStringLiteral("resProfileRangeNotWritable"));
    }
}

}  // namespace ProfileRowRules
