/*
 * Appends points, slaves and devices to the lists that own them and returns plain pointers, which
 * stay valid as the lists grow because each record is allocated on its own.
 */
#include "cloud/cloud_records.h"

TDataPoint *TSlave::AddPoint(const QString &APointName, const QString &AUnit, qint32 APointId, quint8 AType,
                             quint8 AWriteRead) {
    auto p = std::make_unique<TDataPoint>();
    p->PointId = APointId;
    p->PointName = APointName;
    p->PointType = AType;
    p->PointUnit = AUnit;
    p->WriteRead = AWriteRead;
    FPointList.push_back(std::move(p));
    return FPointList.back().get();
}

TSlave *TCloudDev::AddSlave(const QString &ASlaveIndex, const QString &ASlaveName) {
    FSlaveList.push_back(std::make_unique<TSlave>(ASlaveIndex, ASlaveName));
    return FSlaveList.back().get();
}

TCloudDev *TCloudDevList::Add(const QString &id, const QString &name, quint8 status) {
    m_items.push_back(std::make_unique<TCloudDev>(id, name, status));
    return m_items.back().get();
}

TCloudDev *TCloudDevList::FindDev(const QString &id) const {
    // Searched from the end: when a page is read again, new slaves go to the newest entry for that
    // device.
    for (auto it = m_items.rbegin(); it != m_items.rend(); ++it)
        if ((*it)->DevId == id) return it->get();
    return nullptr;
}
