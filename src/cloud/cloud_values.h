#pragma once
#include <QList>
#include <QString>
#include <optional>

// How a value text sets an on/off row, for each source of values.
namespace CloudValue {
// Last values: every text other than "0" is on.
bool LastValueOn(const QString &text);
// Pushes: a number is on when not 0, true/false in any letter case; any other
// text leaves the row as it is (none).
std::optional<bool> PushValueOn(const QString &text);

// One element of a data-point push. A field counts as found only while the
// ones before it were; a missing one is the empty text.
struct TPushPoint {
    QString slaveIndex;
    QString pointId;
    QString value;
    bool complete = false;  // all three found
};
// The elements of a push's "dataPoints" array; none when the text is not an
// object with such an array.
std::optional<QList<TPushPoint>> ReadPush(const QString &json);

// The panel's key of a point.
QString RowKey(const QString &devId, const QString &slaveIndex, const QString &pointId);
}  // namespace CloudValue
