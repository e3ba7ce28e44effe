/*
 * Writes table rows as text from the model's column titles and cell texts, so both exports show
 * the same columns in the same order. Rows come out in the order asked for.
 */
#include "monitor/exchange_csv.h"

#include <QStringList>

#include "fleet/fleet_csv.h"
#include "monitor/exchange_model.h"

QByteArray exchangesCsv(const TExchangeModel &model, const QList<int> &rows) {
    QByteArray out("\xEF\xBB\xBF");
    QStringList head;
    for (int c = 0; c < TExchangeModel::ColumnCount; ++c) head << TExchangeModel::columnTitle(c);
    out += FleetCsv::line(head);
    auto line = [&](int r) {
        QStringList cells;
        for (int c = 0; c < TExchangeModel::ColumnCount; ++c) cells << model.cellText(r, c);
        out += FleetCsv::line(cells);
    };
    // An empty list means every stored row here, while exchangesTabText() then gives just the head
    // line.
    if (rows.isEmpty()) {
        for (int r = 0; r < model.storedRows(); ++r) line(r);
    } else {
        // The row numbers go to the model as they are, repeats included.
        for (int r : rows) line(r);
    }
    return out;
}

QString exchangesTabText(const TExchangeModel &model, const QList<int> &rows) {
    QStringList lines;
    QStringList head;
    for (int c = 0; c < TExchangeModel::ColumnCount; ++c) head << TExchangeModel::columnTitle(c);
    lines << head.join(QLatin1Char('\t'));
    for (int r : rows) {
        QStringList cells;
        for (int c = 0; c < TExchangeModel::ColumnCount; ++c) cells << model.cellText(r, c);
        lines << cells.join(QLatin1Char('\t'));
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}
