/*
 * Draws each cell of the playlist table and supplies the pictures it needs. paint fills a light
 * background, lays the selection gradient over a selected row unless it is row 0, then draws by
 * column: in column 0 the colour icon read from hidden column 3 and the elided name, in column 2 a
 * round badge with the count. Row 0 is drawn as a header in bold dark grey, with an arrow picked
 * from the owner's Showlist. masked keeps each composed picture for the run, so repeated paints
 * never load the same files twice.
 */
#include "mainwindow/PlaylistDelegate.h"

#include "mainwindow/Window1.h"
#include "platform/Resources.h"

#include <QHash>
#include <QPainter>

namespace playlistart {

QPixmap masked(const QString& name, const QString& maskName)
{
    // Keyed by picture and mask name joined with '|'. Entries are never removed, and a picture
    // that failed to load is kept as a null pixmap too.
    static QHash<QString, QPixmap> cache;
    const QString key = name + QLatin1Char('|') + maskName;
    auto it = cache.constFind(key);
    if (it != cache.constEnd()) return it.value();
    QImage img = res::picture(name);
    // The mask stands in for an alpha channel; a picture that has its own keeps it.
    if (!img.isNull() && !maskName.isEmpty() && !img.hasAlphaChannel()) {
        // Grayscale8 holds one byte per pixel, so each mask row is read directly as m[x].
        const QImage mask = res::picture(maskName).convertToFormat(QImage::Format_Grayscale8);
        // A mask of another size is ignored, and the picture is kept as it was loaded.
        if (mask.size() == img.size()) {
            img = img.convertToFormat(QImage::Format_ARGB32);
            for (int y = 0; y < img.height(); ++y) {
                auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
                const uchar* m = mask.constScanLine(y);
                for (int x = 0; x < img.width(); ++x) {
                    // Mask grey 0 (black) gives alpha 255, opaque; grey 255 (white) gives 0,
                    // transparent. The picture's own alpha is not multiplied in, since only
                    // pictures without an alpha channel reach this loop.
                    const int alpha = 255 - int(m[x]);
                    line[x] = qRgba(qRed(line[x]), qGreen(line[x]), qBlue(line[x]), alpha);
                }
            }
        }
    }
    QPixmap pm = QPixmap::fromImage(img);
    cache.insert(key, pm);
    return pm;
}

QPixmap colourIcon(const QString& code)
{
    // Only a single character from '0' to '8' passes: "", "9" or "10" all give a null pixmap,
    // which paint then leaves undrawn.
    if (code.size() != 1 || code.at(0) < QLatin1Char('0') || code.at(0) > QLatin1Char('8')) return QPixmap();
    // "0" uses the plain picture and "3" uses Playlists3.png; every colour shares one mask.
    const QString name = code == QLatin1String("0") ? QStringLiteral("Playlists.png")
                                                    : QStringLiteral("Playlists%1.png").arg(code);
    return masked(name, QStringLiteral("Playlists_mask.jpg"));
}

QColor gradientColour(const QColor& top, const QColor& bottom, int y, int h)
{
    // A linear blend by row: with h = 22, row 0 is all top and row 11 half of each, while row 21
    // is 1/22 top and 21/22 bottom, so the bottom colour itself is never quite reached; each
    // channel is truncated to int. h must not be 0, which Selectgradient's loop never passes.
    auto mix = [&](int t, int b) { return int(double(t) * (h - y) / h + double(b) * y / h); };
    return QColor(mix(top.red(), bottom.red()), mix(top.green(), bottom.green()), mix(top.blue(), bottom.blue()));
}

} // namespace playlistart

PlaylistDelegate::PlaylistDelegate(Window1* owner) : QStyledItemDelegate(owner), owner_(owner) {}

QSize PlaylistDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    // A fixed height of 22 pixels whatever the style, the same as the table's default row height,
    // leaving room for the 20-pixel badge drawn one pixel down.
    s.setHeight(22);
    return s;
}

