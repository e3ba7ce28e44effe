#pragma once
#include <QComboBox>

class QTableView;

// A lookup box over a table: the drop-down shows every column, sized to fit;
// the box's text is the key column of the chosen row. Picking a row (or
// Enter after typing) reports the text; texts shown by the program are not
// reported.
class TLookupBox : public QComboBox {
    Q_OBJECT
public:
    explicit TLookupBox(QWidget *parent = nullptr);

    // The table and its key column.
    void setTable(QAbstractItemModel *model, int keyColumn);
    QTableView *tableView() const { return m_view; }

    // Shows a text without reporting it as the operator's pick.
    void showText(const QString &text);
    // Keys typed into the box are handed over instead of edited in (the
    // address list gives its place back to the address edit on a key).
    void setRedirectKeys(bool redirect) { m_redirectKeys = redirect; }

    void showPopup() override;

Q_SIGNALS:
    void picked(const QString &text);
    void keyTyped(QChar key);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // True when the key was handed over.
    bool redirect(const QKeyEvent *event);

    QTableView *m_view;
    bool m_redirectKeys = false;
    // What the box showed before rows arrived: a combo picks its first row by
    // itself when rows arrive in an empty one, but only the operator picks here.
    bool m_hadPick = false;
    QString m_textBeforeRows;
};
