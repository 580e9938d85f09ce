// The main window: layout and resizing, the playlist list's header switch and drawing, opening,
// docking, the Window menu, Preferences, and quitting and starting again (in a child process).
#include "test_mainwindow_fixture.h"

#include "core/Toolbars.h"
#include "mainwindow/DropWell.h"
#include "mainwindow/PlaylistDelegate.h"
#include "mainwindow/preview/PreviewCanvas.h"
#include "mainwindow/preview/cSlider.h"

#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMenuBar>
#include <QProcess>
#include <QTimer>
#include <QToolBar>
#include <cstdio>

using mwtest::click;
using mwtest::clickRow;

namespace {

// Looks a control up by object name among Content's children; a missing name gives an empty
// rectangle, so the comparison fails with that name instead of crashing.
QRect placed(Window1* w, const char* name)
{
    QWidget* c = w->Content->findChild<QWidget*>(QString::fromLatin1(name));
    return c ? c->geometry() : QRect();
}

class MainWindow : public mwtest::Started {};

TEST_F(MainWindow, ControlsKeepTheirEdgesWhenTheWindowIsResized)
{
    // Rectangles in Content coordinates. PreviewCanvas1 sticks to all four edges, so 590 x 590
    // becomes 690 x 640; cSlider1 sticks to right and bottom, so it moves from (545, 608) to (645,
    // 658) at the same size; Canvas1 sticks to top and left and does not change.
    struct Case { const char* name; QRect design; QRect grown; };
    // Grown by 100 x 50: each control keeps its distance to the edges it sticks to.
    const Case cases[] = {
        {"PreviewCanvas1", {205, 5, 590, 590}, {205, 5, 690, 640}},
        {"ScrollBar1", {801, 0, 16, 600}, {901, 0, 16, 650}},
        {"cSlider1", {545, 608, 200, 27}, {645, 658, 200, 27}},
        {"Listbox1", {0, 155, 200, 416}, {0, 155, 200, 466}},
        {"Canvas1", {0, 5, 200, 150}, {0, 5, 200, 150}},
        {"CheckBox1", {20, 23, 90, 20}, {20, 23, 90, 20}},
        {"StaticText01", {40, 23, 65, 20}, {40, 23, 65, 20}},
        {"DropCanvas0", {116, 18, 64, 64}, {116, 18, 64, 64}},
        {"DropCanvas1", {-82, 40, 64, 64}, {-82, 40, 64, 64}},
        {"SizeACanvas", {510, 606, 20, 18}, {610, 656, 20, 18}},
        {"SizeBCanvas", {760, 601, 35, 31}, {860, 651, 35, 31}},
        {"ZKWTText", {0, 606, 100, 20}, {0, 656, 100, 20}},
        {"CanvasControl", {-1, 571, 202, 24}, {-1, 621, 202, 24}},
        {"CanvasADC1", {0, 572, 32, 22}, {0, 622, 32, 22}},
        {"CanvasADC2", {32, 572, 32, 22}, {32, 622, 32, 22}},
        {"CanvasADC3", {64, 572, 32, 22}, {64, 622, 32, 22}},
    };
    // Content sits below the chrome height, so the window's limits are a content range of 410 x
    // 400 to 1920 x 1200 plus that height.
    const int chrome = w->chromeHeight();
    EXPECT_EQ(w->Content->geometry(), QRect(0, chrome, 816, 630));
    EXPECT_EQ(w->minimumSize(), QSize(410, 400 + chrome));
    EXPECT_EQ(w->maximumSize(), QSize(1920, 1200 + chrome));
    EXPECT_TRUE(w->toolbar->isVisible());
    EXPECT_EQ(w->toolbar->geometry().width(), w->width());
    for (const Case& c : cases) EXPECT_EQ(placed(w, c.name), c.design) << c.name;
    // Read before resizing, so the checks afterwards show that growing from the same top-left
    // corner leaves the position fields alone.
    const QString left = w->LeftField1->text(), top = w->TopField1->text();

    w->setContentSize(916, 680);
    EXPECT_EQ(w->Content->size(), QSize(916, 680));
    for (const Case& c : cases) EXPECT_EQ(placed(w, c.name), c.grown) << c.name;
    EXPECT_EQ(w->toolbar->geometry().width(), 916);
    EXPECT_EQ(w->LeftField1->text(), left) << "a resize that keeps the corner is no move";
    EXPECT_EQ(w->TopField1->text(), top);

    // The Window menu's Normal goes back to the layout's size.
    w->_WindowNormal_Action();
    EXPECT_EQ(w->Content->size(), QSize(816, 630));
    // Every control goes back to its design rectangle, not only the content size.
    for (const Case& c : cases) EXPECT_EQ(placed(w, c.name), c.design) << c.name;
}

TEST_F(MainWindow, ServiceControlsStartAsTheOtherWindowsExpect)
{
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Vistrelle"));
    for (const char* name : {"UpdateButton1", "UpdateButton2", "ChangeButton1", "RemoveButton1", "RestoreButton1",
                             "QCaptureButton1", "PrefButton1", "PlaylistField", "LastlistField1", "WinField4",
                             "WinField6", "LeftField1", "TopField1"}) {
        // findChild searches the whole window, so each control must exist somewhere under it as
        // well as start hidden.
        QWidget* c = w->findChild<QWidget*>(QString::fromLatin1(name));
        ASSERT_NE(c, nullptr) << name;
        EXPECT_FALSE(c->isVisible()) << name;
    }
    EXPECT_EQ(w->Listbox1X->ColumnCount(), 4);
    // The fourth column carries each playlist's colour code, which the drawing test later reads as
    // a cell.
    EXPECT_EQ(w->Listbox1X->headerData(3, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("playColor"));
    EXPECT_EQ(w->OutputListbox->ColumnCount(), 3);
    // Starting ranges: the scroll bar 0 to 300 in steps of 20, the slider 60 to 320 at 160.
    EXPECT_EQ(w->ScrollBar1->maximum(), 300);
    EXPECT_EQ(w->ScrollBar1->pageStep(), 20);
    EXPECT_EQ(w->cSlider1->minimum(), 60);
    EXPECT_EQ(w->cSlider1->maximum(), 320);
    EXPECT_EQ(w->cSlider1->value(), 160);
    EXPECT_EQ(w->ZKWTText->toolTip(), QStringLiteral("Click to visit Quonbury's website"));
    EXPECT_EQ(w->CanvasADC1->toolTip(), QStringLiteral("Click to add a PlayList"));
    // With no playlists loaded the add-playlist control starts disabled while CanvasADC2 is
    // usable.
    EXPECT_FALSE(w->CanvasADC1->isEnabled());
    EXPECT_TRUE(w->CanvasADC2->isEnabled());
    EXPECT_TRUE(w->Showlist);
    // An empty catalogue: the header row alone, nothing selected, fields as the drop wells read them.
    EXPECT_EQ(w->playlistRowCount(), 1);
    EXPECT_EQ(w->playlistRow(), -1);
    EXPECT_EQ(w->Listbox1Model->Cell(0, 0), QStringLiteral("PLAYLISTS"));
    EXPECT_TRUE(w->PlaylistField->text().isEmpty());
    EXPECT_TRUE(w->LastlistField1->text().isEmpty());
    EXPECT_EQ(w->WinField4->text(), QStringLiteral("1"));
}

class PlaylistList : public MainWindow {
protected:
    void SetUp() override
    {
        MainWindow::SetUp();
        // Three playlists whose nick takes the key's ninth character, so "2026010122222" becomes
        // "List 2"; playOrder is left empty and each gets colour code "2".
        for (const char* key : {"2026010111111", "2026010122222", "2026010133333"})
            ASSERT_TRUE(db->insertRecord(QStringLiteral("Playlists"),
                                         {QStringLiteral("playName"), QStringLiteral("playNick"),
                                          QStringLiteral("playOrder"), QStringLiteral("playColor")},
                                         {QString::fromLatin1(key), QStringLiteral("List ") + QLatin1Char(key[8]),
                                          QString(), QStringLiteral("2")}));
        // Twelve movies, all filed under the second playlist, give row 2 a count of 12 and the
        // others 0.
        for (int i = 0; i < 12; ++i)
            ASSERT_TRUE(db->insertRecord(QStringLiteral("DVDs"), {QStringLiteral("dPlayName")},
                                         {QStringLiteral("2026010122222")}));
        // The hidden update button reloads the list from the catalogue; the rows inserted above
        // show only after it.
        w->UpdateButton1->click();
    }
    // What the list shows after a step: row count including the header, selected row (-1 for
    // none), LastlistField1 and PlaylistField texts, and the Showlist flag.
    struct State { int rows; int selected; const char* last; const char* key; bool showlist; };
    void expectState(const State& s, const char* step)
    {
        // Labels each failure with its step, since one test checks several states in turn.
        SCOPED_TRACE(step);
        EXPECT_EQ(w->playlistRowCount(), s.rows);
        EXPECT_EQ(w->playlistRow(), s.selected);
        EXPECT_EQ(w->LastlistField1->text(), QString::fromLatin1(s.last));
        EXPECT_EQ(w->PlaylistField->text(), QString::fromLatin1(s.key));
        EXPECT_EQ(w->Showlist, s.showlist);
    }
};

TEST_F(PlaylistList, LoadsRowsWithCountsAndSelectsRowOne)
{
    ASSERT_EQ(w->playlistRowCount(), 4);
    // Row 2 holds nick, key, movie count and colour code, in column order.
    EXPECT_EQ(w->Listbox1Model->rowCells(2),
              (QStringList{QStringLiteral("List 2"), QStringLiteral("2026010122222"), QStringLiteral("12"),
                           QStringLiteral("2")}));
    EXPECT_EQ(w->Listbox1Model->Cell(1, 2), QStringLiteral("0"));
    // Listbox1X counts 3 where playlistRowCount counts 4; the difference is the header row.
    EXPECT_EQ(w->Listbox1X->ListCount(), 3);
    // After a load row 1 is selected: LastlistField1 holds the row number as text and
    // PlaylistField that row's key.
    expectState({4, 1, "1", "2026010111111", true}, "loaded");
    // A row goes into OutputListbox first so that the selection change below has something to
    // empty.
    w->OutputListbox->AddRow(QStringLiteral("1"));
    clickRow(w, 3);
    expectState({4, 3, "3", "2026010133333", true}, "a playlist row");
    EXPECT_EQ(w->OutputListbox->ListCount(), 0) << "every selection change empties the import's scratch list";
}

TEST_F(PlaylistList, TheHeaderRowFoldsAndUnfoldsTheList)
{
    const State loaded{4, 1, "1", "2026010111111", true};
    // Folding leaves only the header, clears the key and writes "-1" as the last row.
    const State folded{1, -1, "-1", "", false};
    const State reloadedFolded{4, 1, "1", "2026010111111", false};

    clickRow(w, 0);
    expectState(folded, "first click on the header folds");
    // A reload while folded brings the rows back and selects row 1 but leaves Showlist off, so the
    // next header click reloads instead of folding; from there the clicks alternate folded and
    // loaded.
    w->UpdateButton1->click();
    expectState(reloadedFolded, "a reload from elsewhere keeps Showlist");
    clickRow(w, 0);
    expectState(loaded, "the header with Showlist off reloads");
    clickRow(w, 0);
    expectState(folded, "and the next click folds again");
    clickRow(w, 0);
    expectState(loaded, "unfolded");

    // The keyboard moves the selection onto the header like a click.
    w->Listbox1->setFocus();
    // Up from row 1 lands on row 0, the header, and must act as a click on it.
    QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
    QApplication::sendEvent(w->Listbox1, &up);
    expectState(folded, "Up onto the header");

    // Pressing the header and moving before the release folds once, not twice.
    clickRow(w, 0);
    const QPoint at = w->Listbox1->visualRect(w->Listbox1Model->index(0, 0)).center();
    // Mouse events go to the viewport, where the view receives mouse input.
    mwtest::sendMouse(w->Listbox1->viewport(), QEvent::MouseButtonPress, at, Qt::LeftButton);
    mwtest::sendMouse(w->Listbox1->viewport(), QEvent::MouseMove, at + QPoint(3, 2), Qt::LeftButton);
    mwtest::sendMouse(w->Listbox1->viewport(), QEvent::MouseButtonRelease, at + QPoint(3, 2), Qt::LeftButton);
    expectState(folded, "press, move, release");
}

TEST_F(PlaylistList, RowsAreDrawnWithBadgeIconAndSelection)
{
    // Selection gradient: the top colour at the top, the bottom colour approached at the bottom.
    EXPECT_EQ(playlistart::gradientColour(QColor(80, 171, 233), QColor(0, 117, 215), 0, 22), QColor(80, 171, 233));
    // At 11 of 22 each channel is halfway: (80+0)/2 = 40, (171+117)/2 = 144, (233+215)/2 = 224.
    EXPECT_EQ(playlistart::gradientColour(QColor(80, 171, 233), QColor(0, 117, 215), 11, 22), QColor(40, 144, 224));
    for (int code = 0; code <= 8; ++code) EXPECT_FALSE(playlistart::colourIcon(QString::number(code)).isNull());
    // Codes "0" to "8" have icons; "9" and an empty code give a null pixmap.
    EXPECT_TRUE(playlistart::colourIcon(QStringLiteral("9")).isNull());
    EXPECT_TRUE(playlistart::colourIcon(QString()).isNull());

    // Sized to Listbox1's design rectangle so the row rectangles and pixel positions are fixed
    // before the grab.
    w->Listbox1->resize(200, 416);
    const QImage img = w->Listbox1->viewport()->grab().toImage();
    const QRect header = w->Listbox1->visualRect(w->Listbox1Model->index(0, 0));
    const QRect selected = w->Listbox1->visualRect(w->Listbox1Model->index(1, 0));
    const QRect badge = w->Listbox1->visualRect(w->Listbox1Model->index(2, 2));
    EXPECT_EQ(header.height(), 22);
    EXPECT_EQ(badge.width(), 50);
    EXPECT_EQ(img.pixelColor(100, 150), QColor(214, 221, 229)) << "the list's own background";
    EXPECT_EQ(img.pixelColor(header.left() + 150, header.top() + 1), QColor(214, 221, 229));
    const QColor edge = img.pixelColor(selected.left() + 150, selected.top());
    // Two colours are accepted for the selected row's top line; this test does not fix which one
    // is drawn.
    EXPECT_TRUE(edge == QColor(15, 145, 224) || edge == QColor(145, 145, 145)) << edge.name().toStdString();
    // The badge sits in row 2's 50-pixel count cell; (8, 11) is a point inside it.
    EXPECT_EQ(img.pixelColor(badge.left() + 8, badge.top() + 11), QColor(137, 151, 185));
    // The colour icon of code "2" stands at (15, 2) of the name cell.
    const QImage icon = playlistart::colourIcon(QStringLiteral("2")).toImage();
    const QRect row2 = w->Listbox1->visualRect(w->Listbox1Model->index(2, 0));
    // Compares the icon's pixel (5, 8) with the same point offset by (15, 2) inside row 2's name
    // cell.
    EXPECT_EQ(img.pixelColor(row2.left() + 15 + 5, row2.top() + 2 + 8), icon.pixelColor(5, 8));
}

class OpenedWithSettings : public MainWindow {
protected:
    OpenedWithSettings()
    {
        // Written in the constructor, so the files exist before the fixture's SetUp runs.
        QDir().mkpath(home.dataFolder() + QStringLiteral("/Playlists"));
        // Left 120, top 70, Auto shot on, the movie list shown at start.
        testsupport::writeFile(home.dataFolder() + QStringLiteral("/Preferences.txt"),
                               "120\n70\n\n0\n1\n\n\n\n\n\n\n1\n\n\n\n");
        // URLs.txt gets five entries followed by five empty lines.
        testsupport::writeFile(home.dataFolder() + QStringLiteral("/URLs.txt"), "a\nb\nc\nd\ne\n\n\n\n\n\n");
    }
};

TEST_F(OpenedWithSettings, OpensAtItsPlaceWithThePanelDockedAndAutoShotOn)
{
    EXPECT_EQ(w->pos(), QPoint(120, 70));
    EXPECT_EQ(w->LeftField1->text(), QStringLiteral("120"));
    EXPECT_EQ(w->TopField1->text(), QStringLiteral("70"));
    Window4* panel = Window4::existing();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    // Docked means right of the main window with a 10-pixel gap, at the same top.
    EXPECT_EQ(panel->pos(), QPoint(120 + w->Width() + 10, 70));
    EXPECT_EQ(w->WinField4->text(), QStringLiteral("1"));

    EXPECT_TRUE(w->CheckBox1->isChecked());
    // With the box checked DropCanvas1 takes the visible spot at (116, 18) while DropCanvas0 is
    // parked at x -116, hidden and disabled; unchecking swaps the two.
    EXPECT_EQ(w->DropCanvas1->pos(), QPoint(116, 18));
    EXPECT_TRUE(w->DropCanvas1->isVisible() && w->DropCanvas1->isEnabled());
    EXPECT_EQ(w->DropCanvas0->pos(), QPoint(-116, 18));
    EXPECT_FALSE(w->DropCanvas0->isVisible() || w->DropCanvas0->isEnabled());
    w->CheckBox1->setChecked(false);
    EXPECT_EQ(w->DropCanvas0->pos(), QPoint(116, 18));
    EXPECT_TRUE(w->DropCanvas0->isVisible() && w->DropCanvas0->isEnabled());
    EXPECT_FALSE(w->DropCanvas1->isVisible());

    // Every move docks the panel again; a resize does not.
    w->move(300, 200);
    EXPECT_EQ(w->LeftField1->text(), QStringLiteral("300"));
    EXPECT_EQ(w->TopField1->text(), QStringLiteral("200"));
    // Each move rewrites both position fields and puts the panel at the new docking spot.
    EXPECT_EQ(panel->pos(), QPoint(300 + w->Width() + 10, 200));
    const QPoint docked = panel->pos();
    w->setContentSize(900, 630);
    EXPECT_EQ(panel->pos(), docked);
    panel->hide();
    w->move(310, 210);
    EXPECT_EQ(panel->pos(), QPoint(310 + w->Width() + 10, 210)) << "a hidden panel follows too";
}

TEST_F(MainWindow, PanelFlagWindowMenuAndPreferences)
{
    Window4* panel = Window4::existing();
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(panel->isVisible()) << "line 12 is not \"1\": the panel exists, hidden";
    w->_WindowShowDVD_Action();
    EXPECT_TRUE(panel->isVisible());
    // Setting WinField4 to "0" hides the panel at once; the same instance remains, so it is
    // hidden, not destroyed.
    w->WinField4->setText(QStringLiteral("0"));
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(Window4::existing(), panel);

    panel->show();
    w->move(200, 150);
    // Opening Preferences hides both the panel and the main window and places the Preferences
    // window at the main window's left.
    w->PrefButton1->click();
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(w->isVisible());
    WindowP* prefs = WindowP::existing();
    ASSERT_NE(prefs, nullptr);
    EXPECT_TRUE(prefs->isVisible());
    EXPECT_EQ(prefs->pos(), QPoint(200, 94));

    w->show();
    w->_WindowFull_Action();
    EXPECT_TRUE(w->isFullScreen());
    w->_WindowNormal_Action();
    EXPECT_FALSE(w->isFullScreen());
    // Leaving full screen restores the layout's content size.
    EXPECT_EQ(w->Content->size(), QSize(816, 630));
}

// Quitting and the next start run in child copies of this program, since quitting ends the process.
TEST(QuitAndRestart, ChildRun)
{
    // The parent sets the phase: "quit" and "close" end the app by the two routes, and any other
    // value, such as "restart", only reports where the windows opened.
    const QByteArray phase = qgetenv("VISTRELLE_TEST_CHILD");
    if (phase.isEmpty()) GTEST_SKIP() << "runs only as the child of QuitWritesThePositionAndTheNextStartOpensThere";
    ASSERT_TRUE(App::start());
    Window1* w = Window1::existing();
    Window4* panel = Window4::existing();
    ASSERT_TRUE(w && panel);
    // Read by the parent: main window left and top, panel position, and whether the panel is
    // shown.
    std::printf("OPEN %d %d PANEL %d %d %d\n", w->Left(), w->Top(), panel->x(), panel->y(), int(panel->isVisible()));
    // Flushed at once because output to a pipe is buffered and the parent reads it only after the
    // child ends.
    std::fflush(stdout);
    if (phase == "quit" || phase == "close") {
        // The new position is what ending the app must save to Preferences.txt.
        w->move(140, 90);
        // Queued with a zero delay so the quit or close runs inside the event loop that exec
        // starts below.
        QTimer::singleShot(0, w, [w, phase] {
            if (phase == "quit")
                w->_FileQuit_Action();
            else
                w->close();
        });
        QElapsedTimer t;
        t.start();
        const int rc = QApplication::exec();
        // Exit code, milliseconds spent in exec, and whether a panel is still visible afterwards.
        std::printf("EXIT %d %lld %d\n", rc, t.elapsed(), int(Window4::existing() && Window4::existing()->isVisible()));
        std::fflush(stdout);
    }
}

TEST(QuitAndRestart, QuitWritesThePositionAndTheNextStartOpensThere)
{
    // The child runs with a filter selecting ChildRun; this guard also keeps the parent test out
    // of any child run.
    if (!qgetenv("VISTRELLE_TEST_CHILD").isEmpty()) GTEST_SKIP();
    testsupport::TempHome home;
    QDir().mkpath(home.dataFolder() + QStringLiteral("/Playlists"));
    const QString prefs = home.dataFolder() + QStringLiteral("/Preferences.txt");
    // Left 100 and top 50; the twelfth line "1" shows the panel at start.
    testsupport::writeFile(prefs, "100\n50\n\n0\n0\n\n\n\n\n\n\n1\n\n\n\n");
    testsupport::writeFile(home.dataFolder() + QStringLiteral("/URLs.txt"), "a\nb\nc\nd\ne\n\n\n\n\n\n");

    auto run = [&](const char* phase) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // A temporary HOME so the child reads and writes these files rather than the user's, and
        // the offscreen platform so it needs no display.
        env.insert(QStringLiteral("HOME"), home.home());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("VISTRELLE_TEST_CHILD"), QString::fromLatin1(phase));
        p.setProcessEnvironment(env);
        // Standard input is the null device, so the child never waits on a terminal.
        p.setStandardInputFile(QProcess::nullDevice());
        p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=QuitAndRestart.ChildRun")});
        EXPECT_TRUE(p.waitForFinished(30000)) << phase;
        EXPECT_EQ(p.exitCode(), 0) << phase << p.readAllStandardError().toStdString();
        return QString::fromUtf8(p.readAllStandardOutput());
    };
    auto line = [](const QString& out, const QString& start) {
        // Returns the words after the first line starting with the prefix, or an empty list when
        // there is none.
        for (const QString& l : out.split(QLatin1Char('\n')))
            if (l.startsWith(start)) return l.mid(start.size()).split(QLatin1Char(' '));
        return QStringList();
    };

