/*
 * Provides two dialogs: one asks for a profile's path and whether to include secrets, the other
 * lists the differences between a profile and a controller and writes the ticked rows. The second
 * hands its entries to the session and gets the outcome later through the writer's finished
 * signal. That signal reaches the dialog for writes it did not start as well, so m_writing marks
 * its own. The write button's state is worked out in one place, from the diff, the ticks and the
 * writer.
 */
#include "ui/profile_dialogs.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include "base/resource_strings.h"
#include "control/profile_diff_model.h"
#include "control/profile_session.h"
#include "ui/plain_text.h"

TProfileSaveDialog::TProfileSaveDialog(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ProfileSaveDialog"));
    setWindowTitle(resStr(QStringLiteral("resCptProfileSaveTitle")));
    auto *box = new QVBoxLayout(this);
    auto *row = new QHBoxLayout;
    m_path = new QLineEdit(this);
    m_path->setObjectName(QStringLiteral("edtProfilePath"));
    m_path->setMinimumWidth(360);
    auto *browse = new QToolButton(this);
    browse->setObjectName(QStringLiteral("btnProfileBrowse"));
    browse->setText(QStringLiteral("…"));
    row->addWidget(m_path, 1);
    row->addWidget(browse);
    box->addLayout(row);
    m_secrets = new QCheckBox(resStr(QStringLiteral("resCptProfileIncludeSecrets")), this);
    m_secrets->setObjectName(QStringLiteral("chkProfileSecrets"));
    box->addWidget(m_secrets);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    box->addWidget(buttons);
    QPushButton *ok = buttons->button(QDialogButtonBox::Ok);
    // The field starts empty and textChanged has not fired yet, so the button needs its first
    // state here. A later setPath() fires the signal and enables it.
    ok->setEnabled(false);
    // A path of blanks counts as empty, matching the trimming in path().
    connect(m_path, &QLineEdit::textChanged, ok, [ok](const QString &t) { ok->setEnabled(!t.trimmed().isEmpty()); });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(browse, &QToolButton::clicked, this, [this] {
        const QString p = QFileDialog::getSaveFileName(this, windowTitle(), m_path->text(),
                                                       resStr(QStringLiteral("resCptProfileFileFilter")));
        // Cancelling the file dialog returns an empty string; the path already typed then stays.
        if (!p.isEmpty()) m_path->setText(p);
    });
}

QString TProfileSaveDialog::path() const { return m_path->text().trimmed(); }

void TProfileSaveDialog::setPath(const QString &path) { m_path->setText(path); }

bool TProfileSaveDialog::includeSecrets() const { return m_secrets->isChecked(); }

