#pragma once
#include <QByteArray>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>

#include "base/log_model.h"

// How the text of a line was rendered.
enum THexAscType : quint8 { haHex, haAsc, haUnknow };
// The first four are data lines; the stream switch acts on them only.
enum TeLineType : quint8 { ltTx, ltRxOk, ltRxErr, ltRxOther, ltHint, ltWarn, ltOk, ltCustom };
enum TeHeadType : quint8 { htNull, htLineType, htHexAscType, htWhois, htDate, htTime };
// A set of TeHeadType stored as one byte: member n is bit n.
using TsetHeadType = quint8;
constexpr TsetHeadType headSet(std::initializer_list<TeHeadType> members) {
    TsetHeadType s = 0;
    for (TeHeadType m : members) s = TsetHeadType(s | (1u << m));
    return s;
}
constexpr bool headHas(TsetHeadType set, TeHeadType m) { return (set >> m) & 1u; }

inline bool isDataLine(TeLineType t) { return t <= ltRxOther; }

// The process-wide stream switch: when off, data lines (frames) are not shown by
// any console; hints, warnings and success lines always are.
bool streamSwitch();
void setStreamSwitch(bool on);

// Writes coloured, sized lines (each optionally preceded by a head line) into a
// log model. Several consoles may share one model.
class TRichEditCtrl : public QObject {
    Q_OBJECT
public:
    TRichEditCtrl(TLogModel *view, const QString &whois, QObject *parent = nullptr);

    TsetHeadType HeadFilter = headSet({htLineType, htWhois, htTime});  // 42
    int HeadFontSize = 8;
    int MsgFontSize = 24;
    QString Whois;
    THexAscType DataHexAscType = haHex;

    TLogModel *view() const { return FEdt; }

    // The one operation that writes; every other one ends here.
    void AddLine(const QString &asMsg, TeLineType aLineType, const QString &asWhois, THexAscType aHat,
                 const QString &asMd = QString());

    void AddTx(const QString &s, THexAscType aHat = haHex, const QString &asMd = QString());
    void AddRxOk(const QString &s, THexAscType aHat = haHex, const QString &asMd = QString());
    void AddRxErr(const QString &s, THexAscType aHat = haHex, const QString &asMd = QString());
    void AddRxOther(const QString &s, THexAscType aHat = haHex, const QString &asMd = QString());

    void AddHint(const QString &s, const QString &aTmpWhois = QString(), const QString &asMd = QString());
    void AddWarn(const QString &s, const QString &aTmpWhois = QString(), const QString &asMd = QString());
    void AddOk(const QString &s, const QString &aTmpWhois = QString(), const QString &asMd = QString());

    // Logs frame bytes as a data line of `type` in this console's DataHexAscType:
    // hex, characters, or (haUnknow) both as two lines.
    void AddData(const QByteArray &bytes, TeLineType type, const QString &whois);

    bool Save2File(const QString &asFileName, bool abPlainText = true);

    // A view holding more lines than this is emptied by the next append.
    static constexpr int MaxViewLines = 16777215;
    // Tests only: a smaller limit, since filling a view to 2^24 lines takes too long.
    static void setClearThreshold(int lines);
    // Nor more text than this: lines of a peer flooding the link are long, and
    // the count of lines alone would let them take gigabytes.
    static constexpr qint64 MaxViewTextBytes = qint64(64) << 20;
    static void setClearThresholdBytes(qint64 bytes);

private:
    QPointer<TLogModel> FEdt;  // not owned; an append after the view is gone is lost
    QMutex FLock;
};
