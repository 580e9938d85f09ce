/*
 * Finishes importing a movie whose screenshot was grabbed before the dialog opened. The import
 * button runs the shared movie checks and adds the catalogue row, naming the picture by the hidden
 * screen-file name plus the extension of the main window's picture file. It then refreshes the
 * main window and closes. Cancel deletes that picture only when it is the one this dialog's grab
 * made.
 */
#include "import/Window2.h"

#include "core/App.h"
#include "core/MenuBar1.h"
#include "import/ImportCommon.h"
#include "mainwindow/Window1.h"

#include <QContextMenuEvent>
#include <QFile>
#include <QFileInfo>
#include <QMenu>

Window2::Window2() : ImportDialog("Window2")
{
    ScreenFileField = hiddenField("ScreenFileField");
    fTitle->installEventFilter(this);
    connect(ImportButton1, &QPushButton::clicked, this, [this] { ImportButton1_Action(); });
    connect(CancelButton1, &QPushButton::clicked, this, [this] { CancelButton1_Action(); });
}

// A contextual click in the title field pops up the shared Edit menu (the field's own editing
// menu while the menu bar has none).
bool Window2::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == fTitle && e->type() == QEvent::ContextMenu) {
        if (MenuBar1::menu(QStringLiteral("EditMenu"))) {
            importing::popUpEditMenu();
            return true;
        }
    }
    return ImportDialog::eventFilter(watched, e);
}

QString Window2::GetExtension(const QString& file)
{
    if (file.isEmpty()) return QString();
    const QStringList parts = QFileInfo(file).fileName().split(QLatin1Char('.'));
    // The extension comes from the file name alone, after its last dot: "shot.tar.png" gives
    // "png", "shot" gives "".
    return parts.size() >= 2 ? parts.last() : QString();
}

void Window2::ImportButton1_Action()
{
    if (!movieChecksPass()) return;
    Window1* w = Window1::existing();
    QString extension;
    if (!w->nFile.isEmpty())
        extension = GetExtension(QFileInfo::exists(w->nFile) ? w->nFile : importing::placeholderPng());

    const QDateTime now = QDateTime::currentDateTime();
    // A failed insert returns here, leaving the dialog open and the main window unrefreshed.
    if (!insertMovieRow(PlaylistField->text(), ScreenFileField->text() + QLatin1Char('.') + extension, now, false))
        return;
    importing::refreshMainWindow(LastField->text());
    close();
}

void Window2::CancelButton1_Action()
{
    Window1* w = Window1::existing();
    if (w && !w->nFile.isEmpty() && w->nFile == madePicture && QFileInfo(w->nFile).isFile())
        QFile::remove(w->nFile);
    close();
}
