#pragma once
#include <QObject>
#include <functional>
#include <memory>

class QToolButton;
class TMainController;
class TProfileDiffDialog;
class TProfileSaveDialog;
class TProfileSession;

// The main window's "保存参数…" and "载入参数…" buttons and what they open.
class TProfileTools : public QObject {
    Q_OBJECT
public:
    TProfileTools(TMainController &controller, QWidget *window);
    ~TProfileTools() override;

    QToolButton *saveButton() const { return m_saveButton; }
    QToolButton *loadButton() const { return m_loadButton; }
    TProfileSession &session() const { return *m_session; }

    // Runs the save dialog (modal by default); true when it was accepted.
    std::function<bool(TProfileSaveDialog &)> runSaveDialog;
    // Asks for the profile to load; a file dialog by default. Empty: cancelled.
    std::function<QString()> askLoadPath;

    void saveProfile();
    void loadProfile();
    // Shows the diff of the profile at `path` against the grid (non-modal).
    TProfileDiffDialog *showDiff(const QString &path);

private:
    void retranslate();

    TMainController &m_ctl;
    QWidget *m_window;
    std::unique_ptr<TProfileSession> m_session;
    QToolButton *m_saveButton;
    QToolButton *m_loadButton;
};
