#pragma once
#include <QObject>
#include <QString>
#include <QStringList>

// The rules of the product selection dialog: which model and transducer the
// operator picks, and what that makes of the product kind and the analog
// options. The dialog only shows this state and forwards clicks.
class TProductSelection : public QObject {
    Q_OBJECT
public:
    // Transducer choice: 0 none, 1 current inputs, 2 voltage inputs.
    enum Transducer { TransducerNone = 0, TransducerCurrent = 1, TransducerVoltage = 2 };

    explicit TProductSelection(QObject *parent = nullptr);

    // Positions 0-3; the product kind is the position plus 11.
    static QStringList productItems();
    static QString noModelMessage() { return QStringLiteral("请选择产品型号\rPlease select production type"); }

    // Captions in the active language.
    static QString title();
    static QString productLabel();
    static QString transducerLabel();
    static QString sureCaption();
    static QString closeCaption();

    // The dialog is shown: the four analog options are cleared and nothing is chosen.
    void show();

    int productIndex() const { return m_product; }
    // The model list changed: the transducer choice is cleared; an eight-channel
    // model disables and empties the transducer list, a four-channel one fills it.
    void setProductIndex(int index);

    bool transducerEnabled() const { return m_transducerEnabled; }
    const QStringList &transducerItems() const { return m_transducerItems; }
    int transducerIndex() const { return m_transducer; }
    void setTransducerIndex(int index);

    // "确定": 0 and `message` set when no model is chosen (the dialog stays);
    // otherwise the product kind and the analog options are set and the dialog's
    // result (11-14) is returned.
    int sure(QString *message = nullptr);
    // "关闭": the product kind becomes 0; the application is to end.
    void close();

Q_SIGNALS:
    void transducerListChanged();

private:
    int m_product = -1;
    int m_transducer = -1;
    bool m_transducerEnabled = false;
    QStringList m_transducerItems;
};
