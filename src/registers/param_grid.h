#pragma once
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

class TDataBind;
class TParamGridModel;
class TParamGridRow;

// A category row of the parameter grid ("MCU", "Socket", ...).
class TParamGridCategory : public QObject {
    Q_OBJECT
public:
    enum Id { CatMCU, CatSocket, CatWiFi, CatWanLan, CatAPN, CatCalibration, CatMore };

    Id id() const { return m_id; }
    QString caption() const { return m_caption; }
    QString designedCaption() const { return m_designedCaption; }
    bool isExpanded() const { return m_expanded; }
    bool isVisible() const { return m_visible; }
    // The category's rows, in grid order.
    QList<TParamGridRow *> rows() const;

    void setCaption(const QString &caption);
    void setExpanded(bool expanded);
    void setVisible(bool visible);

private:
    friend class TParamGridModel;
    TParamGridCategory(TParamGridModel *model, Id id, const QString &objectName, const QString &caption,
                       bool expanded);
    TParamGridModel *m_model;
    Id m_id;
    QString m_caption;
    QString m_designedCaption;
    bool m_expanded;
    bool m_visible = true;
};

// A parameter row: one or more editors (cells) sharing one binding. Its
// objectName is the row's name (cxMultiEditorRowDevname, ...).
class TParamGridRow : public QObject {
    Q_OBJECT
public:
    TParamGridCategory *category() const { return m_category; }
    int editorCount() const { return int(m_captions.size()); }

    // Captions are data: localization replaces them per editor.
    QString caption(int editor) const;
    QString designedCaption(int editor) const;
    const QStringList &captions() const { return m_captions; }
    void setCaption(int editor, const QString &caption);

    // A cell's value: nothing while it was never filled, else its text.
    std::optional<QString> cellValue(int editor) const;
    // The cell's text, empty while it was never filled.
    QString cellText(int editor) const;
    QStringList cellTexts() const;
    // Shows a value (as the decoder does); emits cellChanged when it differs.
    // False for an editor the row does not have.
    bool setCellText(int editor, const QString &text);
    // The operator committed a value: sets it like setCellText, then emits
    // cellEdited, which is what starts a write.
    bool editCell(int editor, const QString &text);
    // Back to never filled.
    void clearCell(int editor);

    // The row's own visible flag; its category has its own.
    bool isVisible() const { return m_visible; }
    void setVisible(bool visible);

    // The binding every editor of the row refers to; not owned.
    TDataBind *binding() const { return m_binding; }
    void setBinding(TDataBind *binding) { m_binding = binding; }

    // A row exists for the product kind when it is bound and its own flag is
    // visible (a collapsed category does not matter).
    bool exists() const { return m_binding != nullptr && m_visible; }

private:
    friend class TParamGridModel;
    TParamGridRow(TParamGridModel *model, TParamGridCategory *category, const QString &objectName,
                  const QStringList &captions);
    bool hasEditor(int editor) const { return editor >= 0 && editor < int(m_captions.size()); }
    TParamGridModel *m_model;
    TParamGridCategory *m_category;
    QStringList m_captions;
    QStringList m_designedCaptions;
    std::vector<std::optional<QString>> m_cells;
    bool m_visible = true;
    TDataBind *m_binding = nullptr;
};

// The parameter grid (cxVerticalGridParams) as state: the categories and rows
// as designed, in grid order. Widgets show it and forward the operator's
// edits; the register map binds the rows and sets their visibility.
class TParamGridModel : public QObject {
    Q_OBJECT
public:
    explicit TParamGridModel(QObject *parent = nullptr);

    const QList<TParamGridCategory *> &categories() const { return m_categories; }
    TParamGridCategory *category(TParamGridCategory::Id id) const;
    // Every row, hidden ones too, in grid order.
    const QList<TParamGridRow *> &rows() const { return m_rows; }
    // The rows that exist for the product kind (bound and visible), in grid order.
    QList<TParamGridRow *> existingRows() const;
    // nullptr when the grid has no row of that name.
    TParamGridRow *row(const QString &objectName) const;

    // Every cell back to never filled, every binding detached.
    void clearValuesAndBindings();

Q_SIGNALS:
    void cellChanged(TParamGridRow *row, int editor, const QString &text);
    void cellEdited(TParamGridRow *row, int editor, const QString &text);
    // A caption or the visible flag of the row changed.
    void rowChanged(TParamGridRow *row);
    // Its caption, expanded or visible flag changed.
    void categoryChanged(TParamGridCategory *category);

private:
    friend class TParamGridRow;
    friend class TParamGridCategory;
    TParamGridCategory *addCategory(TParamGridCategory::Id id, const QString &objectName, const QString &caption,
                                    bool expanded);
    void addRow(TParamGridCategory *category, const QString &objectName, const QStringList &captions);
    QList<TParamGridCategory *> m_categories;
    QList<TParamGridRow *> m_rows;
};
