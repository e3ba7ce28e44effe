#pragma once
#include <QString>

#include "control/profile_diff.h"
#include "control/profile_session.h"

class TCliSession;

// What a profile command may touch beyond what the window ticks by itself.
struct TApplyRules {
    bool includeIdentity = false;  // rows naming the controller on a network
    bool includeAddress = false;  // the address and RS-485 line rows
};

// The product kind a profile file is for; 0 or less with `error` set when the
// file cannot be read or is no profile.
int profileFileKind(const QString &path, QString *error);

// Whether a row of the diff is written under `rules`: what the window ticks,
// and the rows it leaves to the operator's hand when an option asks for them.
bool ticks(const TProfileDiffEntry &e, const TApplyRules &rules);

// The differing rows on stdout (caption, controller, file, and why a row is
// not written by default); the rows left out on stderr.
void printDiff(const TProfileDiff &diff, const TApplyRules &rules);

// The rows of a diff that are written under `rules`.
QList<TProfileWriter::TItem> itemsToWrite(const TProfileDiff &diff, const TApplyRules &rules);

// The differing rows the rules leave out, on stderr, with the option that takes them in.
void sayLeftOut(const TProfileDiff &diff, const TApplyRules &rules);

// The Modbus address among rows to write; 0 when they do not change it.
int newAddressIn(const QList<TProfileWriter::TItem> &items);

// Writes the rows of a diff, reads them back, and gives the exit code:
// refused when a row was refused (by the rules, the encoder or the
// controller) or read back otherwise, no answer when one went unanswered.
int applyDiff(TCliSession &session, const TProfileDiff &diff, const TApplyRules &rules);
