#pragma once
#include <QString>

// The cloud window's log lines and its messages to the operator.
namespace CloudText {
// Push library steps and handlers.
QString InitOk();
QString ConnectStarted();
QString SubscribeStarted(int msgId);
QString SubscribeFailed();
QString UnSubscribeStarted(int msgId);
QString UnSubscribeFailed();
QString ConnAck(int returnCode, const QString &description);
QString SubscribeAck(int msgId, const QString &function, const QString &idOrUser, const QString &results);
QString UnSubscribeAck(int msgId, const QString &function, const QString &idOrUser);
QString PubAck(int msgId);
QString OperationResponse(int msgId, const QString &devId, const QString &json);
QString DevStatusPush(int msgId, const QString &devId, const QString &json);
QString DataPointPush(int msgId, const QString &devId, const QString &json);
QString DataPointParsed(const QString &slaveIndex, const QString &pointId, const QString &value);

// Messages in the active language.
QString SignInRefused();
QString RequestFailed(const QString &host, const QString &reason);
QString DuplicateRow(const QString &nameOrKey);
QString ConfirmChange();
QString ConfirmTitle();
QString EditTitle();
QString EditPrompt();
// A change of a data point the push library did not send.
QString SetNotSent(const QString &rowName);
// A subscription the library keeps until it is connected.
QString SubscribeWaits();
// Pushes that came faster than the window repaints: merged, or dropped once
// the handoff from the library was full.
QString PushesMerged(int count);
QString PushesDropped(int count);
// The operator's Cancel.
QString CancelCaption();
QString Cancelled();
// A RestBase setting that is no https address: nothing is signed in to.
QString RestBaseRefused(const QString &value);
}  // namespace CloudText
