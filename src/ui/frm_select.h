#pragma once
#include "app/product_selection.h"

#include <QDialog>

#include <functional>

class QComboBox;
class QLabel;
class QPushButton;

// The product selection dialog. Its result is the chosen product kind (11-14),
// or 0 when it was closed, in which case the application is asked to end.
class TFrmSelect : public QDialog {
    Q_OBJECT
public:
    explicit TFrmSelect(QWidget *parent = nullptr);

    TProductSelection &model() { return m_model; }
    // What "关闭" does after clearing the product kind; ends the application by
    // default (once its event loop runs). Tests replace it.
    std::function<void()> endApplication;

    // The window's close button and Escape leave the dialog the way "关闭" does.
    void reject() override { cxButtonCloseClick(); }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormShow();
    void cbbProductTypePropertiesChange(int index);
    void cxButtonSureClick();
    void cxButtonCloseClick();
    void fillTransducerList();

    TProductSelection m_model;
    QLabel *cxLabel1;
    QComboBox *cbbProductType;
    QLabel *cxLabel2;
    QComboBox *cbbTransducerType;
    QPushButton *cxButtonSure;
    QPushButton *cxButtonClose;
};
