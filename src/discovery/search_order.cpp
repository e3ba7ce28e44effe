/*
 * Splits an answer with quoting on, so a quoted name may contain commas, and leaves field checks
 * to AddEx.
 */
#include "discovery/search_order.h"

#include "discovery/device.h"
#include "discovery/search_fields.h"

TDevice *TMultiOrderParse::AddNewDev(TDevices &ADevs, const QString &AsText, const TUdpBinding &ABinding) {
    const QStringList f = SplitDelimitedFields(AsText, QChar(u','), true);
    if (f.size() != 4) return nullptr;
    return ADevs.AddEx(f[0], f[1], f[2], f[3], ABinding);
}
