// The movie-list and grid builder against a real catalogue: the two movie lists, the grid's items from the
// playlist folders, the restore and the View menu, and the wiring of grid, scroll bar, slider and movie list.
#include "core/App.h"
#include "mainwindow/Window1.h"
#include "mainwindow/preview/PreviewCanvas.h"
#include "mainwindow/preview/cSlider.h"
#include "profile/Window4.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

using namespace testsupport;

namespace {

// Tests the builder against a live catalogue and real picture folders. The application starts once
// per suite, so the database, the windows and the grid persist between tests, and SetUp clears
// them. Each test adds catalogue rows with addMovie, writes pictures with shot, rebuilds with
// UpdateButton2, then checks Window4's two list models and the PreviewCanvas items. The column
// order below is also the hidden list's column order: index 13 is dShotname, 27 is theTime, and
// the ID follows at 28.
const QStringList kColumns = {"dPlayName", "dTitle", "dAddress", "dOrder", "dFormat", "dHour", "dMin", "dSec",
                              "dWidth", "dHeight", "dAspect", "dFPS", "dVBitrate", "dShotname", "dRelease",
                              "dGenre", "dDirector", "dCast", "dRate", "dNotes", "dMore1", "dMore2", "dMore3",
                              "dMore4", "dMore5", "dMore6", "theDate", "theTime"};

// Every field is blank unless given, except the 720 x 576 frame size, so a movie built with only a
// title still shows "720 x 576".
struct Movie {
    QString playlist, title, shot, hour, min, sec, size, width = "720", height = "576";
};

// State is shared through the App singleton and the two statics, so every test relies on SetUp to
// empty the tables and the folder first.
class Builder : public ::testing::Test {
protected:
    // The temporary home is made before App::start and deleted after the recorder, the reverse of
    // creation.
    static void SetUpTestSuite()
    {
        home = new TempHome;
        recorder = new Recorder;
        ASSERT_TRUE(App::start());
    }
    static void TearDownTestSuite()
    {
        delete recorder;
        delete home;
    }
    // The grid goes back to 160 each time, which the View menu test compares against the slider.
    // Window4 is shown because a thumbnail click only selects a movie while the panel is visible.
    void SetUp() override
    {
        db()->execute("DELETE FROM DVDs");
        db()->execute("DELETE FROM Playlists");
        QDir(playlists()).removeRecursively();
        QDir().mkpath(playlists());
        w1()->PreviewCanvas1->setGridSize(160);
        w4()->show();
    }
    static Database* db() { return App::instance()->myDB; }
    static QString playlists() { return App::instance()->dFdr3; }
    static Window1* w1() { return Window1::instance(); }
    static Window4* w4() { return Window4::instance(); }

