#pragma once
#include <QString>
#include <memory>
#include <vector>

// One data point of a slave as the cloud describes it.
struct TDataPoint {
    qint32 PointId = 0;
    QString PointName;
    quint8 PointType = 0;
    QString PointUnit;
    quint8 WriteRead = 0;
};

// A slave of a cloud device; owns its points.
class TSlave {
public:
    TSlave(QString index, QString name) : SlaveIndex(std::move(index)), SlaveName(std::move(name)) {}
    QString SlaveIndex;
    QString SlaveName;
    std::vector<std::unique_ptr<TDataPoint>> FPointList;

    TDataPoint *AddPoint(const QString &APointName, const QString &AUnit, qint32 APointId, quint8 AType,
                         quint8 AWriteRead);
};

// A device of the account; owns its slaves.
class TCloudDev {
public:
    TCloudDev(QString id, QString name, quint8 status)
        : DevId(std::move(id)), DevName(std::move(name)), onlinestatus(status) {}
    QString DevId;
    QString DevName;
    quint8 onlinestatus = 0;
    std::vector<std::unique_ptr<TSlave>> FSlaveList;

    TSlave *AddSlave(const QString &ASlaveIndex, const QString &ASlaveName);
};

// Every device read since the window was shown, pages appended in the order
// read, so one id may be there more than once.
class TCloudDevList {
public:
    TCloudDev *Add(const QString &id, const QString &name, quint8 status);
    // The last entry with this id, or none.
    TCloudDev *FindDev(const QString &id) const;
    int Count() const { return int(m_items.size()); }
    TCloudDev *Items(int i) const { return m_items.at(size_t(i)).get(); }

private:
    std::vector<std::unique_ptr<TCloudDev>> m_items;
};
