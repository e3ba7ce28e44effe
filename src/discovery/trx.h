#pragma once
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

#include "discovery/device.h"
#include "discovery/search_order.h"

struct TUdpBinding;

using TNewDevEvent = std::function<void(TDevice *ADev)>;

// The transport-independent part of a transceiver: the found devices and the
// answer parser. Each answer that becomes a device is reported once through
// OnNewDev.
class TTrx : public QObject {
    Q_OBJECT
public:
    explicit TTrx(QObject *AOwner = nullptr);
    ~TTrx() override;

    TDevices &Devices() { return *FDevices; }

    // One registered handler, called through OnNewDev; a later registration
    // replaces the earlier one. `context` ends the registration when destroyed.
    void RegisterOnNewDev(const QObject *context, TNewDevEvent handler);

    void PerformParseSearch(const QString &AsRcv, const TUdpBinding &ABinding);

Q_SIGNALS:
    void OnNewDev(TDevice *ADev);

private:
    std::unique_ptr<TDevices> FDevices;
    std::unique_ptr<IParseSearch> FIParseSearch;
    QMetaObject::Connection FNewDevConnection;
};