    // Each value is placed by its kColumns position. Columns without a Movie field get
    // "column-title", e.g. dAspect of movie d3 becomes "dAspect-d3", so a test can tell where a
    // cell came from. The ASSERT only returns from this helper, not from the test.
    static void addMovie(const Movie& m)
    {
        QStringList v;
        for (const QString& c : kColumns) {
            if (c == "dPlayName") v << m.playlist;
            else if (c == "dTitle") v << m.title;
            else if (c == "dShotname") v << m.shot;
            else if (c == "dHour") v << m.hour;
            else if (c == "dMin") v << m.min;
            else if (c == "dSec") v << m.sec;
            else if (c == "dMore2") v << m.size;
            else if (c == "dWidth") v << m.width;
            else if (c == "dHeight") v << m.height;
            else if (c == "dFormat") v << "MPEG-4";
            else v << c + "-" + m.title;
        }
        ASSERT_TRUE(db()->insertRecord("DVDs", kColumns, v)) << db()->errorMessage().toStdString();
    }
    // Playlists in the catalogue, loaded into the main window's playlist list by its own loader.
    static void setPlaylists(const QStringList& keys, const QStringList& nicks = {})
    {
        // Each playlist gets an empty order and colour 0, and its shown name defaults to "Movie
        // playlist" when no nick is given.
        for (int i = 0; i < keys.size(); ++i)
            db()->insertRecord("Playlists", {"playName", "playNick", "playOrder", "playColor"},
                               {keys.at(i), nicks.value(i, "Movie playlist"), "", "0"});
        // Showlist is set before the loader runs, and the loaded list holds one extra header row,
        // hence keys.size() + 1.
        w1()->Showlist = true;
        w1()->UpdateButton1->click();
        ASSERT_EQ(w1()->Listbox1Model->ListCount(), keys.size() + 1);
    }
    // Writes a solid 320 x 240 JPEG into the playlist's folder, creating the folder first. The
    // colour varies so thumbnails differ.
    static QString shot(const QString& playlist, const QString& name, QColor colour = Qt::darkCyan)
    {
        QDir().mkpath(playlists() + "/" + playlist);
        QImage img(320, 240, QImage::Format_RGB32);
        img.fill(colour);
        const QString path = playlists() + "/" + playlist + "/" + name;
        EXPECT_TRUE(img.save(path, "JPEG"));
        return path;
    }
    static QStringList gridNames()
    {
        QStringList names;
        PreviewCanvas* g = w1()->PreviewCanvas1;
        // Every grid item is taken to be a FilePreviewer, and its file name stands for the item.
        for (int i = 0; i < g->count(); ++i)
            names << QFileInfo(static_cast<FilePreviewer*>(g->item(i))->filePtr).fileName();
        return names;
    }
    static int indexOf(const QString& name) { return int(gridNames().indexOf(name)); }
    static int selectedMovie() { return w4()->Listbox1->currentIndex().row(); }
    // Clicks a thumbnail where the grid drew it.
    static void click(int index)
    {
        PreviewCanvas* g = w1()->PreviewCanvas1;
        // Scroll its row to the top (as far as the range allows) with the scroll bar, then click.
        const int pitch = g->height() / g->rows();
        w1()->ScrollBar1->setValue(qMin(index / g->columns() * pitch, g->maxScrollValue()));
        // The repaint lays items out at the new scroll value before their position is read. The +2
        // offset lands inside the item.
        g->repaint(-1);
        auto* item = static_cast<FilePreviewer*>(g->item(index));
        g->Event_MouseDown(item->position().x() + 2, item->position().y() + 2);
    }

    static TempHome* home;
    static Recorder* recorder;
};
TempHome* Builder::home = nullptr;
Recorder* Builder::recorder = nullptr;

} // namespace

