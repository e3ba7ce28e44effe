/*
 * Builds the cloud window's texts in two ways. Push service lines are Chinese literals fixed in
 * the code, while messages to the operator are fetched by key through resStr and then filled in.
 * Nothing is stored or logged here: a call only returns a new text, and the caller decides where
 * it goes. Event texts carry "\r\n" between their fields, the mark on which the window's log
 * starts a new line.
 */
#include "cloud/cloud_texts.h"

#include "base/resource_strings.h"

namespace CloudText {
QString InitOk() { return QStringLiteral("初始化成功"); }
QString ConnectStarted() { return QStringLiteral("连接已发起"); }
QString SubscribeStarted(int msgId) {
    return QStringLiteral("ZEQ_SubscribeDevParsed 订阅已发起 MsgId:%1").arg(msgId);
}
QString SubscribeFailed() { return QStringLiteral("ZEQ_SubscribeDevParsed 订阅发起失败"); }
QString UnSubscribeStarted(int msgId) {
    return QStringLiteral("ZEQ_UnSubscribeDevParsed 取消订阅已发起 MsgId:%1").arg(msgId);
}
QString UnSubscribeFailed() { return QStringLiteral("ZEQ_UnSubscribeDevParsed 取消订阅发起失败"); }

// Texts from the library are put in with one multi-argument arg(), so a '%'
// inside them is never taken for a place marker.
QString ConnAck(int returnCode, const QString &description) {
    // Zero alone counts as connected. Code 0 ends with 连接成功, while 5 or -1 ends with 连接失败,
    // whatever the description says.
    return QStringLiteral("【连接事件】\r\n ReturnCode:%1 ;%2\r\n%3")
        .arg(QString::number(returnCode), description,
             returnCode == 0 ? QStringLiteral("连接成功") : QStringLiteral("连接失败"));
}
QString SubscribeAck(int msgId, const QString &function, const QString &idOrUser, const QString &results) {
    // The results arrive as one finished text and close the message unchanged, however many they
    // are.
    return QStringLiteral("【订阅事件】\r\nMessageID:%1\r\n函数名称:%2\r\n设备ID(或用户名):%3\r\n结果分别是:%4")
        .arg(QString::number(msgId), function, idOrUser, results);
}
QString UnSubscribeAck(int msgId, const QString &function, const QString &idOrUser) {
    return QStringLiteral("【取消订阅事件】\r\nMessageID:%1\r\n函数名称:%2\r\n设备ID(或用户名):%3")
        .arg(QString::number(msgId), function, idOrUser);
}
QString PubAck(int msgId) { return QStringLiteral("【推送事件】\r\nMessageID: ") + QString::number(msgId); }
QString OperationResponse(int msgId, const QString &devId, const QString &json) {
    return QStringLiteral("【 设备数据点操作应答推送事件】\r\nMessageID:%1\r\n设备ID:%2\r\nJSON数据:%3")
        .arg(QString::number(msgId), devId, json);
}
QString DevStatusPush(int msgId, const QString &devId, const QString &json) {
    return QStringLiteral("【设备上下线推送事件】\r\nMessageID:%1\r\n设备ID:%2\r\nJSON数据:%3")
        .arg(QString::number(msgId), devId, json);
}
QString DataPointPush(int msgId, const QString &devId, const QString &json) {
    return QStringLiteral("【设备数据点推送事件】\r\nMessageID:%1\r\n设备ID:%2\r\nJSON数据:%3")
        .arg(QString::number(msgId), devId, json);
}
QString DataPointParsed(const QString &slaveIndex, const QString &pointId, const QString &value) {
    // Stays on one line unless an argument brings its own break. With slave "1", point "%3" and
    // value "5" it ends in "数据点:%3,值:5"; chained arg() calls would have put the 5 in both places.
    return QStringLiteral("【设备数据点推送事件:数据解析】从机序号:%1, 数据点:%2,值:%3").arg(slaveIndex, pointId, value);
}

// The key is looked up inside the call, not once at start, so a text returned earlier keeps its
// wording if the language changes afterwards.
QString SignInRefused() { return resStr(QStringLiteral("resCloudSignInRefused")); }
QString RequestFailed(const QString &host, const QString &reason) {
    // Markers are matched by number, so a translation may put %2 (the reason) before %1 (the
    // host), but it needs both for neither to be lost.
    return resStr(QStringLiteral("resCloudRequestFailed")).arg(host, reason);
}
QString DuplicateRow(const QString &nameOrKey) { return resStr(QStringLiteral("resCloudDuplicateRow")).arg(nameOrKey); }
QString ConfirmChange() { return resStr(QStringLiteral("resCloudConfirmChange")); }
QString ConfirmTitle() { return resStr(QStringLiteral("resCloudConfirmTitle")); }
QString EditTitle() { return resStr(QStringLiteral("resCloudEditTitle")); }
QString EditPrompt() { return resStr(QStringLiteral("resCloudEditPrompt")); }
QString SetNotSent(const QString &rowName) { return resStr(QStringLiteral("resCloudSetNotSent")).arg(rowName); }
QString SubscribeWaits() { return resStr(QStringLiteral("resCloudSubscribeWaits")); }
// One resource serves every count, so its wording has to fit 1 as well as 250.
QString PushesMerged(int count) { return resStr(QStringLiteral("resCloudPushesMerged")).arg(count); }
QString PushesDropped(int count) { return resStr(QStringLiteral("resCloudPushesDropped")).arg(count); }
QString CancelCaption() { return resStr(QStringLiteral("resCloudCancel")); }
QString Cancelled() { return resStr(QStringLiteral("resCloudCancelled")); }
QString RestBaseRefused(const QString &value) { return resStr(QStringLiteral("resCloudRestBaseRefused")).arg(value); }

}  // namespace CloudText
