#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class TCliSession;

// What a read found, independent of how it is printed.
struct TReadReport {
    struct TRow {
        QString name;       // the register map's name of the row, stable across languages
        QStringList captions;
        QStringList values;  // empty cells: never answered
    };
    struct TPoint {
        QString name;  // "DI-1", "DO-3"
        bool on = false;
    };
    struct TAnalog {
        QString name;  // the meter's name (Ab120Meter1 ...)
        QString caption;
        quint16 raw = 0;
        QString value;
        QString unit;
    };
    int kind = 0;
    int address = 0;
    QString deviceName;
    QString softwareVersion;
    QString hardwareVersion;
    QList<TRow> rows;
    QList<TPoint> inputs;
    QList<TPoint> outputs;
    QList<TAnalog> analog;
};

// The report of what the session's grid and IO page show now. Password rows
// are masked unless `showSecrets`; rows are left out unless `withRows`.
TReadReport readReport(TCliSession &session, bool showSecrets, bool withRows = true, bool withIo = true);

// The three forms on stdout: aligned text with captions, one JSON object, CSV
// (name,cell,caption,value,unit; a row per cell and per IO point).
QString reportText(const TReadReport &r);
QByteArray reportJson(const TReadReport &r);
QString reportCsv(const TReadReport &r);
// One CSV field, quoted when it must be.
QString csvField(const QString &text);
