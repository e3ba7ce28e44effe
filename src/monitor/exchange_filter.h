#pragma once
#include <QSortFilterProxyModel>

class TExchangeModel;

// The rows of the table the operator wants to see: by address, function,
// a flag, and a caption of the register map the row touches. Find looks
// through the rows shown for a text in any cell.
class TExchangeFilter : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit TExchangeFilter(TExchangeModel *model, QObject *parent = nullptr);

    // -1 (or 0 flags, an empty text): no filter on that.
    void setAddress(int address);
    void setFunction(int function);
    void setFlag(quint32 flag);
    void setRowText(const QString &text);
    int address() const { return m_address; }

    // The next shown row after `from` (wrapping) with `text` in a cell; -1 for none.
    int findNext(const QString &text, int from) const;
    // The model rows behind the shown rows, in order.
    QList<int> sourceRows(const QList<int> &shownRows) const;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    void refilter();
    TExchangeModel *m_model;
    int m_address = -1;
    int m_function = -1;
    quint32 m_flag = 0;
    QString m_rowText;
};