    for (const char* phase : {"quit", "close"}) {
        SCOPED_TRACE(phase);
        // Rewritten on each pass because the previous pass saved 140 and 90.
        testsupport::writeFile(prefs, "100\n50\n\n0\n0\n\n\n\n\n\n\n1\n\n\n\n");
        const QString first = run(phase);
        EXPECT_EQ(line(first, QStringLiteral("OPEN ")),
                  (QStringList{"100", "50", "PANEL", "926", "50", "1"}));
        const QStringList exit = line(first, QStringLiteral("EXIT "));
        ASSERT_EQ(exit.size(), 3) << first.toStdString();
        EXPECT_EQ(exit.at(0), QStringLiteral("0"));
        if (QByteArray(phase) == "quit") {
            // Only the menu's Quit is timed; closing the window has no time bound here.
            EXPECT_GE(exit.at(1).toInt(), 1500) << "the quit thread ends the program about 2 s later";
            EXPECT_LE(exit.at(1).toInt(), 6000);
        }
        EXPECT_EQ(exit.at(2), QStringLiteral("0")) << "the panel was closed";
        const QStringList lines = testsupport::readAll(prefs).split(QLatin1Char('\n'));
        ASSERT_GE(lines.size(), 15);
        // The first two lines hold the moved position, and the twelfth keeps the panel flag.
        EXPECT_EQ(lines.at(0), QStringLiteral("140"));
        EXPECT_EQ(lines.at(1), QStringLiteral("90"));
        EXPECT_EQ(lines.at(11), QStringLiteral("1"));

        const QString second = run("restart");
        // The restart opens where the last run left it: 140 + 816 + 10 = 966 for the panel.
        EXPECT_EQ(line(second, QStringLiteral("OPEN ")), (QStringList{"140", "90", "PANEL", "966", "90", "1"}));
    }
}

} // namespace
