#pragma once
// Draws the main window's playlist list: the header row with its arrow, each playlist's colour
// icon and name, the movie-count badge, and the selection gradient.
#include <QPixmap>
#include <QStyledItemDelegate>

class Window1;

namespace playlistart {
// A picture from the Resources folder with its mask picture (white transparent, black opaque)
// applied when the picture has no alpha channel of its own; kept for the run.
QPixmap masked(const QString& name, const QString& maskName = QString());
// The icon of a colour code "0" to "8"; a null pixmap for anything else.
QPixmap colourIcon(const QString& code);
// The colour of pixel row y of the selection gradient in a cell h pixels high.
QColor gradientColour(const QColor& top, const QColor& bottom, int y, int h);
} // namespace playlistart

class PlaylistDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit PlaylistDelegate(Window1* owner);
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The selection gradient of one cell; `active` when the window is in front and the list enabled.
    static void Selectgradient(QPainter* p, const QRect& cell, bool active);

private:
    Window1* owner_;
};
