#pragma once
#include <QComboBox>
#include <QWidget>

class QLabel;
class QLineEdit;

// A list that says when its drop-down is about to open (the port list
// refills itself then).
class TDropDownCombo : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;
    void showPopup() override;

Q_SIGNALS:
    void aboutToDropDown();
};

// A captioned field of a drop-down menu: the caption on the left, a text edit
// or an editable list on the right. Its objectName is the bar item's name;
// its caption is what the language switch sets.
class TBarField : public QWidget {
    Q_OBJECT
public:
    enum TEditor { Edit, Combo };

    TBarField(const QString &name, const QString &caption, TEditor editor, QWidget *parent = nullptr);

    QString caption() const;
    void setCaption(const QString &caption);
    QLabel *label() const { return m_label; }
    // Exactly one of them exists, by the editor kind.
    QLineEdit *edit() const { return m_edit; }
    TDropDownCombo *combo() const { return m_combo; }

    QString text() const;
    // Shows a text without reporting it as the operator's edit.
    void showText(const QString &text);
    void showItems(const QStringList &items);

Q_SIGNALS:
    // The operator typed or picked a text.
    void textEdited(const QString &text);

private:
    QLabel *m_label;
    QLineEdit *m_edit = nullptr;
    TDropDownCombo *m_combo = nullptr;
};
