#include "mainwindow/DropWell.h"

#include "core/FileTypes.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPainter>
#include <QTimer>
#include <QUrl>

DropWell::DropWell(QWidget* parent) : QWidget(parent) { setAcceptDrops(true); }

void DropWell::AcceptFileDrop(const QString& typeName)
{
    if (!types_.contains(typeName)) types_ << typeName;
}

bool DropWell::accepts(const QString& path) const { return FileTypes::accepts(types_, path); }

void DropWell::setPicture(const QPixmap& picture)
{
    picture_ = picture;
    update();
}

static QString firstLocalFile(const QMimeData* m)
{
    if (!m || !m->hasUrls()) return QString();
    for (const QUrl& u : m->urls())
        if (u.isLocalFile()) return u.toLocalFile();
    return QString();
}

bool DropWell::wanted(const QMimeData* m) const
{
    const QString path = firstLocalFile(m);
    if (!path.isEmpty()) return accepts(path);
    return takesNoFile_ && m && !m->formats().isEmpty();
}

void DropWell::dragEnterEvent(QDragEnterEvent* e)
{
    pending_ = firstLocalFile(e->mimeData());
    if (wanted(e->mimeData())) e->acceptProposedAction();
}

void DropWell::dragMoveEvent(QDragMoveEvent* e)
{
    if (wanted(e->mimeData())) e->acceptProposedAction();
}

void DropWell::dragLeaveEvent(QDragLeaveEvent*) { pending_.clear(); }

void DropWell::dropEvent(QDropEvent* e)
{
    // The drag is the one that entered: take the file it carried then. On X11 asking the source for
    // the file list again at the drop can stall for seconds and then come up empty.
    QString path = pending_;
    if (path.isEmpty()) path = firstLocalFile(e->mimeData());
    pending_.clear();
    if (path.isEmpty() ? !wanted(e->mimeData()) : !accepts(path)) return;
    e->acceptProposedAction();
    QTimer::singleShot(0, this, [this, path] { emit DropObject(path); });
}

void DropWell::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (!picture_.isNull()) {
        p.drawPixmap(rect(), picture_);
        return;
    }
    // No picture yet: a dashed frame, so that the area can be seen.
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(palette().color(QPalette::Mid), 2, Qt::DashLine));
    p.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 8, 8);
}
