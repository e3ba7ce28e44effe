#pragma once
#include <QObject>

class TDeviceRoad;
class TLogicPanelModel;

// Ties the logic-command rows to the send queue and the decoder: a row's
// "Set" or erase is queued, and a command read from the controller fills the
// row registered under its first register.
class TLogicWiring : public QObject {
    Q_OBJECT
public:
    TLogicWiring(TDeviceRoad &road, TLogicPanelModel &panel, QObject *parent = nullptr);

private:
    TDeviceRoad &FRoad;
};
