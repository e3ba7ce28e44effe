#pragma once
#include <QFrame>
#include <QString>

#include "cloud/cloud_panel.h"

class QLabel;
class QLineEdit;
class QRadioButton;
class TToggleSwitch;

// A device's title row of the data-point panel.
class TTitleFrame : public QFrame {
    Q_OBJECT
public:
    TTitleFrame(const TCloudRow &row, QWidget *parent);
    void setCaptions();

private:
    QLabel *m_nameCaption;
    QLabel *m_idCaption;
};

// A point's row: name, id, slave name and the current value, shown by the
// subclass's value widget. Carries the row's kind number as its tag.
class TPointFrame : public QFrame {
    Q_OBJECT
public:
    TPointFrame(const TCloudRow &row, QWidget *parent);
    int tag() const { return m_tag; }
    QString FDevId;
    QString FSlaveIndex;
    QString FPointId;
    void setCaptions();
    // Shows the row's value.
    virtual void showValue(const TCloudRow &row) = 0;

protected:
    // Puts the value widget (and the unit, for text rows) in the value cell.
    void setValueWidget(QWidget *w, const QString &unit = QString(), bool withUnit = false);

private:
    int m_tag;
    QLabel *m_captions[4];
    class QGridLayout *m_grid;
};

class TLabelFrame : public TPointFrame {
    Q_OBJECT
public:
    TLabelFrame(const TCloudRow &row, QWidget *parent);
    void showValue(const TCloudRow &row) override;
    QLabel *valueLabel() const { return m_value; }

private:
    QLabel *m_value;
};

// Pressing a mouse button in the box asks for a new value; so do Space and
// Enter on the box or on the row (the mouse gives the row the focus).
class TEditFrame : public TPointFrame {
    Q_OBJECT
public:
    TEditFrame(const TCloudRow &row, QWidget *parent);
    void showValue(const TCloudRow &row) override;
    QLineEdit *edit() const { return m_edit; }

Q_SIGNALS:
    void editRequested(const QString &rowName);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QLineEdit *m_edit;
};

class TRadioButtonFrame : public TPointFrame {
    Q_OBJECT
public:
    TRadioButtonFrame(const TCloudRow &row, QWidget *parent);
    void showValue(const TCloudRow &row) override;
    QRadioButton *radio() const { return m_radio; }

private:
    QRadioButton *m_radio;
};

// Releasing the mouse button over the switch asks to flip it; so do Space
// and Enter on the switch or on the row.
class TSwitchFrame : public TPointFrame {
    Q_OBJECT
public:
    TSwitchFrame(const TCloudRow &row, QWidget *parent);
    void showValue(const TCloudRow &row) override;
    TToggleSwitch *toggle() const { return m_switch; }

Q_SIGNALS:
    void flipRequested(const QString &rowName);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    TToggleSwitch *m_switch;
};
