/*
 * Paints a small controller pictogram into a transparent pixmap and returns it as an icon, or a
 * null icon for a status other than 0 and 1.
 */
#include "ui/cloud_status_icons.h"

#include <QPainter>
#include <QPixmap>

QIcon cloudStatusIcon(int status) {
    if (status != 0 && status != 1) return QIcon();
    QPixmap pm(32, 32);
    // A new pixmap starts with undefined content, so it is cleared before anything is painted.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor body = status == 1 ? QColor(0x2e, 0x9d, 0x4f) : QColor(0x9a, 0x9a, 0x9a);
    // A small controller box with its signal arcs, the arcs only when on-line.
    p.setPen(QPen(body.darker(140), 1.5));
    p.setBrush(body);
    p.drawRoundedRect(QRectF(5, 14, 22, 14), 3, 3);
    p.setBrush(Qt::white);
    for (int i = 0; i < 3; ++i) p.drawEllipse(QPointF(11 + i * 5, 21), 1.6, 1.6);
    p.setBrush(Qt::NoBrush);
    if (status == 1) {
        p.setPen(QPen(body, 2, Qt::SolidLine, Qt::RoundCap));
        // drawArc counts sixteenths of a degree anticlockwise from three o'clock: 30 * 16 with a
        // span of 120 * 16 runs from 30° to 150°, centred on the top.
        p.drawArc(QRectF(11, 5, 10, 10), 30 * 16, 120 * 16);
        p.drawArc(QRectF(7, 1, 18, 18), 35 * 16, 110 * 16);
    } else {
        p.setPen(QPen(QColor(0xc0, 0x39, 0x2b), 2.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(12, 3), QPointF(20, 11));
        p.drawLine(QPointF(20, 3), QPointF(12, 11));
    }
    return QIcon(pm);
}
