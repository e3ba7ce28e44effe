#pragma once
#include <QDialog>

#include "control/profile_diff.h"

class QCheckBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class TProfileDiffModel;
class TProfileSession;
struct TProfileWriteSummary;

// "保存参数…": where to save and whether the passwords go along.
class TProfileSaveDialog : public QDialog {
    Q_OBJECT
public:
    explicit TProfileSaveDialog(QWidget *parent = nullptr);

    QString path() const;
    void setPath(const QString &path);
    bool includeSecrets() const;
    QCheckBox *secretsBox() const { return m_secrets; }

private:
    QLineEdit *m_path;
    QCheckBox *m_secrets;
};

// "载入参数…": the rows where the file and the controller differ, each with
// a tick; "Write" sends the ticked rows and shows how each ended.
class TProfileDiffDialog : public QDialog {
    Q_OBJECT
public:
    TProfileDiffDialog(TProfileSession &session, const TProfileDiff &diff, QWidget *parent = nullptr);

    TProfileDiffModel *model() const { return m_model; }
    QTableView *table() const { return m_table; }
    QPushButton *writeButton() const { return m_write; }
    QLabel *summaryLabel() const { return m_summary; }
    QLabel *whatLabel() const { return m_what; }
    bool isWriting() const { return m_writing; }
    QPlainTextEdit *messages() const { return m_messages; }

private:
    void write();
    void writeFinished(const TProfileWriteSummary &summary);
    void showWriteEnabled();

    TProfileSession &m_session;
    TProfileDiffModel *m_model;
    QTableView *m_table;
    QPlainTextEdit *m_messages;
    QLabel *m_summary;
    QLabel *m_what;
    QPushButton *m_write;
    bool m_usable;
    // The controller the diff was made against.
    QString m_originKey;
    // This dialog's write is running.
    bool m_writing = false;
};
