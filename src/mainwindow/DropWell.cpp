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
    QString path = firstLocalFile(e->mimeData());
    // On X11 the file list is sometimes readable while the drag enters but comes up empty at the
    // drop itself; the drag is the same one, so take the file it carried when it entered.
    if (path.isEmpty() && e->mimeData() && e->mimeData()->hasFormat(QStringLiteral("text/uri-list")))
        path = pending_;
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