// A diff that carries a refusal leaves m_usable false: its text and entries can still be read, but
// the write button stays disabled whatever is ticked.
TProfileDiffDialog::TProfileDiffDialog(TProfileSession &session, const TProfileDiff &diff, QWidget *parent)
    : QDialog(parent), m_session(session), m_model(new TProfileDiffModel(this)), m_usable(diff.refusal.isEmpty()),
      m_originKey(diff.originKey) {
    setObjectName(QStringLiteral("ProfileDiffDialog"));
    setWindowTitle(resStr(QStringLiteral("resCptProfileDiffTitle")));
    resize(720, 460);
    auto *box = new QVBoxLayout(this);

    // Which controller and which file are compared.
    m_what = new QLabel(resStr(QStringLiteral("resProfileDiffWhat")).arg(diff.originText, diff.path), this);
    m_what->setObjectName(QStringLiteral("lblProfileDiffWhat"));
    plainLabel(m_what);
    m_what->setWordWrap(true);
    m_what->setTextInteractionFlags(Qt::TextSelectableByMouse);
    box->addWidget(m_what);

    m_model->setEntries(diff.entries);
    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("tblProfileDiff"));
    m_table->setModel(m_model);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->verticalHeader()->hide();
    // The columns share the width: a long caption is cut (its tip holds it
    // whole) rather than pushing the values out of sight.
    m_table->setWordWrap(false);
    m_table->setTextElideMode(Qt::ElideRight);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    box->addWidget(m_table, 1);

    m_messages = new QPlainTextEdit(this);
    m_messages->setObjectName(QStringLiteral("memProfileMessages"));
    m_messages->setReadOnly(true);
    m_messages->setMaximumHeight(110);
    QStringList lines;
    if (!diff.refusal.isEmpty()) lines << diff.refusal;
    lines << diff.messages;
    // Guarded rows that are not refused have their reason spelled out below the table, each led by
    // its caption.
    for (const TProfileDiffEntry &e : diff.entries)
        if (e.guarded && !e.refused) lines << profileRowCaption(e.row) + QStringLiteral(": ") + e.reason;
    // An empty list means "no difference" only if the comparison went through; after a refusal it
    // says nothing about the values.
    if (m_usable && diff.entries.isEmpty()) lines << resStr(QStringLiteral("resProfileNoDifference"));
    m_messages->setPlainText(lines.join(u'\n'));
    // With nothing to say the pane is hidden; writeFinished() shows it again if the write brings
    // messages.
    m_messages->setVisible(!lines.isEmpty());
    box->addWidget(m_messages);

    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("lblProfileSummary"));
    plainLabel(m_summary);
    m_summary->setWordWrap(true);
    box->addWidget(m_summary);

    auto *buttons = new QDialogButtonBox(this);
    // ActionRole neither accepts nor rejects, so the dialog stays open to show the result of the
    // write. The close button's RejectRole is what ends it.
    m_write = buttons->addButton(resStr(QStringLiteral("resCptProfileWrite")), QDialogButtonBox::ActionRole);
    m_write->setObjectName(QStringLiteral("btnProfileWrite"));
    QPushButton *close = buttons->addButton(resStr(QStringLiteral("resCptProfileClose")), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("btnProfileClose"));
    box->addWidget(buttons);
    connect(m_write, &QPushButton::clicked, this, &TProfileDiffDialog::write);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_model, &TProfileDiffModel::tickedCountChanged, this, &TProfileDiffDialog::showWriteEnabled);
    connect(&session.writer(), &TProfileWriter::finished, this, &TProfileDiffDialog::writeFinished);
    // The entries were set before tickedCountChanged was connected, so the first state has to be
    // worked out here.
    showWriteEnabled();
}

// The writer belongs to the session, so a write started elsewhere on that session also keeps the
// button disabled.
void TProfileDiffDialog::showWriteEnabled() {
    m_write->setEnabled(m_usable && m_model->tickedCount() > 0 && !m_session.writer().isRunning());
}

void TProfileDiffDialog::write() {
    const int rows = m_model->tickedCount();
    m_summary->setText(resStr(QStringLiteral("resProfileWriting")).arg(rows));
    m_write->setEnabled(false);
    // A refused readiness check has said why in the log; the rows stay ticked.
    QString refusal;
    // Raised before the call, so that a finished signal arriving while write() is still running is
    // recognised as this dialog's own.
    m_writing = true;
    if (!m_session.write(m_model->entries(), m_originKey, &refusal)) {
        // Lowered again on a refusal; otherwise the end of another dialog's write would be
        // reported here as this one's result.
        m_writing = false;
        m_summary->setText(refusal);
        // Undoes the disabling above: as the rows are still ticked, the operator can try again
        // once the cause is gone.
        showWriteEnabled();
    }
}

void TProfileDiffDialog::writeFinished(const TProfileWriteSummary &summary) {
    if (!m_writing) return;  // another dialog's write
    m_writing = false;
    m_model->showWritten(summary.writtenRows);
    // Each arg() fills the lowest-numbered placeholder left, so the resource text must number them
    // in this order: written, refused by the encoder, refused by the controller, timed out. Counts
    // of 5, 1, 0 and 2 become %1 to %4.
    m_summary->setText(resStr(QStringLiteral("resProfileSummary"))
                           .arg(summary.written)
                           .arg(summary.encoderRefused)
                           .arg(summary.controllerRefused)
                           .arg(summary.timedOut));
    if (!summary.messages.isEmpty()) {
        // Appended, so the notes from the comparison stay readable above the results.
        m_messages->appendPlainText(summary.messages.join(u'\n'));
        m_messages->setVisible(true);
    }
    // Comes after showWritten(), so that the count of ticked rows is read once the model has taken
    // in the written ones.
    showWriteEnabled();
}
