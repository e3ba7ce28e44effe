#pragma once
#include <QString>

class TDevice;
class TDevices;
struct TUdpBinding;

// The search request: the search word itself, nothing added.
class TSearchOrder {
public:
    static QString EncodeToSend(const QString &AsSearchWord) { return AsSearchWord; }
};

// Turns a search answer into a device of a list.
class IParseSearch {
public:
    virtual ~IParseSearch() = default;
    virtual TDevice *AddNewDev(TDevices &ADevs, const QString &AsText, const TUdpBinding &ABinding) = 0;
};

// Answers are "IP,MAC,name,address": exactly four fields, or the datagram is not
// an answer (the tool's own broadcast heard back has one field).
class TMultiOrderParse : public IParseSearch {
public:
    explicit TMultiOrderParse(const QString &AsSearchWord) : FsSearchWord(AsSearchWord) {}
    TDevice *AddNewDev(TDevices &ADevs, const QString &AsText, const TUdpBinding &ABinding) override;
    QString sSearchWord() const { return FsSearchWord; }

private:
    QString FsSearchWord;
};
