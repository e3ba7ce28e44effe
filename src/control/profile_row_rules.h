#pragma once
#include <QString>
#include <QStringList>

class TDataBind;

// What a profile may write to a row, and when. A profile is a file: its
// values are outside input, checked against what the row's registers mean
// (an octet, a list entry, a port, a field's bytes), not only against what
// the encoder can put into a frame. Shared by every tool that writes
// profiles, so the window and the command line agree on every row.
namespace ProfileRowRules {

// What a row is to the controller it is written to.
enum class TRole {
    Ordinary,  // ticked when it differs, written in grid order
    Identity,  // names the controller on a network: two controllers with the
               // same value clash; starts unticked, written after the others
    Reach,     // the Modbus address or the RS-485 line the tool talks over:
               // starts unticked, written after everything else
};

TRole role(const QString &rowName);

// Why the row starts unticked; empty for an ordinary row.
QString untickedReason(const QString &rowName);

// The order rows are written in, lowest first: ordinary rows, identities,
// the line settings, the address. Once the line or the address is written
// the controller answers on another one, so nothing may follow them.
int writeRank(const QString &rowName);

// Why `values` cannot be written to the row `rowName` bound by `binding`;
// empty when every cell is within its row's range. The encoder's own
// refusals (a text that is no number) come out here too, in plainer words.
QString rangeRefusal(const QString &rowName, const TDataBind &binding, const QStringList &values);

}  // namespace ProfileRowRules