TEST_F(Builder, MovieListsHoldEveryRowAndItsDisplayTexts)
{
    // Hours, minutes and seconds show as hh:mm:ss. The rows cover blanks read as zero, 60 seconds
    // and 90 minutes carried over, 24 hours wrapping to 00:00:00, and fractional seconds
    // truncated.
    struct Case { const char *h, *m, *s, *duration; } durations[] = {
        {"", "", "", "00:00:00"},      {"0", "0", "59", "00:00:59"},  {"0", "0", "60", "00:01:00"},
        {"0", "59", "59", "00:59:59"}, {"1", "0", "0", "01:00:00"},   {"23", "59", "59", "23:59:59"},
        {"24", "0", "0", "00:00:00"},  {"", "90", "", "01:30:00"},    {"", "", "12.7", "00:00:12"},
    };
    // Sizes use steps of 1024. An empty size gives " B", and 1099511627776 (1024 GB) gives an
    // empty text.
    struct Size { const char *bytes, *text; } sizes[] = {
        {"", " B"},         {"1023", "1023 B"},     {"1024", "1. KB"},          {"1536", "1.5 KB"},
        {"1048575", "1,024. KB"}, {"1048576", "1. MB"}, {"1073741824", "1. GB"}, {"1099511627776", ""},
        {"5000000000", "4.66 GB"},
    };
    // n numbers the titles d0, d1 and so on. The last row "dims" has blank width and height, so it
    // counts as row n.
    int n = 0;
    for (const Case& c : durations) addMovie({"p1", QString("d%1").arg(n++), "s.jpg", c.h, c.m, c.s, "0"});
    for (const Size& s : sizes) addMovie({"p1", QString("d%1").arg(n++), "s.jpg", "", "", "", s.bytes});
    addMovie({"p1", "dims", "s.jpg", "", "", "", "", "", ""});
    w1()->UpdateButton2->click();

    ListModel* hidden = w4()->Listbox1X;
    ListModel* shown = w4()->Listbox1Model;
    ASSERT_EQ(hidden->ListCount(), n + 1);
    ASSERT_EQ(shown->ListCount(), n + 1);
    // 29 columns are the 28 catalogue columns plus the ID.
    EXPECT_EQ(hidden->ColumnCount(), 29);
    const Rows ids = db()->select("SELECT ID FROM DVDs");
    for (int i = 0; i < hidden->ListCount(); ++i) {
        // IDs are compared in select order, so the hidden list must keep the rows in catalogue
        // order.
        EXPECT_EQ(hidden->Cell(i, 28), ids.at(i).at(0));   // the ID, after theTime
        EXPECT_EQ(hidden->Cell(i, 27), "theTime-" + hidden->Cell(i, 1));
        EXPECT_EQ(hidden->Cell(i, 0), "p1");
        // The shown list holds title, format, duration, size as W x H, aspect, FPS, bitrate and
        // file size, in columns 0 to 7.
        EXPECT_EQ(shown->Cell(i, 0), hidden->Cell(i, 1));
        EXPECT_EQ(shown->Cell(i, 1), "MPEG-4");
        EXPECT_EQ(shown->Cell(i, 4), "dAspect-" + hidden->Cell(i, 1));
        EXPECT_EQ(shown->Cell(i, 5), "dFPS-" + hidden->Cell(i, 1));
        EXPECT_EQ(shown->Cell(i, 6), "dVBitrate-" + hidden->Cell(i, 1));
    }
    int row = 0;
    // row walks the duration rows first (0 to 8), then the size rows (9 to 17).
    for (const Case& c : durations) EXPECT_EQ(shown->Cell(row++, 2), c.duration) << c.h << "," << c.m << "," << c.s;
    for (const Size& s : sizes) EXPECT_EQ(shown->Cell(row++, 7), s.text) << s.bytes;
    EXPECT_EQ(shown->Cell(0, 3), "720 x 576");
    EXPECT_EQ(shown->Cell(n, 3), " x ");
}

TEST_F(Builder, GridTakesEveryPictureNamedFileOfTheListedPlaylists)
{
    // "gone" has no folder, so it adds nothing.
    setPlaylists({"p1", "gone", "p3"});
    const QString dir = playlists() + "/p1";
    for (const char* name : {"a.png", "a.jpg", "a.jpeg"}) shot("p1", name);
    writeFile(dir + "/a.png.txt", "just text");
    // The expected names show gif, tif, bmp and plain text left out, while a.png.txt and the
    // folder c.jpg are taken.
    for (const char* name : {"b.gif", "a.tif", "a.bmp", "notes.txt"}) writeFile(dir + "/" + name, "x");
    QDir().mkpath(dir + "/c.jpg");
    shot("p1", "d.jpg");
    // With its permissions cleared, d.jpg cannot be read, so it must show the caution image.
    QFile::setPermissions(dir + "/d.jpg", QFileDevice::Permissions());
    shot("p3", "z.jpg");
    shot("unlisted", "u.jpg");   // a folder of no listed playlist
    w1()->UpdateButton2->click();

    EXPECT_EQ(w4()->Listbox1X->ListCount(), 0);   // no movies, still a grid
    const QStringList names = gridNames();
    // Playlist by playlist, each folder in name order.
    EXPECT_EQ(names, (QStringList{"a.jpeg", "a.jpg", "a.png", "a.png.txt", "c.jpg", "d.jpg", "z.jpg"}));
    PreviewCanvas* g = w1()->PreviewCanvas1;
    for (const char* caution : {"a.png.txt", "c.jpg", "d.jpg"}) {
        PreviewableObject* item = g->item(indexOf(caution));
        item->update(160, 120);
        EXPECT_EQ(item->currentImage(), previews::caution()) << caution;
    }
    PreviewableObject* good = g->item(indexOf("a.jpg"));
    good->update(160, 120);
    // The thumbnail is 4 pixels narrower than the 160 cell and keeps 4:3: 156 × 3/4 = 117.
    EXPECT_EQ(good->currentImage().size(), QSize(156, 117));

    // The list folded to its header row (a click on it): no items, while the movie list still shows every movie.
    addMovie({"p1", "m", "a.jpg", "", "", "1", "10"});
    // Row 0 is the header row. Selecting it folds the list to that one row.
    w1()->selectPlaylistRow(0);
    ASSERT_EQ(w1()->Listbox1Model->ListCount(), 1);
    w1()->UpdateButton2->click();
    EXPECT_EQ(g->count(), 0);
    EXPECT_EQ(w4()->Listbox1Model->ListCount(), 1);
}

