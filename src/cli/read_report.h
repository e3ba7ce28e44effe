#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include "registers/point_states.h"

class TCliSession;

// What a read found, independent of how it is printed. Every point carries
// what the read said of it: only a Fresh point has a value to print; the
// others are left out of the text and CSV and are null in JSON, their state
// beside them.
struct TReadReport {
    // What the read said of one point, for the printed forms.
    struct TRead {
        TReadState state = TReadState::NotRead;
        quint8 exception = 0;
        bool fresh() const { return state == TReadState::Fresh; }
    };
    struct TRow {
        QString name;       // the register map's name of the row, stable across languages
        QStringList captions;
        QStringList values;  // empty cells: never answered
        TRead read;
    };
    struct TPoint {
        QString name;  // "DI-1", "DO-3"
        bool on = false;
        TRead read;
    };
    struct TAnalog {
        QString name;  // the meter's name (Ab120Meter1 ...)
        QString caption;
        quint16 raw = 0;
        QString value;
        QString unit;
        TRead read;
    };
    // A value outside the grid: the clock, a logic command.
    struct TBlock {
        QString name;     // "clock", "logic1" ...
        QString caption;  // the block's name in the language chosen
        QString value;
        TRead read;
    };
    int kind = 0;
    int address = 0;
    QString deviceName;
    QString softwareVersion;
    QString hardwareVersion;
    TRead softwareVersionRead;
    TRead hardwareVersionRead;
    QList<TRow> rows;
    QList<TPoint> inputs;
    QList<TPoint> outputs;
    QList<TAnalog> analog;
    QList<TBlock> blocks;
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
// Columns a text takes in a terminal: CJK characters take two.
int terminalWidth(const QString &text);
