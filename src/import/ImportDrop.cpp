// The main window's two movie drop wells: the guards, the probe, the automatic frame grab and the
// hand-off to the import dialogs.
#include "mainwindow/Window1.h"

#include "core/FileTypes.h"
#include "core/WindowP.h"
#include "import/FrameGrab.h"
#include "import/ImportCommon.h"
#include "import/MediaProbe.h"
#include "import/Window2.h"
#include "import/Window3.h"
#include "mainwindow/DropWell.h"
#include "platform/Messages.h"
#include "platform/Programs.h"
#include "platform/Resources.h"

#include <QDir>
#include <QFileInfo>

namespace {

// The same message is used both when the playlist has no usable folder and when the frame grab
// fails.
const char kAutoShotFailed[] = "Auto shot has failed.  Please disable it to import a movie.";

void DropCanvas_Open(DropWell* well)
{
    // Every movie type that FileTypes lists for dropping is registered on the well.
    for (const QString& type : FileTypes::movieDropTypes()) well->AcceptFileDrop(type);
}

// The checks both wells make before the probe; false when the drop is refused (its beep and message
// given). Sets fMovie to the dropped movie and mi to the media-information program.
bool dropGuards(Window1* w, const QString& path)
{
    // A list with exactly one row counts as having no playlist yet, and the drop is refused with a
    // beep.
    if (w->Listbox1->model() && w->Listbox1->model()->rowCount() == 1) {
        msg::beep();
        msg::show(QStringLiteral("Please create or select a movie playlist."), w);
        return false;
    }
    if (w->PlaylistField->text().isEmpty()) {
        msg::show(QStringLiteral("Please select a movie playlist."), w);
        return false;
    }
    const QString last = w->LastlistField1->text();
    // An empty LastlistField1 or "-1" is refused with the same message as an empty playlist field.
    if (last.isEmpty() || last == QLatin1String("-1")) {
        msg::show(QStringLiteral("Please select a movie playlist."), w);
        return false;
    }
    if (path.isEmpty()) {
        msg::beep();
        return false;
    }
    // fMovie is set before the remaining checks, so a drop refused below still leaves fMovie
    // changed to the dropped file.
    w->fMovie = QFileInfo(path).absoluteFilePath();
    // The dash check covers the whole absolute path, folder names included, not just the file
    // name.
    if (w->fMovie.contains(QLatin1Char('-'))) {
        msg::beep();
        msg::show(QStringLiteral("Please remove a dash (or dashes) from the file name or file path."), w);
        return false;
    }
    // Here mi holds mediainfo's path for the probe; the auto-shot drop later replaces it with
    // ffmpeg's path.
    w->mi = programs::find(QStringLiteral("mediainfo"));
    if (w->mi.isEmpty()) {
        msg::beep();
        return false;
    }
    // A file gone since the drop is a missing object: the drop ends without a word.
    return QFileInfo(w->fMovie).isFile();
}

// Writes what both dialogs show of the movie and its probe.
void fillDialog(ImportDialog* d, Window1* w, const probe::Result& r)
{
    const QFileInfo movie(w->fMovie);
    // The title starts as the file name with its extension and stays editable in the dialog.
    d->fTitle->setText(movie.fileName());
    d->fAddress->setText(movie.absoluteFilePath());
    d->fFormat->setText(r.format.trimmed());
    d->DurH->setText(QString::number(r.hours));
    d->DurM->setText(QString::number(r.minutes));
    d->DurS->setText(QString::number(r.seconds));
    d->MovieField1->setText(r.width.trimmed());
    d->MovieField2->setText(r.height.trimmed());
    d->MovieField3->setText(r.aspect.trimmed());
    d->MovieField4->setText(r.frameRate.trimmed());
    d->MovieField5->setText(r.bitRate.trimmed());
    d->MovieField6->setText(QString::number(quint64(movie.size())));
}

void showDialog(QWidget* d)
{
    // The dialogs are shared instances, so a later drop refills and shows the same window, and
    // raise and activateWindow bring it to the front.
    d->show();
    d->raise();
    d->activateWindow();
}

} // namespace

void Window1::setupImport()
{
    // Both wells look and accept drops alike. Only their handlers differ: DropCanvas0 goes
    // straight to Window3, while DropCanvas1 first grabs a frame and then opens Window2.
    for (DropWell* well : {DropCanvas0, DropCanvas1}) {
        well->setToolTip(QStringLiteral("Drag and drop a movie file"));
        well->setPicture(res::pixmap(QStringLiteral("DropA.png")));
        well->setTakesDropsWithoutFile(true);
        DropCanvas_Open(well);
    }
    connect(DropCanvas0, &DropWell::DropObject, this, [this](const QString& p) { DropCanvas0_DropObject(p); });
    connect(DropCanvas1, &DropWell::DropObject, this, [this](const QString& p) { DropCanvas1_DropObject(p); });
}

void Window1::DropCanvas0_DropObject(const QString& path)
{
    if (!dropGuards(this, path)) return;
    // The result is used even if mediainfo failed; an empty report reads as zero duration and "0
    // Kbps".
    const probe::Result r = probe::run(mi, fMovie);

    Window3* d = Window3::instance();
    fillDialog(d, this, r);
    d->PlaylistField->setText(PlaylistField->text());
    d->LastField->setText(LastlistField1->text());
    showDialog(d);
}

void Window1::DropCanvas1_DropObject(const QString& path)
{
    if (!dropGuards(this, path)) return;
    const probe::Result r = probe::run(mi, fMovie);

    const QString play = PlaylistField->text();
    const QString folder = importing::playlistFolder(play);
    if (folder.isEmpty()) {
        // nFile is cleared so that no picture path from an earlier drop is left behind.
        nFile.clear();
        msg::beep();
        msg::show(QString::fromLatin1(kAutoShotFailed), this);
        return;
    }
    QDir().mkpath(folder);
    // The free name is checked with the jpg extension, the same one nFile is given below.
    const QString name =
        importing::freeShotName(play, importing::shotName(QDateTime::currentDateTime()), QStringLiteral("jpg"));
    nFile = folder + QLatin1Char('/') + name + QStringLiteral(".jpg");

    // The seek second comes from ExField3 on the Preferences window, as text.
    const QString seek = framegrab::seekText(WindowP::instance()->ExField3->text());
    mi = programs::find(QStringLiteral("ffmpeg"));
    // r.width and r.height are the probe's sizes, turned as shown; the grab uses them only when
    // the stream gives no size.
    if (!framegrab::grab(mi, fMovie, seek, r.width, r.height, nFile)) {
        msg::beep();
        msg::show(QString::fromLatin1(kAutoShotFailed), this);
        return;
    }

    Window2* d = Window2::instance();
    fillDialog(d, this, r);
    d->ScreenFileField->setText(name);
    d->PlaylistField->setText(play);
    d->LastField->setText(LastlistField1->text());
    // madePicture tells Window2 which file the grab produced for this drop.
    d->madePicture = nFile;
    showDialog(d);
}
