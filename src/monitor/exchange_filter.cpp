/*
 * Decides which exchanges the table shows and searches among them. Each setter stores one
 * condition and reruns the filter, which passes a row only when it meets all the conditions set.
 * Filtering reads the model by source row, while findNext() and sourceRows() take or give shown
 * row numbers and map them first.
 */
#include "monitor/exchange_filter.h"

#include "monitor/exchange_model.h"

TExchangeFilter::TExchangeFilter(TExchangeModel *model, QObject *parent) : QSortFilterProxyModel(parent), m_model(model) {
    setSourceModel(model);
}

void TExchangeFilter::refilter() { invalidateFilter(); }

void TExchangeFilter::setAddress(int address) {
    m_address = address;
    refilter();
}

void TExchangeFilter::setFunction(int function) {
    m_function = function;
    refilter();
}

void TExchangeFilter::setFlag(quint32 flag) {
    m_flag = flag;
    refilter();
}

void TExchangeFilter::setRowText(const QString &text) {
    m_rowText = text.trimmed();
    refilter();
}

bool TExchangeFilter::filterAcceptsRow(int sourceRow, const QModelIndex &) const {
    const TBusExchange &e = m_model->exchange(sourceRow);
    const bool frame = e.kind != TBusExchange::Noise;
    // Noise has no address to compare, so an address filter hides it; 0 filters like any other
    // address.
    if (m_address >= 0 && (!frame || e.address != m_address)) return false;
    if (m_function >= 0 && (!frame || e.function != m_function)) return false;
    if (m_flag != 0 && (e.flags & m_flag) == 0) return false;
    if (!m_rowText.isEmpty() &&
        !m_model->cellText(sourceRow, TExchangeModel::ColRows).contains(m_rowText, Qt::CaseInsensitive))
        return false;
    return true;
}

int TExchangeFilter::findNext(const QString &text, int from) const {
    const int rows = rowCount();
    if (text.isEmpty() || rows == 0) return -1;
    for (int step = 1; step <= rows; ++step) {
        // With 5 rows and `from` 4, step 1 gives row 0 and step 5 row 4 again, so the starting row
        // is looked at last.
        const int r = ((from < 0 ? -1 : from) + step) % rows;
        const int source = mapToSource(index(r, 0)).row();
        for (int c = 0; c < TExchangeModel::ColumnCount; ++c)
            if (m_model->cellText(source, c).contains(text, Qt::CaseInsensitive)) return r;
    }
    return -1;
}

QList<int> TExchangeFilter::sourceRows(const QList<int> &shownRows) const {
    QList<int> out;
    for (int r : shownRows) out << mapToSource(index(r, 0)).row();
    return out;
}
