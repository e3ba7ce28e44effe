#pragma once
#include <QHash>
#include <QSet>
#include <QString>

// What the operator notes per controller, by its key (ip:port:address), so
// it stays when a search drops and finds the controller again: a free-text
// group (site, line, cabinet) and the DIs that are alarm inputs.
struct TFleetMarks {
    QHash<QString, QString> groups;
    QHash<QString, QSet<int>> alarmInputs;

    // As kept in the settings: "key=text;..." with the text percent-encoded,
    // and "key=1,3;...". Entries that do not read are left out.
    QString groupsText() const;
    QString alarmInputsText() const;
    static TFleetMarks fromText(const QString &groups, const QString &alarmInputs);
};
