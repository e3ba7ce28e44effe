#pragma once
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class TCommCtrl;
class TDeviceRoad;
class TIoPanelState;
class TParamGridModel;

// Which controller the grid's values and the IO header were read from. The
// grid holds one controller's values at a time: when the port, the device's
// IP or the address changes, what it shows is another controller's, so it is
// cleared, and so is the IO header. Saving a profile or comparing one needs a
// read of the controller now connected that ran to its end.
class TGridOrigin : public QObject {
    Q_OBJECT
public:
    enum class TState {
        NotRead,  // nothing of the current controller is shown
        Reading,  // its read is under way
        Read,     // its read ran to the end; rows without an answer stay empty
    };

    TGridOrigin(TDeviceRoad &road, TParamGridModel &grid, TIoPanelState &io, QObject *parent = nullptr);

    TState state() const { return m_state; }
    // The controller requests go to now, as a key that tells two apart: the
    // port (or the device's IP) and the address.
    QString currentKey() const;
    // The same for the operator: "/dev/ttyUSB0, address 7".
    QString currentText() const;
    // Both for the controller requests over `road` go to now.
    static QString keyOf(const TDeviceRoad &road);
    static QString textOf(const TDeviceRoad &road);
    // Calls `changed` whenever the port, the IP, the address or the mode may
    // have changed (so may the key).
    static void watch(const TDeviceRoad &road, QObject *context, const std::function<void()> &changed);
    // The captions of the rows the last read left empty (no answer).
    QStringList unreadRows() const;

    // Looks at the port, IP and address now; when they changed, the grid and
    // the header are cleared. Runs on every change the window signals; tests
    // and the window may call it too.
    void check();

Q_SIGNALS:
    void stateChanged(TState state);

private:
    void readStarted(bool visible);
    void setState(TState state);
    void forget();

    TDeviceRoad &m_road;
    TParamGridModel &m_grid;
    TIoPanelState &m_io;
    // The controller the grid's values belong to.
    QString m_key;
    TState m_state = TState::NotRead;
};
