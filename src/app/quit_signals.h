#pragma once
#include <QObject>

class QSocketNotifier;

// SIGINT and SIGTERM end the tool the way closing its window does, so the
// settings are still written (Ctrl+C in the terminal of `make run`, a session
// that ends). The signal handler only writes a byte to a pipe; the notifier
// reports it on the main thread.
class TQuitSignals : public QObject {
    Q_OBJECT
public:
    explicit TQuitSignals(QObject *parent = nullptr);
    ~TQuitSignals() override;

    bool isActive() const { return m_notifier != nullptr; }

Q_SIGNALS:
    void quitRequested(int signal);

private:
    void onReadable();

    QSocketNotifier *m_notifier = nullptr;
};
