#pragma once
#include <QAbstractItemModel>
#include <QPointer>
#include <QSet>
#include <memory>
#include <vector>

class TParamGridCategory;
class TPointStates;
class TParamGridModel;
class TParamGridRow;

// The parameter grid as a two-column tree (caption, value) for the grid
// widget: category rows at the top, below them the rows that exist for the
// product kind. A row with several editors (the serial settings, a
// calibration) shows its cells joined on its own line, with one child line
// per cell for editing each on its own. Secret rows show masked values until
// revealed; editing always sets the clear text in the grid model.
class TParamGridItemModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Roles {
        RowNameRole = Qt::UserRole + 1,  // QString: the grid row's objectName
        EditorRole,                      // int: the cell's editor number, -1 for a summary line
        SecretRole,                      // bool: the cell holds a password
        RevealedRole,                    // bool: a secret cell is shown in clear
        ChoicesRole,                     // QStringList: the drop-down entries, empty for text
        CategoryRole,                    // bool: a category line
    };
    enum Column { CaptionColumn, ValueColumn, ColumnCount };

    explicit TParamGridItemModel(TParamGridModel *grid, QObject *parent = nullptr);
    ~TParamGridItemModel() override;

    TParamGridModel *grid() const;

    // What the read said of each row: a stale value is drawn greyed and says
    // its age, a refused or unanswered row says so where its value would be.
    void setPointStates(const TPointStates *points);

    // Rebuilds the lines from the grid model. Changes of visibility arrive
    // while the register map is still binding rows, so they are taken up at
    // the next turn of the event loop; the window calls this once the map is
    // built.
    void reload();

    QModelIndex categoryIndex(const TParamGridCategory *category) const;
    // The line of a row (its summary line for a multi-editor row).
    QModelIndex rowIndex(const TParamGridRow *row, int column = CaptionColumn) const;
    // The line that edits one cell; the row's own line for a single-editor row.
    QModelIndex cellIndex(const TParamGridRow *row, int editor, int column = ValueColumn) const;
    TParamGridCategory *categoryAt(const QModelIndex &index) const;
    TParamGridRow *rowAt(const QModelIndex &index) const;

    bool isRevealed(const TParamGridRow *row) const { return m_revealed.contains(row); }
    void setRevealed(const TParamGridRow *row, bool revealed);

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

Q_SIGNALS:
    // After every rebuild: the view applies the categories' expanded flags.
    void reloaded();
    // A category's expanded flag changed in the grid model.
    void categoryExpandedChanged(const QModelIndex &index, bool expanded);

private:
    struct Node;
    Node *nodeAt(const QModelIndex &index) const;
    QModelIndex indexOf(const Node *node, int column) const;
    void scheduleReload();
    void onCellChanged(TParamGridRow *row, int editor);
    void onRowChanged(TParamGridRow *row);
    void onCategoryChanged(TParamGridCategory *category);
    bool shapeMatches() const;
    QString valueText(const TParamGridRow *row, int editor, bool forEdit) const;

    // The state note of a row's value line; empty when its value is fresh.
    QString stateNote(const TParamGridRow *row) const;
    void onPointChanged(const QString &id);

    QPointer<TParamGridModel> m_grid;
    QPointer<const TPointStates> m_points;
    std::vector<std::unique_ptr<Node>> m_nodes;  // owns every node
    std::vector<Node *> m_top;                   // the category lines
    QSet<const TParamGridRow *> m_revealed;
    bool m_reloadPending = false;
};
