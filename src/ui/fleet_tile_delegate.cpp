/*
 * Draws a whole model row as one card, whichever column the index names. paint collects the values
 * from the row's columns, TFleetTileGeometry supplies the places, and drawFleetLamps draws the
 * points as it does in the table. The order is back to front: face, state band, texts, then lamps.
 * The painter is saved first and restored last, because the view uses it for other items too.
 */
#include "ui/fleet_tile_delegate.h"

#include <QPainter>

#include "fleet/fleet_status.h"
#include "fleet/fleet_table_model.h"
#include "fleet/fleet_tile_geometry.h"
#include "ui/fleet_lamps.h"

void TFleetTileDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const {
    const QAbstractItemModel *m = index.model();
    const int row = index.row();
    // Reads another column of the same row. No parent index is given, so the row is looked up at
    // the model's top level.
    const auto cell = [m, row](int col, int role = Qt::DisplayRole) { return m->index(row, col).data(role); };
    const int state = cell(0, TFleetTableModel::StateRole).toInt();
    // States other than on-line and off-line share the grey, and the colour serves both the band
    // and the state line.
    const QColor stateColor = state == TFleetStatus::Online    ? QColor(40, 170, 60)
                              : state == TFleetStatus::Offline ? QColor(200, 40, 40)
                                                               : QColor(150, 150, 154);
    // The inputs column's count sets the geometry for both lamp rows and decides whether they are
    // drawn.
    const int points = cell(TFleetTableModel::ColInputs, TFleetTableModel::PointsRole).toInt();
    // The 2 pixel margin on each side keeps neighbouring cards from touching.
    const TFleetTileGeometry g{option.rect.adjusted(2, 2, -2, -2), points};
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QColor face = option.palette.color(QPalette::Base);
    // An alarm replaces the face colour, so selection is shown by the border alone: 2 pixels in
    // the highlight colour instead of 1 in grey.
    if (const QColor alarm = fleetAlarmColor(m->index(row, 0)); alarm.isValid()) face = alarm;
    painter->setPen(QPen(option.state & QStyle::State_Selected ? option.palette.color(QPalette::Highlight) : QColor(190, 190, 195),
                         option.state & QStyle::State_Selected ? 2 : 1));
    painter->setBrush(face);
    painter->drawRoundedRect(QRectF(g.card).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
    // The state's colour as a band on the left edge.
    painter->setPen(Qt::NoPen);
    painter->setBrush(stateColor);
    painter->drawRoundedRect(QRectF(g.card.left() + 1, g.card.top() + 1, 4, g.card.height() - 2), 2, 2);

    QFont bold = option.font;
    bold.setBold(true);
    painter->setFont(bold);
    painter->setPen(option.palette.color(QPalette::Text));
    QString name = cell(TFleetTableModel::ColName).toString();
    // A controller without a name is titled with its IP.
    if (name.isEmpty()) name = cell(TFleetTableModel::ColIp).toString();
    // The metrics come from the painter after the bold font is set, so the text is shortened by
    // the width it is really drawn with.
    painter->drawText(g.nameRect(), Qt::AlignLeft | Qt::AlignVCenter,
                      painter->fontMetrics().elidedText(name, Qt::ElideRight, g.nameRect().width()));
    painter->setFont(option.font);
    const QString group = cell(TFleetTableModel::ColGroup).toString();
    // One arg call with all four values replaces the markers in a single pass, so a "%1" inside a
    // group name is left as it is.
    const QString line2 = QStringLiteral("%1  %2:%3  %4")
                              .arg(cell(TFleetTableModel::ColState).toString(), cell(TFleetTableModel::ColIp).toString(),
                                   cell(TFleetTableModel::ColAddress).toString(), group);
    painter->setPen(stateColor.darker(120));
    painter->drawText(g.stateRect(), Qt::AlignLeft | Qt::AlignVCenter,
                      painter->fontMetrics().elidedText(line2, Qt::ElideRight, g.stateRect().width()));
    painter->setPen(option.palette.color(QPalette::Text));
    const QRect i = g.inner();
    painter->drawText(QRect(i.left(), g.inputsRect().top(), 24, TFleetTileGeometry::LineHeight), Qt::AlignVCenter, QStringLiteral("DI"));
    painter->drawText(QRect(i.left(), g.outputsRect().top(), 24, TFleetTileGeometry::LineHeight), Qt::AlignVCenter, QStringLiteral("DO"));
    // With no points the DI and DO labels stay and only the lamps are left out.
    if (points > 0) {
        drawFleetLamps(painter, g.inputs(), cell(TFleetTableModel::ColInputs, TFleetTableModel::PointStateRole).toInt(),
                       cell(TFleetTableModel::ColInputs, TFleetTableModel::BitsRole).toInt(), false,
                       cell(TFleetTableModel::ColInputs, TFleetTableModel::AlarmInputsRole).toInt());
        // The alarm mask is 0 here, so output lamps on a card get no ring.
        drawFleetLamps(painter, g.outputs(), cell(TFleetTableModel::ColOutputs, TFleetTableModel::PointStateRole).toInt(),
                       cell(TFleetTableModel::ColOutputs, TFleetTableModel::BitsRole).toInt(), true, 0);
    }
    // Only the analog text greys when stale. It is drawn last, so the changed pen touches nothing
    // else before restore.
    if (cell(TFleetTableModel::ColAnalog, TFleetTableModel::StaleRole).toBool())
        painter->setPen(option.palette.color(QPalette::Disabled, QPalette::Text));
    painter->drawText(g.analogRect(), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, cell(TFleetTableModel::ColAnalog).toString());
    painter->restore();
}

// Every card has the same size, so no row data is needed for the view's layout.
QSize TFleetTileDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const {
    return {TFleetTileGeometry::Width, TFleetTileGeometry::Height};
}
