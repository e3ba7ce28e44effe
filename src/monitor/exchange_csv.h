#pragma once
#include <QByteArray>
#include <QList>

class TExchangeModel;

// The rows of the table as CSV for a spreadsheet: UTF-8 with a byte-order
// mark, a head line of the column titles, times in ISO form with their zone
// (the fleet's CSV form). `rows` empty: every stored row.
QByteArray exchangesCsv(const TExchangeModel &model, const QList<int> &rows = {});

// The same rows as tab-separated text for the clipboard, head line first.
QString exchangesTabText(const TExchangeModel &model, const QList<int> &rows);
