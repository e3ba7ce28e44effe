#pragma once
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

#include "ui/bar_button.h"

class QAction;
class QMenu;
class TMainController;
class TProfileDiffDialog;
class TProfileSaveDialog;
class TProfileSession;

// The main window's profile button, its "保存参数…" and "载入参数…" and what
// they open.
class TProfileTools : public QObject {
    Q_OBJECT
public:
    TProfileTools(TMainController &controller, QWidget *window);
    ~TProfileTools() override;

    TBarButton *button() const { return m_button; }
    QAction *saveAction() const { return m_save; }
    QAction *loadAction() const { return m_load; }
    TProfileSession &session() const { return *m_session; }

    // Runs the save dialog (modal by default); true when it was accepted.
    std::function<bool(TProfileSaveDialog &)> runSaveDialog;
    // Asks whether to replace an existing file (the question given); a
    // message box by default.
    std::function<bool(const QString &)> confirmOverwrite;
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
    TBarButton *m_button;
    QMenu *m_menu;
    QAction *m_save;
    QAction *m_load;
    QPointer<TProfileDiffDialog> m_diff;
    QString m_lastFolder;
};
