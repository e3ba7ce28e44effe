/*
 * Passes received text to the answer parser and emits OnNewDev when a device was added to the
 * list.
 */
#include "discovery/trx.h"

TTrx::TTrx(QObject *AOwner)
    : QObject(AOwner),
      FDevices(std::make_unique<TDevices>()),
      FIParseSearch(std::make_unique<TMultiOrderParse>(QStringLiteral("NET-IO"))) {}

TTrx::~TTrx() = default;

void TTrx::RegisterOnNewDev(const QObject *context, TNewDevEvent handler) {
    // Dropping the old connection first prevents double calls; an empty `handler` therefore just
    // ends the registration.
    disconnect(FNewDevConnection);
    FNewDevConnection = {};
    if (handler) FNewDevConnection = connect(this, &TTrx::OnNewDev, context ? context : this, std::move(handler));
}

void TTrx::PerformParseSearch(const QString &AsRcv, const TUdpBinding &ABinding) {
    if (TDevice *dev = FIParseSearch->AddNewDev(*FDevices, AsRcv, ABinding)) Q_EMIT OnNewDev(dev);
}
