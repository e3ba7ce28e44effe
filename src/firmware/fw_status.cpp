/*
 * Maps an upgrade status to its Chinese caption, which stays the same whatever language is active.
 */
#include "firmware/fw_status.h"

QString statusCaption(TeStatus s) {
    switch (s) {
    case TeStatus::sNoStart: return QStringLiteral("未开始");
    case TeStatus::sWait: return QStringLiteral("请耐心等待");
    case TeStatus::sCommErr: return QStringLiteral("串口打开失败");
    case TeStatus::sRetry: return QStringLiteral("请重新上电");
    case TeStatus::sSucceed: return QStringLiteral("升级成功");
    case TeStatus::sFail: return QStringLiteral("升级失败");
    }
    // Only a value outside the enumerators gets here, and its caption is empty.
    return {};
}
