#pragma once
#include <QObject>

// The key filter of "TCPS端口": digits, Backspace, Enter, Ctrl+V and Ctrl+X
// pass; every other key that types a character (Ctrl+C among them) is
// discarded. Keys that type nothing (arrows, Delete) are left alone.
class TTcpPortKeyFilter : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
