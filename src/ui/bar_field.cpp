/*
 * Builds one captioned input for a menu out of a label and either a line edit or an editable list,
 * and gives both kinds the same text interface. The constructor creates just one of the two
 * editors and leaves the other pointer null, and the later methods choose their branch by that
 * null check. The operator's changes come out through textEdited(), while showText() and
 * showItems() block the editor's signals so that values set by the program stay silent.
 */
#include "ui/bar_field.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>

void TDropDownCombo::showPopup() {
    // Emitted before the base class opens the list, so a directly connected slot can still change
    // the items that will be seen.
    Q_EMIT aboutToDropDown();
    QComboBox::showPopup();
}

TBarField::TBarField(const QString &name, const QString &caption, TEditor editor, QWidget *parent)
    : QWidget(parent), m_label(new QLabel(caption, this)) {
    setObjectName(name);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 2, 6, 2);
    m_label->setMinimumWidth(80);
    layout->addWidget(m_label);
    if (editor == Edit) {
        m_edit = new QLineEdit(this);
        m_edit->setMinimumWidth(140);
        m_label->setBuddy(m_edit);
        layout->addWidget(m_edit, 1);
        connect(m_edit, &QLineEdit::textEdited, this, &TBarField::textEdited);
    } else {
        m_combo = new TDropDownCombo(this);
        m_combo->setEditable(true);
        m_combo->setInsertPolicy(QComboBox::NoInsert);
        m_combo->setMinimumWidth(140);
        m_label->setBuddy(m_combo);
        layout->addWidget(m_combo, 1);
        connect(m_combo, &QComboBox::currentTextChanged, this, &TBarField::textEdited);
    }
}

QString TBarField::caption() const { return m_label->text(); }

void TBarField::setCaption(const QString &caption) { m_label->setText(caption); }

QString TBarField::text() const { return m_edit ? m_edit->text() : m_combo->currentText(); }

void TBarField::showText(const QString &text) {
    // An equal text is left alone, because setting it again would move the cursor while the
    // operator types.
    if (this->text() == text) return;
    if (m_edit) {
        const QSignalBlocker block(m_edit);
        m_edit->setText(text);
    } else {
        const QSignalBlocker block(m_combo);
        m_combo->setEditText(text);
    }
}

void TBarField::showItems(const QStringList &items) {
    if (!m_combo) return;
    QStringList now;
    for (int i = 0; i < m_combo->count(); ++i) now << m_combo->itemText(i);
    if (now == items) return;
    const QSignalBlocker block(m_combo);
    const QString text = m_combo->currentText();
    m_combo->clear();
    m_combo->addItems(items);
    // clear() also empties the edit text, hence the copy taken before it. A text not among the new
    // items gives index -1, and setEditText() then brings it back: with "COM2" typed and the items
    // COM1 and COM3, the field still reads "COM2".
    m_combo->setCurrentIndex(int(items.indexOf(text)));
    m_combo->setEditText(text);
}