// A playlist is found by its key alone: a playlist without a folder whose shown name happens to be another
// playlist's key gets no items, so no picture shows twice.
TEST_F(Builder, GridFindsPlaylistFoldersByKeyOnly)
{
    // p2's shown name is "p1", but only p1's folder exists, so a.jpg must appear once.
    setPlaylists({"p1", "p2"}, {"Holidays", "p1"});
    shot("p1", "a.jpg");
    w1()->UpdateButton2->click();
    EXPECT_EQ(gridNames(), QStringList{"a.jpg"});
}

TEST_F(Builder, ClickingOrKeyingAThumbnailSelectsItsMovie)
{
    setPlaylists({"p1", "p2", "p3"});
    int n = 0;
    for (const char* p : {"p1", "p2", "p3"})
        for (int i = 0; i < 6; ++i) {
            const QString name = QString("%1-%2.jpg").arg(p).arg(i);
            // A hue step of 19 gives each of the 18 pictures its own colour.
            shot(p, name, QColor::fromHsv(n * 19 % 360, 200, 200));
            addMovie({p, QString("movie %1").arg(n++), name, "0", "1", "2", "1000"});
        }
    // Added after the original p2-3 movie, this row must never be the one selected.
    addMovie({"p2", "duplicate", "p2-3.jpg", "", "", "", ""});   // the first row with the name wins
    shot("p3", "stray.jpg");                                    // no movie names it
    shot("p1", "bare.jpg");
    addMovie({"p1", "bare name", "bare", "", "", "", ""});      // stored without extension: first pass
    w1()->UpdateButton2->click();
    ListModel* hidden = w4()->Listbox1X;
    // Lets queued events run so the grid is laid out before the clicks.
    QApplication::processEvents();

    for (const char* name : {"p1-0.jpg", "p2-3.jpg", "p3-5.jpg"}) {
        click(indexOf(name));
        ASSERT_GE(selectedMovie(), 0) << name;
        // Column 13 of the hidden list is dShotname.
        EXPECT_EQ(hidden->Cell(selectedMovie(), 13).toStdString(), name);
        EXPECT_NE(hidden->Cell(selectedMovie(), 1).toStdString(), "duplicate");
    }
    click(indexOf("bare.jpg"));
    EXPECT_EQ(hidden->Cell(selectedMovie(), 1), "bare name");
    const int before = selectedMovie();
    click(indexOf("stray.jpg"));
    // stray.jpg names no movie, so the previous selection stays.
    EXPECT_EQ(selectedMovie(), before);

    // An arrow key selects as a click does.
    PreviewCanvas* g = w1()->PreviewCanvas1;
    g->setSelectedIndex(indexOf("p1-0.jpg"));
    // Four Right steps from p1-0 are taken, skipping pictures whose match is not checked by name.
    for (int step = 0; step < 4; ++step) {
        g->Event_KeyDown(Qt::Key_Right);
        const QString name = gridNames().at(g->selectedIndex());
        if (name == "stray.jpg" || name == "bare.jpg") continue;
        ASSERT_GE(selectedMovie(), 0);
        EXPECT_EQ(hidden->Cell(selectedMovie(), 13), name);
    }

    // With the panel hidden nothing is selected.
    w4()->hide();
    // Clearing the selection first makes -1 proof that the click selected nothing.
    w4()->Listbox1->setCurrentIndex(QModelIndex());
    click(indexOf("p2-0.jpg"));
    EXPECT_EQ(selectedMovie(), -1);
    // The click must not reopen the hidden panel.
    EXPECT_FALSE(w4()->isVisible());
}

