// Movie import: the drop wells' guards, and whole imports through both dialogs against real movies
// and a real temporary catalogue.
#include "core/App.h"
#include "core/WindowP.h"
#include "import/FrameGrab.h"
#include "import/ImportCommon.h"
#include "import/Window2.h"
#include "import/Window3.h"
#include "mainwindow/DropWell.h"
#include "mainwindow/Window1.h"
#include "mainwindow/preview/PreviewCanvas.h"
#include "platform/Text.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QKeyEvent>
#include <QMimeData>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

#include <cmath>

using namespace testsupport;


namespace {

// Playlist key shared by every Import test: the Playlists row inserted in SetUp, the text of
// PlaylistField, and the name of the picture folder under dFdr3, so all three have to agree for a
// drop to land in that folder.
const char kPlay[] = "2026121434567123";

// Messages and beeps in the order they came.
class Events : public Recorder {
public:
    // Each call goes to Recorder as well, and is also appended to one list, so a test can compare
    // the exact interleaving of messages and beeps, for example a beep followed by a message.
    void message(const QString& text) override { Recorder::message(text); events << text; }
    void beep() override { Recorder::beep(); events << QStringLiteral("BEEP"); }
    QStringList events;
};

// The temporary folder when its path holds no dash, else /tmp or /var/tmp; "" when none will do.
QString dashFreeTemporaryFolder()
{
    // Candidates are tried in order and the first one that passes all three checks wins. The dash
    // check runs on the absolute path, so a temporary path like /tmp/run-1 is skipped in favour of
    // /tmp.
    for (const QString& folder : {QDir::tempPath(), QStringLiteral("/tmp"), QStringLiteral("/var/tmp")}) {
        const QFileInfo info(folder);
        if (!info.absoluteFilePath().contains(QLatin1Char('-')) && info.isDir() && info.isWritable())
            return info.absoluteFilePath();
    }
    // An empty result means no candidate will do; Catalogue::SetUp asserts on it rather than
    // building the movies somewhere with a dash in the path.
    return QString();
}

// One catalogue and one main window for the whole program; every test starts from an empty DVDs.
class Catalogue : public ::testing::Environment {
public:
    void SetUp() override
    {
        home = new TempHome;
        ASSERT_TRUE(App::start());
        // The import refuses a movie whose path holds a dash: the movies go where the whole path has none.
        const QString base = dashFreeTemporaryFolder();
        ASSERT_FALSE(base.isEmpty()) << "no temporary folder whose path is free of dashes";
        // The trailing XXXXXX is filled in by QTemporaryDir. The folder and everything in it are
        // removed when the object is deleted in TearDown.
        movies = new QTemporaryDir(base + QStringLiteral("/import_XXXXXX"));
        ASSERT_TRUE(movies->isValid());
        // The folder name carries an apostrophe, spaces and a shell command substitution. If any
        // import step handed this path to a shell, the substitution would create the canary file
        // that Import::TearDown checks for.
        dir = movies->path() + QStringLiteral("/it's a $(touch canary) folder");
        ASSERT_TRUE(QDir().mkpath(dir));
        // The file name adds double quotes to the mix, so both quote kinds and the substitution
        // appear in every path the tests drop.
        movie = dir + QStringLiteral("/My \"first\" movie $(touch canary).mp4");
        // The 3 and the 320x180 size match what ManualImportWithPictureAndPlaceholder later reads
        // back: hours, minutes and seconds 0, 0, 3, width 320 and height 180. The title metadata
        // carries the substitution too.
        ASSERT_TRUE(makeMovie(movie, 3, QStringLiteral("320x180"),
                              {QStringLiteral("-metadata"), QStringLiteral("title=Width $(touch canary)")}));
    }
    void TearDown() override
    {
        // The movies are deleted before the home, the reverse of the order SetUp created them in.
        delete movies;
        delete home;
    }
    static inline TempHome* home = nullptr;
    static inline QTemporaryDir* movies = nullptr;
    static inline QString dir, movie;
};

class Import : public ::testing::Test {
protected:
    // Each test starts with no DVDs rows and exactly one playlist, keyed kPlay, whose picture
    // folder exists and is empty. The main window is set up as if that playlist were selected in
    // row 1, with CheckBox1 cleared.
    void SetUp() override
    {
        app = App::instance();
        w = Window1::instance();
        ASSERT_TRUE(app->myDB->execute(QStringLiteral("DELETE FROM DVDs")));
        // Only the insert that follows is asserted, because that insert is what leaves exactly one
        // playlist.
        app->myDB->execute(QStringLiteral("DELETE FROM Playlists"));
        ASSERT_TRUE(app->myDB->insertRecord(QStringLiteral("Playlists"),
                                            {QStringLiteral("playName"), QStringLiteral("playNick"),
                                             QStringLiteral("playOrder"), QStringLiteral("playColor")},
                                            {QString::fromLatin1(kPlay), QStringLiteral("Movie playlist"),
                                             QStringLiteral(""), QStringLiteral("0")}));
        // Pictures for this playlist are expected here. Both pictures() and the placeholder and
        // shot-name checks read this folder.
        folder = app->dFdr3 + QLatin1Char('/') + QString::fromLatin1(kPlay);
        // The folder is removed and then recreated, so files left by an earlier test never show up
        // in pictures().
        QDir(folder).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(folder));
        // An empty list is the state DropGuards calls listRows 0. A single row would be the
        // header-only case, which gets refused.
        w->Listbox1Model->DeleteAllRows();
        w->PlaylistField->setText(QString::fromLatin1(kPlay));
        // Row 1 is taken as a valid selection. DropGuards shows that an empty value and -1 are
        // both refused with the select-a-playlist message.
        w->LastlistField1->setText(QStringLiteral("1"));
        w->CheckBox1->setChecked(false);
        // ExField3 holds the seek text the auto shot uses. AutoShotFailures sets other values
        // here; "1" lies inside the three-second movie.
        WindowP::instance()->ExField3->setText(QStringLiteral("1"));
    }
    void TearDown() override
    {
        // Both pointers are cast to QWidget* so the initializer list has a single element type.
        // Either dialog may be absent, hence the null check.
        for (QWidget* d : {static_cast<QWidget*>(Window3::existing()), static_cast<QWidget*>(Window2::existing())})
            if (d) d->close();
        // The loop waits until both dialogs are really gone, so the next test's
        // Window3::existing() and Window2::existing() start out null.
        waitFor([] { return !Window3::existing() && !Window2::existing(); });
        EXPECT_FALSE(QFile::exists(Catalogue::dir + QStringLiteral("/canary")));
    }

