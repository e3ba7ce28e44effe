/*
 * Offers saving and loading of parameter profiles from one tool bar button. The save path runs a
 * dialog, settles the file name, asks before replacing a file, then has the session write it and
 * reports to the log. The load path asks for a file and hands it to showDiff, which opens a
 * non-modal comparison. Both work through the one session made in the constructor, and the
 * std::function members, when set, stand in for the dialogs.
 */
#include "ui/profile_tools.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QMenu>
#include <QStyle>
#include <QToolButton>

#include "app/main_controller.h"
#include "base/resource_strings.h"
#include "base/rich_edit_ctrl.h"
#include "control/profile_session.h"
#include "ui/bar_button.h"
#include "ui/profile_dialogs.h"

TProfileTools::TProfileTools(TMainController &controller, QWidget *window)
    : QObject(window),
      m_ctl(controller),
      m_window(window),
      m_session(std::make_unique<TProfileSession>(controller.road(), controller.grid(), controller.ioPanel())),
      m_button(new TBarButton(QStringLiteral("dxBarLargeButtonProfiles"),
                              window->style()->standardIcon(QStyle::SP_DialogSaveButton))),
      m_menu(new QMenu(m_button)),
      m_save(new QAction(window->style()->standardIcon(QStyle::SP_DialogSaveButton), QString(), this)),
      m_load(new QAction(window->style()->standardIcon(QStyle::SP_DialogOpenButton), QString(), this)) {
    // One button with a menu: the tool bar has no room for two more.
    m_menu->setObjectName(QStringLiteral("dxBarPopupMenuProfiles"));
    m_save->setObjectName(QStringLiteral("ActionProfileSave"));
    m_load->setObjectName(QStringLiteral("ActionProfileLoad"));
    m_menu->addAction(m_save);
    m_menu->addAction(m_load);
    m_button->setMenu(m_menu);
    m_button->setPopupMode(QToolButton::InstantPopup);
    connect(m_save, &QAction::triggered, this, &TProfileTools::saveProfile);
    connect(m_load, &QAction::triggered, this, &TProfileTools::loadProfile);
    connect(&TResourceStrings::instance(), &TResourceStrings::changed, this, &TProfileTools::retranslate);
    // The actions start with empty texts, so this first call fills them; later ones follow a
    // change of the string table.
    retranslate();
}

// Defined here because the header only forward-declares TProfileSession, and unique_ptr needs the
// complete type to delete it.
TProfileTools::~TProfileTools() = default;

void TProfileTools::retranslate() {
    m_button->setText(resStr(QStringLiteral("resCptProfiles")));
    m_save->setText(resStr(QStringLiteral("resCptProfileSave")));
    m_load->setText(resStr(QStringLiteral("resCptProfileLoad")));
}

void TProfileTools::saveProfile() {
    TProfileSaveDialog dialog(m_window);
    const QString folder = m_lastFolder.isEmpty() ? QDir::homePath() : m_lastFolder;
    dialog.setPath(QDir(folder).filePath(m_session->defaultName()));
    const bool accepted = runSaveDialog ? runSaveDialog(dialog) : dialog.exec() == QDialog::Accepted;
    // The dialog lives on this stack frame, so its fields can still be read after it has closed.
    // The existence check and the save both use this adjusted path, not the text as typed.
    const QString path = profileSavePath(dialog.path());
    if (!accepted || path.isEmpty()) return;
    if (QFileInfo::exists(path)) {
        const QString question = resStr(QStringLiteral("resProfileOverwrite")).arg(path);
        const bool overwrite = confirmOverwrite ? confirmOverwrite(question)
                                                : QMessageBox::question(m_window, dialog.windowTitle(), question) ==
                                                      QMessageBox::Yes;
        if (!overwrite) return;
    }
    // Remembered only after the overwrite question is settled, but before the save, so a failed
    // save also moves the starting folder of the next one.
    m_lastFolder = QFileInfo(path).absolutePath();
    const TProfileSession::TSaveResult result = m_session->save(path, dialog.includeSecrets());
    if (TRichEditCtrl *log = m_ctl.logCtrl()) {
        if (result.ok) log->AddOk(result.message);
        else log->AddWarn(result.message);
    }
}

void TProfileTools::loadProfile() {
    const QString path = askLoadPath ? askLoadPath()
                                     : QFileDialog::getOpenFileName(m_window, m_load->text(), QString(),
                                                                    resStr(QStringLiteral("resCptProfileFileFilter")));
    if (!path.isEmpty()) showDiff(path);
}

TProfileDiffDialog *TProfileTools::showDiff(const QString &path) {
    // One diff at a time: a write under way keeps its dialog; otherwise the
    // new comparison replaces the old one.
    if (m_diff && m_diff->isWriting()) {
        m_diff->raise();
        m_diff->activateWindow();
        return m_diff;
    }
    if (m_diff) m_diff->close();
    auto *dialog = new TProfileDiffDialog(*m_session, m_session->load(path), m_window);
    // The dialog frees itself when closed. m_diff is a QPointer and turns null then, so the
    // isWriting check above does not reach a deleted dialog.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
    m_diff = dialog;
    return dialog;
}
