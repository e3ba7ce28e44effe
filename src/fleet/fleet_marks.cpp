/*
 * Turns the operator's marks into two settings strings and back. Entries are separated by
 * semicolons, and the first equals sign splits the key from its value. Reading drops what does not
 * fit and does not report it.
 */
#include "fleet/fleet_marks.h"

#include <QStringList>
#include <QUrl>
#include <algorithm>

namespace {
// A settings file is outside input: a bounded number of entries.
constexpr int kMaxEntries = 1000;
// Counted in characters after the percent-decoding.
constexpr int kMaxGroupLength = 64;
}  // namespace

QString TFleetMarks::groupsText() const {
    QStringList keys = groups.keys();
    // A QHash has no fixed order; sorting makes equal marks give equal text.
    std::sort(keys.begin(), keys.end());
    QStringList out;
    // Percent-encoding keeps the separators out of the text: "Hall 2; left" is stored as
    // Hall%202%3B%20left. Controllers with an empty group are left out.
    for (const QString &k : keys)
        if (!groups[k].isEmpty()) out << k + u'=' + QString::fromLatin1(QUrl::toPercentEncoding(groups[k]));
    return out.join(u';');
}

QString TFleetMarks::alarmInputsText() const {
    QStringList keys = alarmInputs.keys();
    std::sort(keys.begin(), keys.end());
    QStringList out;
    for (const QString &k : keys) {
        QList<int> n = alarmInputs[k].values();
        if (n.isEmpty()) continue;
        std::sort(n.begin(), n.end());
        QStringList points;
        for (int i : n) points << QString::number(i);
        out << k + u'=' + points.join(u',');
    }
    return out.join(u';');
}

TFleetMarks TFleetMarks::fromText(const QString &groupsText, const QString &alarmInputsText) {
    TFleetMarks m;
    // When a key occurs twice, the later usable entry replaces the earlier one.
    for (const QString &e : groupsText.split(u';', Qt::SkipEmptyParts).mid(0, kMaxEntries)) {
        const QString key = e.section(u'=', 0, 0).trimmed();
        const QString text = QUrl::fromPercentEncoding(e.section(u'=', 1).toLatin1()).left(kMaxGroupLength).trimmed();
        if (!key.isEmpty() && !text.isEmpty()) m.groups.insert(key, text);
    }
    for (const QString &e : alarmInputsText.split(u';', Qt::SkipEmptyParts).mid(0, kMaxEntries)) {
        const QString key = e.section(u'=', 0, 0).trimmed();
        QSet<int> points;
        for (const QString &p : e.section(u'=', 1).split(u',', Qt::SkipEmptyParts)) {
            bool ok = false;
            const int n = p.trimmed().toInt(&ok);
            // Points outside 1 to 8 and non-numbers are dropped singly: "1,9,x,3" gives 1 and 3.
            if (ok && n >= 1 && n <= 8) points.insert(n);
        }
        if (!key.isEmpty() && !points.isEmpty()) m.alarmInputs.insert(key, points);
    }
    return m;
}