    // Drops on a well and lets its queued handler run to its end.
    static void drop(DropWell* well, QMimeData* mime)
    {
        bool handled = false;
        // The flag records that the well's handler got as far as emitting DropObject. The
        // connection is removed at the end, before the captured local goes out of scope.
        auto c = QObject::connect(well, &DropWell::DropObject, [&] { handled = true; });
        // As a real drag does: the well sees the drag enter first, then the drop.
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        // The enter event is sent before the drop, because DropTakesTheFileSeenWhenTheDragEntered
        // shows the well keeps the file it saw on entering.
        QCoreApplication::sendEvent(well, &enter);
        QDropEvent ev(QPointF(10, 10), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(well, &ev);
        // The data is freed straight after both events are delivered. The handler, which runs
        // later, therefore has to work from what the well copied during the events.
        delete mime;
        // The wait is capped at 500 ms. If DropObject never fires, the test carries on and its own
        // expectations report what happened.
        waitFor([&] { return handled; }, 500);
        QObject::disconnect(c);
    }
    static QMimeData* files(const QStringList& paths)
    {
        // The caller owns the returned object, and drop() deletes it.
        auto* m = new QMimeData;
        QList<QUrl> urls;
        for (const QString& p : paths) urls << QUrl::fromLocalFile(p);
        m->setUrls(urls);
        return m;
    }
    void dropMovie(DropWell* well, const QString& path) { drop(well, files({path})); }
    Rows rows()
    {
        // The column order is fixed and tests index rows by position: 0 dPlayName, 1 dTitle, 2
        // dAddress, 3 dOrder, 4 dFormat, 5 to 7 dHour, dMin and dSec, 8 dWidth, 9 dHeight, 10
        // dAspect, 11 dFPS, 12 dVBitrate, 13 dShotname, 14 dMore2, 15 theDate and 16 theTime.
        return app->myDB->select(QStringLiteral(
            "SELECT dPlayName, dTitle, dAddress, dOrder, dFormat, dHour, dMin, dSec, dWidth, dHeight, dAspect, dFPS, "
            "dVBitrate, dShotname, dMore2, theDate, theTime FROM DVDs"));
    }
    // Only plain files are listed, sorted by name, so comparing against a one-element list also
    // proves that no other file was written.
    QStringList pictures() const { return QDir(folder).entryList(QDir::Files, QDir::Name); }

    App* app = nullptr;
    Window1* w = nullptr;
    QString folder;
};

TEST_F(Import, WellsAcceptMovieFilesAndDropsWithoutFile)
{
    auto enter = [](QWidget* well, QMimeData* mime) {
        QDragEnterEvent ev(QPoint(10, 10), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        // The event is marked unaccepted first, so isAccepted() afterwards reflects only the
        // well's own decision.
        ev.setAccepted(false);
        QCoreApplication::sendEvent(well, &ev);
        delete mime;
        return ev.isAccepted();
    };
    for (DropWell* well : {w->DropCanvas0, w->DropCanvas1}) {
        // Both wells share the same 23 accepted types. The checks that follow show the extension
        // match ignores case (.MKV), takes audio (.wma), and refuses .vob and .txt.
        EXPECT_EQ(well->acceptedTypes().size(), 23);
        EXPECT_EQ(well->toolTip(), "Drag and drop a movie file");
        EXPECT_TRUE(enter(well, files({QStringLiteral("/m/a.mp4")})));
        EXPECT_TRUE(enter(well, files({QStringLiteral("/m/a.MKV")})));
        EXPECT_TRUE(enter(well, files({QStringLiteral("/m/a.wma")})));
        EXPECT_FALSE(enter(well, files({QStringLiteral("/m/a.vob")})));
        EXPECT_FALSE(enter(well, files({QStringLiteral("/m/a.txt")})));
        auto* text = new QMimeData;
        text->setText(QStringLiteral("a text clipping"));
        EXPECT_TRUE(enter(well, text));   // taken, so that the handler can beep
    }
}

// Data of a drag that counts how often the file list is asked for (on X11 each ask goes to the source).
class CountingMime : public QMimeData {
public:
    // The counter is mutable because retrieveData is a const override.
    mutable int asked = 0;

protected:
    QVariant retrieveData(const QString& type, QMetaType preferred) const override
    {
        // Only requests for the file list are counted. Other types pass straight through to the
        // base class.
        if (type == QLatin1String("text/uri-list")) ++asked;
        return QMimeData::retrieveData(type, preferred);
    }
};

// On X11 a drop's file list can come up empty at the drop, after a stall of seconds, although the drag
// carried it when it entered: the well takes the file it saw entering and does not ask the source again.
TEST_F(Import, DropTakesTheFileSeenWhenTheDragEntered)
{
    QString got = QStringLiteral("none");
    auto c = QObject::connect(w->DropCanvas0, &DropWell::DropObject, [&](const QString& p) { got = p; });
    // The enter event carries a real path, while the drop below carries an empty uri-list,
    // modelling a source whose list has emptied by the time of the drop.
    QMimeData* entering = files({QStringLiteral("/m/a.mp4")});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, entering, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w->DropCanvas0, &enter);
    CountingMime dropped;
    dropped.setData(QStringLiteral("text/uri-list"), QByteArray());
    QDropEvent ev(QPointF(10, 10), Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
    // If the well read the drop's own list, it would find nothing and the asked counter would be
    // nonzero. The expected results are the entering path and zero asks.
    QCoreApplication::sendEvent(w->DropCanvas0, &ev);
    // The entering data is freed only after both events, yet the handler still reports its path,
    // so the well stored a copy.
    delete entering;
    waitFor([&] { return got != QLatin1String("none"); }, 1000);
    QObject::disconnect(c);
    EXPECT_EQ(got, "/m/a.mp4");
    EXPECT_EQ(dropped.asked, 0);
}

// One row of the DropGuards table gives the window state before a drop and the exact beeps and
// messages expected, in order.
struct GuardCase {
    const char* what;
    int listRows;            // rows of the playlist list; 1 is the header alone
    const char* playlist;
    const char* last;
    int file;                // 0 none (a text drop), 1 the movie, 2 a path with a dash
    // When this is set, PATH is pointed at an empty folder for the drop, so no external program
    // can be found.
    bool noMediainfo;
    QStringList events;
};

TEST_F(Import, DropGuards)
{
    const QString please = QStringLiteral("Please select a movie playlist.");
    const QString dash = QStringLiteral("Please remove a dash (or dashes) from the file name or file path.");
    const QString dashed = Catalogue::dir + QStringLiteral("/one-two.mp4");
    // QFile::copy fails if the target already exists, so an existing copy left from an earlier run
    // is accepted as well.
    ASSERT_TRUE(QFile::copy(Catalogue::movie, dashed) || QFile::exists(dashed));
    // Only the header-only case beeps before its message. A missing key or row gives the plain
    // select message, a text drop only beeps, a dashed path beeps before the dash message, and a
    // missing mediainfo only beeps.
    const GuardCase cases[] = {
        {"header only", 1, kPlay, "1", 1, false, {"BEEP", "Please create or select a movie playlist."}},
        {"no playlist key", 0, "", "1", 1, false, {please}},
        {"no row", 0, kPlay, "", 1, false, {please}},
        {"row -1", 0, kPlay, "-1", 1, false, {please}},
        {"no file", 0, kPlay, "1", 0, false, {"BEEP"}},
        {"dash", 0, kPlay, "1", 2, false, {"BEEP", dash}},
        {"no mediainfo", 0, kPlay, "1", 1, true, {"BEEP"}},
    };
    // The real PATH is saved so it can be restored after every case, whatever the case did to it.
    const QByteArray path = qgetenv("PATH");
    // This folder stays empty, so a PATH pointing only at it finds no programs.
    QTemporaryDir emptyPath;
    // Every case runs once through each well, with CheckBox1 set to match the well being dropped
    // on.
    for (bool autoShot : {false, true}) {
        for (const GuardCase& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (autoShot ? " (auto shot)" : ""));
            Events rec;
            w->CheckBox1->setChecked(autoShot);
            w->Listbox1Model->DeleteAllRows();
            // One added row stands for the header alone. Zero rows leaves the list empty.
            for (int i = 0; i < c.listRows; ++i) w->Listbox1Model->AddRow(QStringLiteral("PLAYLISTS"));
            w->PlaylistField->setText(QString::fromLatin1(c.playlist));
            w->LastlistField1->setText(QString::fromLatin1(c.last));
            // fMovie is preset so the test can tell whether a refused drop overwrote it.
            w->fMovie = QStringLiteral("/earlier.mp4");
            if (c.noMediainfo) qputenv("PATH", emptyPath.path().toUtf8());
            DropWell* well = autoShot ? w->DropCanvas1 : w->DropCanvas0;
            if (c.file == 0) {
                auto* text = new QMimeData;
                text->setText(QStringLiteral("clipping"));
                drop(well, text);
            } else {
                dropMovie(well, c.file == 1 ? Catalogue::movie : dashed);
            }
            // PATH is restored right after the drop, before any expectation, so later cases and
            // tests see the normal PATH.
            qputenv("PATH", path);
            EXPECT_EQ(rec.events, c.events);
            EXPECT_EQ(Window3::existing(), nullptr);
            EXPECT_EQ(Window2::existing(), nullptr);
            EXPECT_TRUE(rows().isEmpty());
            EXPECT_TRUE(pictures().isEmpty());
            // In the dash case fMovie already holds the dropped path, so the drop stored the path
            // before refusing it.
            if (c.file == 2) EXPECT_EQ(w->fMovie, dashed);
            // The header-only case and text drops leave fMovie as it was. The other cases are not
            // checked here.
            if (c.listRows == 1 || c.file == 0) EXPECT_EQ(w->fMovie, "/earlier.mp4");
        }
    }
    QFile::remove(dashed);
}

TEST_F(Import, ManualImportWithPictureAndPlaceholder)
{
    Events rec;
    QStringList pushed;
    // Both connections record clicks in order. A successful manual import is expected to click
    // UpdateButton2 and then UpdateButton1.
    auto c1 = QObject::connect(w->UpdateButton1, &QPushButton::clicked, [&] { pushed << "UpdateButton1"; });
    auto c2 = QObject::connect(w->UpdateButton2, &QPushButton::clicked, [&] { pushed << "UpdateButton2"; });

    dropMovie(w->DropCanvas0, Catalogue::movie);
    ASSERT_TRUE(waitFor([] { return Window3::existing() && Window3::existing()->isVisible(); }));
    Window3* d = Window3::existing();
    EXPECT_EQ(d->windowTitle(), "Vistrelle: Importing a movie...");
    EXPECT_EQ(d->size(), QSize(470, 160));
    EXPECT_EQ(d->fTitle->text(), QFileInfo(Catalogue::movie).fileName());
    EXPECT_EQ(d->MovieField1->text(), "320");
    EXPECT_EQ(d->MovieField2->text(), "180");
    // For a 320x180 movie the aspect field reads 169. Other shapes get a ratio with three
    // decimals, as the turned and non-square tests show.
    EXPECT_EQ(d->MovieField3->text(), "169");
    // MovieField6 shows the file size in bytes, and the same value is stored in dMore2, column 14.
    EXPECT_EQ(d->MovieField6->text(), QString::number(QFileInfo(Catalogue::movie).size()));
    EXPECT_EQ(d->PlaylistField->text(), kPlay);
    EXPECT_EQ(d->LastField->text(), "1");

    // The well: too small is refused, a wide picture previewed along the top edge, white transparent.
    QTemporaryDir pics;
    // The thin picture is 63 pixels wide, one below the 64-pixel minimum named in the refusal
    // message.
    const QString thin = pics.filePath(QStringLiteral("thin.png")), wide = pics.filePath(QStringLiteral("wide.bmp"));
    QImage(63, 500, QImage::Format_RGB32).save(thin);
    // The wide picture is red with a 20x20 white square at the top left, so the preview can show
    // both top alignment and white turning transparent.
    QImage wideImg(200, 100, QImage::Format_RGB32);
    wideImg.fill(Qt::red);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) wideImg.setPixel(x, y, qRgb(255, 255, 255));
    ASSERT_TRUE(wideImg.save(wide));
    drop(d->ScreenDrop, files({thin}));
    EXPECT_EQ(rec.events, QStringList{"A snapshot must have at least 64 pixels in width and height."});
    EXPECT_TRUE(d->chosenPicture().isEmpty());
    drop(d->ScreenDrop, files({wide}));
    EXPECT_EQ(d->chosenPicture(), wide);
    const QImage preview = d->ScreenDrop->picture().toImage();
    // The 200x100 picture is drawn at 64x32 along the top of a 64x64 preview. Pixel (30,10) is red
    // and opaque. Row 40 lies below the drawn picture. Pixel (1,1) falls inside the white square,
    // which scales to about 6x6 (20 times 64 divided by 200), and is transparent.
    ASSERT_EQ(preview.size(), QSize(64, 64));
    EXPECT_EQ(qAlpha(preview.pixel(30, 10)), 255);
    EXPECT_EQ(qAlpha(preview.pixel(30, 40)), 0);   // below the picture
    EXPECT_EQ(qAlpha(preview.pixel(1, 1)), 0);     // white
    // A refused picture leaves the earlier choice in place.
    drop(d->ScreenDrop, files({thin}));
    EXPECT_EQ(d->chosenPicture(), wide);

