/*
 * Imports a movie with a screenshot the user drops on a well. The drop only checks that the
 * picture loads and is at least 64 pixels each way, then records its absolute path in s. The
 * import button adds the catalogue row first. It then writes that picture as a JPEG, under a free
 * shot name, into the playlist's folder. A placeholder JPEG stands in when nothing was dropped or
 * the dropped file has gone.
 */
#include "import/Window3.h"

#include "core/App.h"
#include "core/FileTypes.h"
#include "import/ImportCommon.h"
#include "mainwindow/DropWell.h"
#include "mainwindow/Window1.h"
#include "platform/Messages.h"
#include "platform/Resources.h"

#include <QContextMenuEvent>
#include <QDir>
#include <QFileInfo>

Window3::Window3() : ImportDialog("Window3")
{
    ScreenDrop = new DropWell(this);
    ScreenDrop->setObjectName(QStringLiteral("ScreenDrop"));
    ScreenDrop->setGeometry(366, 75, 64, 64);
    ScreenDrop->setToolTip(
        QStringLiteral("Drag and drop a screenshot (bmp, jpg, jp2, pdf, png, tif) for this movie"));
    ScreenDrop->setPicture(res::pixmap(QStringLiteral("DropScreenshot.png")));
    for (const QString& type : FileTypes::pictureDropTypes()) ScreenDrop->AcceptFileDrop(type);
    connect(ScreenDrop, &DropWell::DropObject, this, [this](const QString& p) { ScreenDrop_DropObject(p); });
    connect(ImportButton1, &QPushButton::clicked, this, [this] { ImportButton1_Action(); });
    connect(CancelButton1, &QPushButton::clicked, this, [this] { CancelButton1_Action(); });
}

void Window3::ScreenDrop_DropObject(const QString& path)
{
    if (path.isEmpty()) return;
    const QImage picture = importing::loadPicture(path);
    if (picture.isNull()) return;
    // A 64 x 63 picture is refused with a message, and the well keeps its previous picture and s
    // its previous path.
    if (picture.width() < 64 || picture.height() < 64) {
        msg::show(QStringLiteral("A snapshot must have at least 64 pixels in width and height."), this);
        return;
    }
    s = QFileInfo(path).absoluteFilePath();
    ScreenDrop->setPicture(QPixmap::fromImage(importing::wellPreview(picture)));
}

void Window3::ImportButton1_Action()
{
    if (!movieChecksPass()) return;
    const QString play = PlaylistField->text();
    const QString folder = importing::playlistFolder(play);
    if (folder.isEmpty()) {
        msg::show(QStringLiteral("An error has occured. Error - 0001"), this);
        return;
    }
    if (s.isEmpty() || !QFileInfo::exists(s)) s = importing::placeholderJpeg();

    const QDateTime now = QDateTime::currentDateTime();
    const QString shot = importing::freeShotName(play, importing::shotName(now), QStringLiteral("jpg"))
        + QStringLiteral(".jpg");

    // The row goes in before the folder is made and the file written, so a failed insert leaves no
    // picture behind.
    if (!insertMovieRow(play, shot, now, true)) return;

    QDir().mkpath(folder);
    importing::writeJpeg(importing::loadPicture(s), folder + QLatin1Char('/') + shot);

    importing::refreshMainWindow(LastField->text());
    close();
}

void Window3::CancelButton1_Action() { close(); }

void Window3::contextMenuEvent(QContextMenuEvent* e)
{
    importing::popUpEditMenu();
    // Ignoring the event lets it travel on to the parent as well.
    e->ignore();
}