TEST_F(Builder, RebuildsAskedForDuringARebuildAreMergedIntoOne)
{
    setPlaylists({"p1"});
    for (int i = 0; i < 3; ++i) {
        shot("p1", QString("%1.jpg").arg(i));
        addMovie({"p1", QString("m%1").arg(i), QString("%1.jpg").arg(i), "", "", "", ""});
    }
    // Without the panel the rebuild makes it, and its opening asks for a rebuild of its own.
    w4()->close();
    QApplication::processEvents();
    ASSERT_EQ(Window4::existing(), nullptr);
    w1()->UpdateButton2->click();
    EXPECT_EQ(w1()->PreviewCanvas1->count(), 3);
    EXPECT_EQ(w4()->Listbox1X->ListCount(), 3);
    EXPECT_EQ(w4()->Listbox1Model->ListCount(), 3);
    // The merged rebuild must leave the flag cleared.
    EXPECT_FALSE(w1()->gridRebuilding);
}

TEST_F(Builder, RestoreViewMenuSliderAndScrollBar)
{
    setPlaylists({"p1", "p2", "p3"});
    // Even numbers go to p2 and odd to p1, 15 pictures each.
    for (int i = 0; i < 30; ++i) shot(i % 2 ? "p1" : "p2", QString("%1.jpg").arg(i));
    w1()->LastlistField1->setText("2");
    // "2" restores row 2 of the playlist list, counting the header as row 0.
    w1()->RestoreButton1->click();
    EXPECT_EQ(w1()->Listbox1->currentIndex().row(), 2);
    EXPECT_EQ(w1()->PreviewCanvas1->count(), 30);
    w1()->LastlistField1->setText("");   // empty: the header row, whose selection collapses the list
    w1()->RestoreButton1->click();
    EXPECT_EQ(w1()->Listbox1->currentIndex().row(), -1);
    w1()->LastlistField1->setText("2");
    w1()->RestoreButton1->click();       // the reload shows every playlist again
    EXPECT_EQ(w1()->Listbox1->currentIndex().row(), 2);

    PreviewCanvas* g = w1()->PreviewCanvas1;
    cSlider* slider = w1()->cSlider1;
    // Each handler returns false and sets the preview width to 25 %, 50 %, 100 %, 150 % and 200 %
    // of 160.
    struct View { bool (Window1::*handler)(); int width; } views[] = {
        {&Window1::_View25_Action, 40}, {&Window1::_View50_Action, 80}, {&Window1::_ViewNormal_Action, 160},
        {&Window1::_View150_Action, 240}, {&Window1::_View200_Action, 320}};
    for (const View& v : views) {
        EXPECT_FALSE((w1()->*v.handler)());
        EXPECT_EQ(g->previewWidth(), v.width);
        EXPECT_EQ(g->count(), 30);
        EXPECT_EQ(slider->value(), 160);   // the slider is left as it was
    }
    // The slider sets the cell size live, its release starts the rendering pass.
    slider->setValue(100);
    EXPECT_EQ(g->previewWidth(), 100);
    EXPECT_EQ(g->previewHeight(), 75);
    emit slider->MouseUp(10, 10, true);
    // Either rendering has begun or no item needed it.
    EXPECT_TRUE(g->isRendering() || !g->needsUpdate());
    // Waits up to 20000 ms for the rendering pass to finish.
    ASSERT_TRUE(waitFor([&] { return !g->isRendering(); }, 20000));
    // Scroll bar and grid in step both ways.
    g->setGridSize(300);
    EXPECT_EQ(w1()->ScrollBar1->maximum(), g->maxScrollValue());
    EXPECT_GT(g->maxScrollValue(), 0);
    w1()->ScrollBar1->setValue(50);
    EXPECT_EQ(g->scrollValue(), 50);
    // Down from the last item scrolls to the end, and the scroll bar must follow.
    g->setSelectedIndex(29);
    g->Event_KeyDown(Qt::Key_Down);
    EXPECT_EQ(w1()->ScrollBar1->value(), g->scrollValue());
    EXPECT_EQ(g->scrollValue(), g->maxScrollValue());
    // SetUp resets the grid but not the slider, so the slider is put back to 160 for later tests.
    slider->setValue(160);
}
