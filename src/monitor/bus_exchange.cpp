/*
 * Picks a row's closing time; an unanswered request closes with itself.
 */
#include "monitor/bus_exchange.h"

qint64 TBusExchange::lastByteUs() const {
    if (kind != Exchange) return answerEndUs;
    return answer.isEmpty() ? requestEndUs : answerEndUs;
}
