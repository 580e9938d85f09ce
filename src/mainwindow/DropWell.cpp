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

void DropWell::dragEnterEvent(QDragEnterEvent* e)
{
    if (accepts(firstLocalFile(e->mimeData()))) e->acceptProposedAction();
}

void DropWell::dragMoveEvent(QDragMoveEvent* e)
{
    if (accepts(firstLocalFile(e->mimeData()))) e->acceptProposedAction();
}

void DropWell::dropEvent(QDropEvent* e)
{
    const QString path = firstLocalFile(e->mimeData());
    if (!accepts(path)) return;
    e->acceptProposedAction();
    QTimer::singleShot(0, this, [this, path] { emit DropObject(path); });
}

void DropWell::paintEvent(QPaintEvent*)
{
    if (picture_.isNull()) return;
    QPainter p(this);
    p.drawPixmap(rect(), picture_);
}