void PlaylistDelegate::Selectgradient(QPainter* p, const QRect& cell, bool active)
{
    // Blue shades when active, greys when not; the edge colour lies between top and bottom.
    const QColor top = active ? QColor(80, 171, 233) : QColor(168, 168, 168);
    const QColor bottom = active ? QColor(0, 117, 215) : QColor(121, 121, 121);
    const QColor edge = active ? QColor(15, 145, 224) : QColor(145, 145, 145);
    const int h = cell.height();
    for (int y = 0; y < h; ++y) {
        p->setPen(playlistart::gradientColour(top, bottom, y, h));
        p->drawLine(cell.left(), cell.top() + y, cell.right(), cell.top() + y);
    }
    // A one-pixel edge line drawn last, over the first row of the gradient.
    p->setPen(edge);
    p->drawLine(cell.left(), cell.top(), cell.right(), cell.top());
}

void PlaylistDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QRect r = option.rect;
    const int row = index.row();
    const int column = index.column();
    const QString text = index.data(Qt::DisplayRole).toString();
    const bool selected = option.state.testFlag(QStyle::State_Selected);

    p->save();
    // The clip keeps badge, icon and text inside this cell; save and restore keep the clip, pen,
    // brush and font from reaching the next paint.
    p->setClipRect(r);
    // Background of every row, then the selection (never on the header row).
    p->fillRect(r, QColor(214, 221, 229));
    // Row 0 is the header row and never shows as selected, even while it is the selected row.
    if (selected && row != 0) {
        // Only a row in an active, enabled list gets the blue gradient; any other selected row
        // gets the grey one.
        const bool active = option.state.testFlag(QStyle::State_Active) && option.state.testFlag(QStyle::State_Enabled);
        Selectgradient(p, r, active);
    }

    QFont font = option.font;
    font.setPixelSize(12);
    font.setBold(false);
    QColor ink = selected && row != 0 ? QColor(255, 255, 255) : QColor(0, 0, 0);

    if (column == 0) {
        // The colour code is read from hidden column 3 of the same row, so the icon is drawn into
        // the name cell; the header row gets no icon.
        const QPixmap icon = playlistart::colourIcon(index.sibling(row, 3).data(Qt::DisplayRole).toString());
        if (!icon.isNull() && row != 0) p->drawPixmap(r.left() + 15, r.top() + 2, icon);
    }
    if (row == 0) {
        font.setBold(true);
        ink = QColor(60, 60, 60);
        if (column == 0) {
            // Showlist false gives Arrow02, true or no owner gives Arrow01; Window1 flips Showlist
            // each time the header row is selected.
            const QPixmap arrow = playlistart::masked(owner_ && !owner_->Showlist ? QStringLiteral("Arrow02.png")
                                                                                 : QStringLiteral("Arrow01.png"));
            p->drawPixmap(r.left() + 2, r.top() + 2, arrow);
        }
    }
    // Column 2 holds the movie count; an empty cell, as on the header row, gets no badge and keeps
    // the plain font.
    if (column == 2 && !text.isEmpty()) {
        p->setRenderHint(QPainter::Antialiasing, true);
        p->setPen(Qt::NoPen);
        p->setBrush(QColor(137, 151, 185));
        p->drawEllipse(QRect(r.left() + 5, r.top() + 1, 30, 20));
        p->setRenderHint(QPainter::Antialiasing, false);
        ink = QColor(253, 255, 251);
        font.setBold(true);
        font.setPixelSize(11);
    }

    p->setFont(font);
    p->setPen(ink);
    if (column == 0) {
        // The name starts 38 pixels in, to the right of the icon drawn at 15, and is cut with an
        // ellipsis when it is wider than what is left.
        const QRect textRect = r.adjusted(38, 0, -2, 0);
        p->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                    QFontMetrics(font).elidedText(text, Qt::ElideRight, textRect.width()));
    } else if (column == 2) {
        // Any column other than 0 and 2 gets the background only.
        p->drawText(r, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine, text);
    }
    p->restore();
}
