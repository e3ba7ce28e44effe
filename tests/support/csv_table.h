#pragma once
#include <QList>
#include <QStringList>

// A CSV file as a spreadsheet reads it: Python's csv module, a byte-order
// mark taken as UTF-8's. One list of cells per row; empty when the file
// cannot be read that way.
QList<QStringList> csvTable(const QString &path);
