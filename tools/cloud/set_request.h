#pragma once
#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include "cloud_data.h"

// A set request from a client (topic zeq/dev/<devId>/set/<account>): checked
// against the data and applied. The answer goes back to the account; a point
// that changed is pushed to every subscriber of the device.
struct TSetOutcome {
    bool answer = false;       // false: the topic is not a set request at all
    QString account;
    QString devId;
    QJsonObject reply;         // with "status" 0, or non-zero and "message"
    bool changed = false;
    QString slaveIndex, pointId, value;
};

enum TSetStatus {
    SetOk = 0,
    SetMalformed = 1,
    SetUnknownPoint = 2,
    SetReadOnly = 3,
    SetNotYourDevice = 4,
};

TSetOutcome ApplySetRequest(TCloudData &data, const QString &topic, const QByteArray &payload);
