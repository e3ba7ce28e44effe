#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <deque>

// The raw bytes of a listening with the time each piece came, as a text file
// one piece a line ("2026-12-19T18:54:14.123456+08:00 01 03 00 00 00 01 84 0A"),
// after a head naming the line's speed. Loaded back, the pieces go through
// the frame finder again as if they came off the line.
struct TBusCapture {
    struct TPiece {
        qint64 us = 0;
        QByteArray bytes;
    };
    quint32 baud = 9600;
    int bitsPerChar = 10;
    std::deque<TPiece> pieces;
    qint64 bytes = 0;

    // Kept to this much memory, counting what each piece costs beside its
    // bytes: the oldest pieces go first.
    static constexpr qint64 kMaxBytes = 64 << 20;
    static constexpr qint64 kPieceCost = 64;
    void append(const QByteArray &piece, qint64 us);
    void clear();

    QString toText() const;
    // Nothing kept and `error` set (resource text) for a line that is not a time and bytes.
    static bool fromText(const QString &text, TBusCapture *out, QString *error, const QString &fileName = QString());

private:
    qint64 m_cost = 0;
};