    // Empty title: nothing; Return catalogues.
    d->fTitle->setText(QString());
    // With an empty title the click writes nothing and the dialog stays open.
    d->ImportButton1->click();
    EXPECT_TRUE(rows().isEmpty());
    // A title of two spaces is accepted and stored unchanged, so only an empty title is refused.
    // Return in the title field triggers the import.
    d->fTitle->setText(QStringLiteral("  "));
    QKeyEvent ret(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QCoreApplication::sendEvent(d->fTitle, &ret);
    ASSERT_TRUE(waitFor([] { return !Window3::existing(); }));

    const Rows r = rows();
    ASSERT_EQ(r.size(), 1);
    const QStringList& row = r.first();
    EXPECT_EQ(row.at(0), kPlay);
    EXPECT_EQ(row.at(1), "  ");
    EXPECT_EQ(row.at(2), QFileInfo(Catalogue::movie).absoluteFilePath());
    EXPECT_EQ(row.at(3), "");
    EXPECT_EQ(row.at(4), "MPEG-4");
    EXPECT_EQ(row.mid(5, 3), (QStringList{"0", "0", "3"}));
    EXPECT_EQ(row.at(8), "320");
    EXPECT_EQ(row.at(9), "180");
    EXPECT_EQ(row.at(10), "169");
    EXPECT_EQ(row.at(11), "25.000");
    EXPECT_TRUE(row.at(12).endsWith(" Kbps")) << row.at(12).toStdString();
    // The shot name is eight digits, then two groups of one or two digits, an optional _n suffix
    // and .jpg. This matches the unpadded names checked in ShotNamesAndFreeNames.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{8}\\d{1,2}\\d{1,2}(_\\d+)?\\.jpg$")).match(row.at(13)).hasMatch());
    EXPECT_EQ(row.at(14), QString::number(QFileInfo(Catalogue::movie).size()));
    EXPECT_FALSE(row.at(15).isEmpty());
    EXPECT_FALSE(row.at(16).isEmpty());
    EXPECT_EQ(pictures(), QStringList{row.at(13)});
    QImageReader jpeg(folder + QLatin1Char('/') + row.at(13));
    EXPECT_EQ(jpeg.format(), "jpeg");
    // The dropped BMP is stored as a JPEG at its own 200x100 size, not at the movie's size.
    EXPECT_EQ(jpeg.size(), QSize(200, 100));
    EXPECT_EQ(pushed, (QStringList{"UpdateButton2", "UpdateButton1"}));

    // The next import shows a fresh dialog; without a picture the placeholder is written, and
    // pictures already named like the new one are left alone.
    const QDateTime now = QDateTime::currentDateTime();
    QStringList taken;
    for (int k = 0; k < 8; ++k) {
        const QString name = importing::shotName(now.addSecs(k)) + QStringLiteral(".jpg");
        if (!QFile::exists(folder + QLatin1Char('/') + name) && writeFile(folder + QLatin1Char('/') + name, "mine"))
            taken << name;
    }
    dropMovie(w->DropCanvas0, Catalogue::movie);
    ASSERT_TRUE(waitFor([] { return Window3::existing() && Window3::existing()->isVisible(); }));
    // The new dialog does not carry over the earlier chosen picture.
    EXPECT_TRUE(Window3::existing()->chosenPicture().isEmpty());
    Window3::existing()->ImportButton1->click();
    ASSERT_TRUE(waitFor([] { return !Window3::existing(); }));
    const Rows r2 = rows();
    ASSERT_EQ(r2.size(), 2);
    const QString second = r2.at(1).at(13);
    // The new name avoids every file made above, and those files still hold their original
    // contents.
    EXPECT_FALSE(taken.contains(second));
    for (const QString& t : taken) EXPECT_EQ(readAll(folder + QLatin1Char('/') + t), "mine");
    // With no picture chosen, a 320x240 placeholder is written, whatever the movie's size.
    EXPECT_EQ(QImageReader(folder + QLatin1Char('/') + second).size(), QSize(320, 240));   // the placeholder
    EXPECT_EQ(rec.events.size(), 2);   // only the two refusals of the small picture
    QObject::disconnect(c1);
    QObject::disconnect(c2);
}

TEST_F(Import, ManualImportFailures)
{
    Events rec;
    dropMovie(w->DropCanvas0, Catalogue::movie);
    ASSERT_TRUE(waitFor([] { return Window3::existing() && Window3::existing()->isVisible(); }));
    Window3* d = Window3::existing();

    // A failed insert: the database's error, no picture, the dialog stays.
    ASSERT_TRUE(app->myDB->execute(QStringLiteral("ALTER TABLE DVDs RENAME TO DVDs_away")));
    d->ImportButton1->click();
    ASSERT_TRUE(app->myDB->execute(QStringLiteral("ALTER TABLE DVDs_away RENAME TO DVDs")));
    ASSERT_EQ(rec.events.size(), 1);
    // The message begins with Database Error: followed by the code 1, and carries the database's
    // own text.
    EXPECT_TRUE(rec.events.first().startsWith("Database Error: 1")) << rec.events.first().toStdString();
    EXPECT_TRUE(rec.events.first().contains("no such table")) << rec.events.first().toStdString();
    // The failed insert leaves no picture in the folder, and the same dialog stays open for
    // another try.
    EXPECT_TRUE(pictures().isEmpty());
    EXPECT_EQ(Window3::existing(), d);

    // The movie gone since the drop.
    const QString saved = w->fMovie;
    // A missing movie file gives error 0002, and an empty fMovie gives error 0001. The saved value
    // is restored afterwards so Esc closes a dialog whose movie is the real one.
    w->fMovie = Catalogue::dir + QStringLiteral("/gone.mp4");
    d->ImportButton1->click();
    EXPECT_EQ(rec.events.last(), "An error has occured. Error - 0002");
    w->fMovie.clear();
    d->ImportButton1->click();
    EXPECT_EQ(rec.events.last(), "An error has occured. Error - 0001");
    w->fMovie = saved;

    // Esc cancels: nothing stored.
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Esc sent to the dialog closes it without storing a row or a picture.
    QCoreApplication::sendEvent(d, &esc);
    ASSERT_TRUE(waitFor([] { return !Window3::existing(); }));
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_TRUE(pictures().isEmpty());
}

TEST_F(Import, AutoShotImportAndCancel)
{
    Events rec;
    w->CheckBox1->setChecked(true);
    // With CheckBox1 checked, the auto-shot well is shown in the main window.
    EXPECT_TRUE(w->DropCanvas1->isVisibleTo(w));
    // Two playlists, the dropped-on one in row 2 of the real list.
    const QStringList columns{QStringLiteral("playName"), QStringLiteral("playNick"), QStringLiteral("playOrder"),
                              QStringLiteral("playColor")};
    // Playlists is replaced by two rows. After UpdateButton1 reloads the list, the ASSERTs confirm
    // that row 2 holds kPlay and that selecting it sets LastlistField1 to 2.
    app->myDB->execute(QStringLiteral("DELETE FROM Playlists"));
    for (const char* key : {"2026121400002", kPlay})
        ASSERT_TRUE(app->myDB->insertRecord(QStringLiteral("Playlists"), columns,
                                            {QString::fromLatin1(key), QStringLiteral("Movie playlist"), QString(),
                                             QStringLiteral("0")}));
    w->UpdateButton1->click();
    w->selectPlaylistRow(2);
    ASSERT_EQ(w->PlaylistField->text(), QString::fromLatin1(kPlay));
    ASSERT_EQ(w->LastlistField1->text(), QStringLiteral("2"));
    dropMovie(w->DropCanvas1, Catalogue::movie);
    ASSERT_TRUE(waitFor([] { return Window2::existing() && Window2::existing()->isVisible(); }));
    Window2* d = Window2::existing();
    // A successful grab produces no beep and no message.
    EXPECT_TRUE(rec.events.isEmpty());
    const QString name = d->ScreenFileField->text();
    // ScreenFileField shows the shot name without its extension, and nFile is the full path of the
    // JPEG grabbed into the playlist folder.
    EXPECT_EQ(w->nFile, folder + QLatin1Char('/') + name + QStringLiteral(".jpg"));
    EXPECT_EQ(pictures(), QStringList{name + QStringLiteral(".jpg")});
    QImageReader grabbed(w->nFile);
    EXPECT_EQ(grabbed.format(), "jpeg");
    // The grab keeps the movie's own 320x180 size.
    EXPECT_EQ(grabbed.size(), QSize(320, 180));
    EXPECT_EQ(d->PlaylistField->text(), kPlay);
    EXPECT_EQ(d->LastField->text(), "2");
    EXPECT_EQ(d->MovieField1->text(), "320");

    d->fTitle->setText(QStringLiteral("Auto"));
    d->ImportButton1->click();
    ASSERT_TRUE(waitFor([] { return !Window2::existing(); }));
    const Rows r = rows();
    ASSERT_EQ(r.size(), 1);
    EXPECT_EQ(r.first().at(1), "Auto");
    EXPECT_EQ(r.first().at(3), "");   // Window2 gives dOrder no value
    EXPECT_EQ(r.first().at(13), name + QStringLiteral(".jpg"));
    EXPECT_EQ(pictures(), QStringList{name + QStringLiteral(".jpg")});
    // After cataloguing, the list is refreshed and the dropped-on row is selected again.
    EXPECT_EQ(w->Listbox1->currentIndex().row(), 2);   // the dropped-on playlist selected again

    // A second drop gets its own picture; a failed insert keeps it and the dialog; Cancel deletes it.
    dropMovie(w->DropCanvas1, Catalogue::movie);
    ASSERT_TRUE(waitFor([] { return Window2::existing() && Window2::existing()->isVisible(); }));
    d = Window2::existing();
    // The second grab gets a different name because the first picture already exists.
    const QString second = d->ScreenFileField->text() + QStringLiteral(".jpg");
    EXPECT_NE(second, name + QStringLiteral(".jpg"));
    EXPECT_EQ(pictures().size(), 2);
    // A failed insert keeps both the dialog and the second picture. Cancel then deletes only that
    // second picture, leaving the first one and its row.
    ASSERT_TRUE(app->myDB->execute(QStringLiteral("ALTER TABLE DVDs RENAME TO DVDs_away")));
    d->ImportButton1->click();
    ASSERT_TRUE(app->myDB->execute(QStringLiteral("ALTER TABLE DVDs_away RENAME TO DVDs")));
    ASSERT_FALSE(rec.events.isEmpty());
    EXPECT_TRUE(rec.events.last().startsWith("Database Error: "));
    EXPECT_EQ(Window2::existing(), d);
    EXPECT_TRUE(QFile::exists(folder + QLatin1Char('/') + second));
    d->CancelButton1->click();
    ASSERT_TRUE(waitFor([] { return !Window2::existing(); }));
    EXPECT_EQ(pictures(), QStringList{name + QStringLiteral(".jpg")});
    EXPECT_EQ(rows().size(), 1);
}

// A phone's movie, stored lying on its side and turned by its track's matrix: the picture and the
// facts are those of the movie as players show it.
TEST_F(Import, AutoShotOfATurnedMovieIsUpright)
{
    Events rec;
    const QString turned = Catalogue::dir + QStringLiteral("/phone 'portrait' $(touch canary).mov");
    // The matrix {0, 1, -1, 0} turns the stored 320x180 picture a quarter turn on playback.
    ASSERT_TRUE(makeCornerMovie(turned, QStringLiteral("320x180"), {0, 1, -1, 0}));
    w->CheckBox1->setChecked(true);
    dropMovie(w->DropCanvas1, turned);
    ASSERT_TRUE(waitFor([] { return Window2::existing() && Window2::existing()->isVisible(); }));
    EXPECT_TRUE(rec.events.isEmpty()) << rec.events.join(QLatin1Char('|')).toStdString();
    Window2* d = Window2::existing();
    // Width and height are swapped, and the aspect is 180 divided by 320, 0.5625, written with
    // three decimals as 0.562.
    EXPECT_EQ(d->MovieField1->text(), "180");
    EXPECT_EQ(d->MovieField2->text(), "320");
    EXPECT_EQ(d->MovieField3->text(), "0.562");
    const QImage grabbed(w->nFile);
    EXPECT_EQ(grabbed.size(), QSize(180, 320));
    // The unturned corner movies in the next test read red green white blue, so this order shows
    // the pixels themselves were turned.
    EXPECT_EQ(corners(grabbed), "white red blue green");   // turned clockwise
    d->CancelButton1->click();
    ASSERT_TRUE(waitFor([] { return !Window2::existing(); }));
    // Cancel removes the grabbed picture, leaving the folder empty.
    EXPECT_TRUE(pictures().isEmpty());
}

// Movies whose pixels are not square: the catalogue's facts are the stored picture's pixels, turned
// as shown, with the aspect players show; the grab is the picture players show (the stored height
// kept, the width scaled by the pixels' shape, then turned; 70 degrees counts as 90), and so is its
// preview in the grid once it is catalogued.
TEST_F(Import, AutoShotOfMoviesWithPixelsNotSquare)
{
    Events rec;
    // A 70-degree rotation matrix, which the expectations treat the same as a quarter turn.
    const double c70 = std::cos(70 * M_PI / 180), s70 = std::sin(70 * M_PI / 180);
    // Each case gives the stored size, extra encoder arguments, matrix entries a, b, c and d, the
    // expected width, height and aspect fields, the grab size, and the corner colours.
    struct Case {
        const char* name, *size;
        QStringList args;
        double a, b, c, d;
        const char* facts[3];
        QSize grab;
        const char* corners;
    } cases[] = {
        {"eight by three.mp4", "320x240", {"-vf", "setsar=2/1"}, 1, 0, 0, 1, {"320", "240", "2.667"}, {640, 240}, "red green white blue"},
        {"eight by three 'turned'.mov", "320x240", {"-vf", "setsar=2/1"}, 0, 1, -1, 0, {"240", "320", "0.375"}, {240, 640},
         "white red blue green"},
        {"eight by three seventy.mov", "320x240", {"-vf", "setsar=2/1"}, c70, s70, -s70, c70, {"240", "320", "0.375"}, {240, 640},
         "white red blue green"},
        {"dvd 16 by 9.mp4", "720x480", {"-c:v", "mpeg2video", "-q:v", "4", "-aspect", "16:9"}, 1, 0, 0, 1, {"720", "480", "169"},
         {853, 480}, "red green white blue"},
    };
    w->CheckBox1->setChecked(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString movie = Catalogue::dir + QStringLiteral("/$(touch canary) %1").arg(QLatin1String(c.name));
        ASSERT_TRUE(makeCornerMovie(movie, QLatin1String(c.size), {}, c.args));
        // The movie is made without a matrix, and the matrix is then written into it, so the
        // identity cases get one explicitly too.
        ASSERT_TRUE(setPictureMatrix(movie, c.a, c.b, c.c, c.d));
        dropMovie(w->DropCanvas1, movie);
        ASSERT_TRUE(waitFor([] { return Window2::existing() && Window2::existing()->isVisible(); }));
        EXPECT_TRUE(rec.events.isEmpty()) << rec.events.join(QLatin1Char('|')).toStdString();
        Window2* d = Window2::existing();
        EXPECT_EQ(d->MovieField1->text(), c.facts[0]);
        EXPECT_EQ(d->MovieField2->text(), c.facts[1]);
        EXPECT_EQ(d->MovieField3->text(), c.facts[2]);
        const QImage grabbed(w->nFile);
        EXPECT_EQ(grabbed.size(), c.grab);
        EXPECT_EQ(corners(grabbed), c.corners);
        const QRect red = redBlock(grabbed);
        // The red block is about a quarter of each side, for example 160 of 640 and 60 of 240,
        // within 4 pixels. This shows the whole picture was scaled rather than cropped.
        EXPECT_NEAR(red.width(), c.grab.width() / 4, 4);
        EXPECT_NEAR(red.height(), c.grab.height() / 4, 4);

        // Catalogued: the row keeps the probe's facts; the grid's preview has the grab's shape.
        const QString shot = w->nFile;
        d->fTitle->setText(QString::fromLatin1(c.name));
        d->ImportButton1->click();
        ASSERT_TRUE(waitFor([] { return !Window2::existing(); }));
        const Rows r = rows();
        ASSERT_FALSE(r.isEmpty());
        EXPECT_EQ(r.last().mid(8, 3), (QStringList{c.facts[0], c.facts[1], c.facts[2]}));
        // UpdateButton2 refreshes the grid. Its item for the shot is then drawn at the grid's
        // preview size, and it must have the same shape as the grab.
        w->UpdateButton2->click();
        PreviewCanvas* grid = w->PreviewCanvas1;
        FilePreviewer* item = nullptr;
        for (int i = 0; i < grid->count(); ++i)
            if (auto* f = dynamic_cast<FilePreviewer*>(grid->item(i)); f && f->filePtr == shot) item = f;
        ASSERT_TRUE(item);
        item->update(grid->previewWidth(), grid->previewHeight());
        const QSize preview = item->previewSize();
        EXPECT_EQ(preview, previews::fit(c.grab, grid->previewWidth(), grid->previewHeight()));
        EXPECT_NEAR(double(preview.width()) / preview.height(), double(c.grab.width()) / c.grab.height(), 0.05);
    }
}

TEST_F(Import, AutoShotCancelDeletesOnlyItsOwnPicture)
{
    w->CheckBox1->setChecked(true);
    dropMovie(w->DropCanvas1, Catalogue::movie);
    ASSERT_TRUE(waitFor([] { return Window2::existing() && Window2::existing()->isVisible(); }));
    const QString made = w->nFile;
    const QString other = folder + QStringLiteral("/someone else's.jpg");
    ASSERT_TRUE(writeFile(other, "theirs"));
    // After nFile is pointed at another file, Esc leaves both that file and the picture this drop
    // grabbed in place, and no row is written.
    w->nFile = other;   // whatever nFile names, Cancel deletes only the picture this import made
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(Window2::existing(), &esc);
    ASSERT_TRUE(waitFor([] { return !Window2::existing(); }));
    EXPECT_EQ(readAll(other), "theirs");
    EXPECT_TRUE(QFile::exists(made));
    EXPECT_TRUE(rows().isEmpty());
}

TEST_F(Import, AutoShotPictureGoneBeforeCataloguing)
{
    w->CheckBox1->setChecked(true);
    dropMovie(w->DropCanvas1, Catalogue::movie);
    ASSERT_TRUE(waitFor([] { return Window2::existing() && Window2::existing()->isVisible(); }));
    const QString name = Window2::existing()->ScreenFileField->text();
    // The picture is deleted before Import is clicked. The row then records the same name with
    // .png, and no picture file is left in the folder.
    ASSERT_TRUE(QFile::remove(w->nFile));
    Window2::existing()->ImportButton1->click();
    ASSERT_TRUE(waitFor([] { return !Window2::existing(); }));
    const Rows r = rows();
    ASSERT_EQ(r.size(), 1);
    EXPECT_EQ(r.first().at(13), name + QStringLiteral(".png"));
    EXPECT_TRUE(pictures().isEmpty());
}

TEST_F(Import, AutoShotFailures)
{
    w->CheckBox1->setChecked(true);
    const QStringList failed{"BEEP", "Auto shot has failed.  Please disable it to import a movie."};
    // Past the end, not a number, and a would-be command: the failure message, no picture, no dialog.
    for (const char* seek : {"999", "abc", "1; touch canary", "$(touch canary)"}) {
        SCOPED_TRACE(seek);
        Events rec;
        WindowP::instance()->ExField3->setText(QString::fromLatin1(seek));
        dropMovie(w->DropCanvas1, Catalogue::movie);
        EXPECT_EQ(rec.events, failed);
        EXPECT_EQ(Window2::existing(), nullptr);
        EXPECT_TRUE(pictures().isEmpty());
        EXPECT_FALSE(QFile::exists(w->nFile));
        // This relative path checks the test's working directory, where a shell run without a
        // directory change would create the file.
        EXPECT_FALSE(QFile::exists(QStringLiteral("canary")));
    }
    // A file with a movie's name that is no movie.
    Events rec;
    WindowP::instance()->ExField3->setText(QStringLiteral("1"));
    // The fake file has a movie extension but plain text content, and the grab fails on it with
    // the same beep and message.
    const QString fake = Catalogue::dir + QStringLiteral("/notes.mp4");
    ASSERT_TRUE(writeFile(fake, "not a movie"));
    dropMovie(w->DropCanvas1, fake);
    EXPECT_EQ(rec.events, failed);
    EXPECT_TRUE(pictures().isEmpty());
    QFile::remove(fake);
}

TEST(ImportNames, ShotNamesAndFreeNames)
{
    // The 14:05:09 and 15:05:09 calls expect the same name, so the hour does not enter it. The
    // 14:59:59 name is two characters longer, so a one-digit minute or second is not padded.
    EXPECT_EQ(importing::shotName(QDateTime(QDate(2026, 12, 14), QTime(14, 5, 9))), "2026121459");
    EXPECT_EQ(importing::shotName(QDateTime(QDate(2026, 12, 14), QTime(14, 59, 59))), "202612145959");
    EXPECT_EQ(importing::shotName(QDateTime(QDate(2026, 12, 14), QTime(15, 5, 9))), "2026121459");

    App* app = App::instance();
    const QString play = QStringLiteral("20261214999");
    // The key is made up for this test, and its folder is cleared before and after use.
    const QString dir = importing::playlistFolder(play);
    ASSERT_FALSE(dir.isEmpty());
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    // A free base name comes back unchanged. Once base.jpg exists the result is base_2, and a DVDs
    // row that already names base_2.jpg pushes it to base_3, even though no such file exists.
    EXPECT_EQ(importing::freeShotName(play, QStringLiteral("2026121459"), QStringLiteral("jpg")), "2026121459");
    writeFile(dir + QStringLiteral("/2026121459.jpg"), "x");
    EXPECT_EQ(importing::freeShotName(play, QStringLiteral("2026121459"), QStringLiteral("jpg")), "2026121459_2");
    // A movie of the catalogue whose picture file is missing keeps its name too.
    app->myDB->insertRecord(QStringLiteral("DVDs"), {QStringLiteral("dPlayName"), QStringLiteral("dShotname")},
                            {play, QStringLiteral("2026121459_2.jpg")});
    EXPECT_EQ(importing::freeShotName(play, QStringLiteral("2026121459"), QStringLiteral("jpg")), "2026121459_3");
    app->myDB->execute(QStringLiteral("DELETE FROM DVDs WHERE dPlayName = ?"), {play});
    QDir(dir).removeRecursively();

    // A key that climbs out with .. and an empty key both give an empty folder.
    EXPECT_TRUE(importing::playlistFolder(QStringLiteral("../x")).isEmpty());
    EXPECT_TRUE(importing::playlistFolder(QString()).isEmpty());

    // The extension is the text after the last dot, so a name that is only .jpg still yields jpg.
    // No dot, or a dot at the very end, yields an empty string.
    EXPECT_EQ(Window2::GetExtension(QStringLiteral("/a/b.c.jpg")), "jpg");
    EXPECT_EQ(Window2::GetExtension(QStringLiteral("/a/.jpg")), "jpg");
    EXPECT_EQ(Window2::GetExtension(QStringLiteral("/a/name")), "");
    EXPECT_EQ(Window2::GetExtension(QStringLiteral("/a/name.")), "");
    EXPECT_EQ(Window2::GetExtension(QString()), "");
}

TEST(ImportGrab, Arguments)
{
    // An empty seek and 0 both fall back to 120, while other text such as 12.5 passes through
    // unchanged.
    EXPECT_EQ(framegrab::seekText(QString()), "120");
    EXPECT_EQ(framegrab::seekText(QStringLiteral("0")), "120");
    EXPECT_EQ(framegrab::seekText(QStringLiteral("12.5")), "12.5");
    const QStringList a = framegrab::arguments(QStringLiteral("/m/a b.mp4"), QStringLiteral("30"),
                                               QStringLiteral(" 720 "), QStringLiteral("576"),
                                               QStringLiteral("/p/1.jpg"));
    // -ss comes just before -i, and the movie path is one list element, spaces included, because
    // QProcess takes arguments as a list.
    EXPECT_EQ(a.mid(a.indexOf(QStringLiteral("-ss")), 4),
              (QStringList{"-ss", "30", "-i", "/m/a b.mp4"}));
    // The width is trimmed, so " 720 " and 576 become the single argument 720x576, followed by the
    // output path as the last argument.
    EXPECT_EQ(a.mid(a.indexOf(QStringLiteral("-s")), 3), (QStringList{"-s", "720x576", "/p/1.jpg"}));
    // A size that is not two numbers is left out: the frame keeps the movie's own size.
    const QStringList b = framegrab::arguments(QStringLiteral("/m/a.mp4"), QStringLiteral("30"),
                                               QStringLiteral("$(touch x)"), QString(), QStringLiteral("/p/1.jpg"));
    // Without -s the output path still comes last.
    EXPECT_FALSE(b.contains(QStringLiteral("-s")));
    EXPECT_EQ(b.last(), "/p/1.jpg");
}

TEST(ImportPictures, PreviewSizes)
{
    // Each case pairs a picture size with the opaque area expected in the 64x64 preview. For
    // example, 200x100 scales by 64/200 to 64x32, while 64x64 is drawn as is.
    struct { QSize in, drawn; } cases[] = {
        {{200, 100}, {64, 32}}, {{100, 200}, {32, 64}}, {{300, 300}, {64, 64}}, {{64, 64}, {64, 64}}};
    for (const auto& c : cases) {
        QImage pic(c.in, QImage::Format_RGB32);
        pic.fill(Qt::blue);
        const QImage p = importing::wellPreview(pic);
        ASSERT_EQ(p.size(), QSize(64, 64));
        int w = 0, h = 0;
        // The opaque run along the top row gives the drawn width, and the run down the left column
        // gives the drawn height. This works because the picture is placed at the top left.
        for (int x = 0; x < 64; ++x) if (qAlpha(p.pixel(x, 0)) == 255) w = x + 1;
        for (int y = 0; y < 64; ++y) if (qAlpha(p.pixel(0, y)) == 255) h = y + 1;
        EXPECT_EQ(QSize(w, h), c.drawn) << c.in.width() << "x" << c.in.height();
    }
    // JPEG 2000 and PDF pictures are read too.
    QTemporaryDir tmp;
    const QString jp2 = tmp.filePath(QStringLiteral("a.jp2")), pdf = tmp.filePath(QStringLiteral("a.pdf"));
    QProcess c;
    // ImageMagick's convert writes a 100x80 red JPEG 2000 file, with up to 20 seconds allowed.
    c.start(QStringLiteral("convert"), {QStringLiteral("-size"), QStringLiteral("100x80"), QStringLiteral("xc:red"), jp2});
    ASSERT_TRUE(c.waitForFinished(20000));
    EXPECT_EQ(importing::loadPicture(jp2).size(), QSize(100, 80));
    QProcess g;
    g.start(QStringLiteral("gs"), {QStringLiteral("-q"), QStringLiteral("-dSAFER"), QStringLiteral("-dBATCH"),
                                   QStringLiteral("-dNOPAUSE"), QStringLiteral("-sDEVICE=pdfwrite"),
                                   QStringLiteral("-dDEVICEWIDTHPOINTS=144"), QStringLiteral("-dDEVICEHEIGHTPOINTS=72"),
                                   QStringLiteral("-sOutputFile=") + pdf, QStringLiteral("-c"), QStringLiteral("showpage")});
    ASSERT_TRUE(g.waitForFinished(20000));
    // Ghostscript writes a one-page PDF of 144 by 72 points, and loadPicture is expected to return
    // it at 144x72 pixels.
    EXPECT_EQ(importing::loadPicture(pdf).size(), QSize(144, 72));
}

} // namespace

// The comma expression runs the registration during static initialisation, before main. Google
// Test takes ownership of the environment and calls its SetUp before any test.
int registerCatalogue = (::testing::AddGlobalTestEnvironment(new Catalogue), 0);
