/*
 * Draws one backdrop pixmap, unscaled, at the widget's top-left corner and turns mouse presses,
 * releases and the pointer leaving into signals, each event still passed on to QWidget afterwards;
 * canvasart keeps a process-wide cache of resource pixmaps, so repeated requests for one name
 * return the same object.
 */
#include "platform/PictureCanvas.h"

#include "platform/Resources.h"

#include <QHash>
#include <QMouseEvent>
#include <QPainter>

PictureCanvas::PictureCanvas(QWidget* parent) : QWidget(parent) { setFocusPolicy(Qt::NoFocus); }

void PictureCanvas::setBackdrop(const QPixmap& picture)
{
    // Nothing changes when both are null, or when both hold the same pixmap data as told by
    // cacheKey, so no repaint is queued.
    if (picture.isNull() && backdrop_.isNull()) return;
    if (!picture.isNull() && !backdrop_.isNull() && picture.cacheKey() == backdrop_.cacheKey()) return;
    backdrop_ = picture;
    update();
}

void PictureCanvas::paintEvent(QPaintEvent*)
{
    if (backdrop_.isNull()) return;
    QPainter p(this);
    p.drawPixmap(0, 0, backdrop_);
}

void PictureCanvas::mousePressEvent(QMouseEvent* e)
{
    emit MouseDown(e->position().toPoint(), e->button());
    QWidget::mousePressEvent(e);
}

void PictureCanvas::mouseReleaseEvent(QMouseEvent* e)
{
    emit MouseUp(e->position().toPoint());
    QWidget::mouseReleaseEvent(e);
}

void PictureCanvas::leaveEvent(QEvent* e)
{
    emit MouseExit();
    QWidget::leaveEvent(e);
}

namespace canvasart {
const QPixmap& picture(const QString& fileName)
{
    // Whatever res::pixmap returns for a name is cached, even a null pixmap, and that name is
    // never loaded again.
    static QHash<QString, QPixmap> cache;
    auto it = cache.find(fileName);
    if (it == cache.end()) it = cache.insert(fileName, res::pixmap(fileName));
    return it.value();
}
} // namespace canvasart
