// The media-information window (mediainfo's report, run without a shell and without blocking) and
// the floating movie-information panel, with their translucency.
#include "core/App.h"
#include "mainwindow/Window1.h"
#include "platform/ListModel.h"
#include "profile/MovieEditing.h"
#include "profile/Window4.h"
#include "profile/Window5.h"
#include "profile/Window6.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMenuBar>
#include <QTimer>
#include <cmath>

using namespace testsupport;

namespace {

// gtest takes ownership of the StartedProgram environment and runs its SetUp before any test. The
// variable exists only to make the registration happen during static initialisation. Every test in
// the file therefore shares one started program and one temporary HOME, and that HOME outlives
// each individual test.
const auto* g_env = ::testing::AddGlobalTestEnvironment(new StartedProgram);
// Paths built from this shared home persist across tests. For that reason the fixture below gives
// each test its own numbered tools directory instead of reusing one.
TempHome* home() { return StartedProgram::home(); }

// Lists one movie at this path in the panel and selects it (or lists nothing).
void listMovie(const QString& path, bool select = true)
{
    // The panel keeps two models. Listbox1X holds the full hidden rows, and Listbox1Model holds
    // only the visible text. Both are filled so that the info action reads the path from the full
    // row.
    Window4* panel = Window4::instance();
    Rows x, shown;
    // A null path leaves both models empty. That gives the "nothing listed" case.
    if (!path.isNull()) {
        QStringList row;
        // The row gets 29 empty columns. Only column 1 (the name), column 2 (the path) and column
        // 28 are filled.
        for (int i = 0; i < 29; ++i) row << QString();
        row[1] = "Movie";
        row[2] = path;
        row[28] = "1";
        x.push_back(row);
        shown.push_back({"Movie"});
    }
    panel->Listbox1X->setRows(x);
    panel->Listbox1Model->setRows(shown);
    // Index 0 is used only when a row exists and select is true. Otherwise it is -1, so
    // listMovie(path, false) gives the listed-but-unselected case.
    MovieEditing::setListIndex(panel->Listbox1, select && !path.isNull() ? 0 : -1);
}

void closeAll()
{
    // Both windows are closed and their deferred deletions flushed. After that, existing() returns
    // nullptr, and the next test starts without a leftover window.
    if (Window5* w = Window5::existing()) w->close();
    if (Window6* w = Window6::existing()) w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// A stand-in for mediainfo that records its arguments (one per line, NUL-ended) and prints a report.
QString makeStandIn(const QString& dir, const QString& body)
{
    // The body follows a shebang line, so the script runs directly as an executable rather than
    // being handed to a shell by the caller.
    const QString p = dir + "/mediainfo";
    writeFile(p, ("#!/bin/sh\n" + body + "\n").toUtf8());
    // Owner-execute is added to whatever permissions writeFile left. Without it the process could
    // not be started at all.
    QFile::setPermissions(p, QFile::permissions(p) | QFileDevice::ExeOwner);
    return p;
}

// Each test starts and ends with the info program reset to an empty string. The real-mediainfo
// test sets no program of its own and relies on this reset.
class Info : public ::testing::Test {
protected:
    void SetUp() override
    {
        closeAll();
        MovieEditing::setInfoProgram(QString());
        // The counter gives "tools 1", "tools 2" and so on. Each test gets fresh scripts, and each
        // directory name contains a space.
        tools = home()->path("tools " + QString::number(++n));
        QDir().mkpath(tools);
    }
    void TearDown() override
    {
        MovieEditing::setInfoProgram(QString());
        closeAll();
    }
    QString tools;
    Recorder rec;
    // A static inline member, so the count carries across all tests in the run.
    static inline int n = 0;
};

} // namespace

// The alpha is value divided by maximum, but never below 0.1. For example, 50 of 100 gives 0.5,
// while 5 and 0 both give 0.1.
TEST(Translucency, AlphaHasAFloorOfOneTenth)
{
    const struct { int value; double alpha; } cases[] = {{0, 0.1}, {5, 0.1}, {10, 0.1}, {50, 0.5}, {95, 0.95},
                                                         {100, 1.0}};
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(translucencyAlpha(c.value, 100), c.alpha) << c.value;
}

// Both information windows share the same opacity behaviour, so one loop checks each.
TEST_F(Info, BothWindowsStay95PercentOpaque)
{
    Window5* w5 = Window5::instance();
    Window6* w6 = Window6::instance();
    for (QWidget* w : {static_cast<QWidget*>(w5), static_cast<QWidget*>(w6)}) {
        SCOPED_TRACE(w->objectName().toStdString());
        auto* slider = w->findChild<QSlider*>("Slider1");
        auto* timer = w->findChild<QTimer*>("Timer1");
        ASSERT_TRUE(slider && timer);
        EXPECT_EQ(w->windowTitle(), "Vistrelle");
        EXPECT_NEAR(w->windowOpacity(), 0.95, 0.01);
        EXPECT_EQ(timer->interval(), 2000);
        EXPECT_TRUE(timer->isActive());
        // A slider at 0 drops the window to the 0.1 floor from the test above.
        slider->setValue(0);
        EXPECT_NEAR(w->windowOpacity(), 0.1, 0.01);
        // At its normal 2000 ms interval, the timer would restore 0.95 at the edge of the 2000 ms
        // wait. A 10 ms interval makes it fire well within that wait.
        timer->setInterval(10);   // the timer sets it back to 95
        EXPECT_TRUE(waitFor([w] { return std::abs(w->windowOpacity() - 0.95) < 0.01; }, 2000));
    }
}

TEST_F(Info, BlackWindowsKeepAReadableMenuBar)
{
    // The black face is the windows' own; their menu bars keep the program's colours.
    for (QWidget* w : {static_cast<QWidget*>(Window5::instance()), static_cast<QWidget*>(Window6::instance())}) {
        SCOPED_TRACE(w->objectName().toStdString());
        // Only the window's own palette is black.
        EXPECT_EQ(w->palette().color(QPalette::Window), QColor(Qt::black));
        auto* bar = w->findChild<QMenuBar*>("MenuBar1");
        ASSERT_TRUE(bar);
        // QApplication::palette(bar) is the palette the application would give a menu bar. All
        // four roles must match it.
        const QPalette standard = QApplication::palette(bar);
        for (QPalette::ColorRole role : {QPalette::Window, QPalette::WindowText, QPalette::Button, QPalette::ButtonText})
            EXPECT_EQ(bar->palette().color(role), standard.color(role)) << int(role);
        // Checks that the text colour differs from the background, so the menu titles stay
        // visible.
        EXPECT_NE(bar->palette().color(QPalette::Window), bar->palette().color(QPalette::WindowText));
    }
}

TEST_F(Info, ReportRunsTheProgramWithThePathAsOneArgumentAndNoShell)
{
    const QString record = home()->path("record.txt");
    // The movie's directory and file name both contain $(touch canary) and backticks. If the path
    // ever went through a shell, the file would be created here, in the current directory.
    const QString canary = QDir::current().filePath("canary");   // where `touch canary` would land
    QFile::remove(canary);
    // printf writes each received argument followed by a NUL into the record file. One argument
    // equal to the path yields exactly path+NUL. Any splitting would add more NUL-ended pieces.
    const QString prog = makeStandIn(tools, "printf '%s\\0' \"$@\" > '" + record + "'\necho 'General report'");
    MovieEditing::setInfoProgram(prog);
    const QString dir = home()->path("it's a \"film\" $(touch canary)");
    QDir().mkpath(dir);
    // The leading "-x" could be taken for an option, and the semicolon for a command separator.
    // The test expects neither to happen.
    const QString movie = dir + "/-x; $(touch canary) `touch canary`.mkv";
    ASSERT_TRUE(writeFile(movie, "not really a movie"));
    listMovie(movie);

    QElapsedTimer t;
    t.start();
    MovieEditing::InfoButton1_Action(Window4::instance());
    // The action must return within a second. The report arrives later, which is why the next line
    // waits for it.
    EXPECT_LT(t.elapsed(), 1000);
    ASSERT_TRUE(waitFor([] { return Window5::existing() && !Window5::existing()->reportRunning()
                                    && !Window5::existing()->OutputArea->toPlainText().isEmpty(); }));
    EXPECT_EQ(Window5::existing()->OutputArea->toPlainText(), "General report\n");
    // Proves the program received one argument, byte for byte the movie path.
    EXPECT_EQ(readAll(record), movie + QChar(0));
    EXPECT_FALSE(QFile::exists(canary));
    EXPECT_TRUE(rec.messages.isEmpty());
    EXPECT_EQ(rec.beeps, 0);

    // A second report reuses the window and replaces the text.
    MovieEditing::setInfoProgram(makeStandIn(tools, "echo second"));
    Window5* first = Window5::existing();
    MovieEditing::InfoButton1_Action(Window4::instance());
    // The text must equal "second\n" exactly. That shows the earlier "General report" was
    // replaced, not appended to.
    ASSERT_TRUE(waitFor([] { return Window5::existing()->OutputArea->toPlainText() == "second\n"; }));
    EXPECT_EQ(Window5::existing(), first);
}

TEST_F(Info, MissingMovieOrProgramIsReportedAndMakesNoWindow)
{
    // Nothing listed, or nothing selected: nothing at all.
    listMovie(QString());
    MovieEditing::InfoButton1_Action(Window4::instance());
    listMovie(home()->path("x.mkv"), false);
    MovieEditing::InfoButton1_Action(Window4::instance());
    QCoreApplication::processEvents();
    EXPECT_TRUE(rec.messages.isEmpty());
    EXPECT_EQ(rec.beeps, 0);

    listMovie(home()->path("gone.mkv"));
    MovieEditing::InfoButton1_Action(Window4::instance());
    // A selected path whose file does not exist produces exactly one message and one beep, and no
    // report window.
    ASSERT_TRUE(waitFor([this] { return !rec.messages.isEmpty(); }));
    EXPECT_EQ(rec.messages, QStringList{"The movie cannot be found."});
    EXPECT_EQ(rec.beeps, 1);
    EXPECT_EQ(Window5::existing(), nullptr);

    const QString movie = home()->path("here.mkv");
    writeFile(movie, "x");
    listMovie(movie);
    MovieEditing::setInfoProgram(tools + "/no-such-mediainfo");
    // Only the messages are cleared, not the beeps. The count still being 1 afterwards shows the
    // missing-program error adds no beep.
    rec.messages.clear();
    MovieEditing::InfoButton1_Action(Window4::instance());
    ASSERT_TRUE(waitFor([this] { return !rec.messages.isEmpty(); }));
    EXPECT_EQ(rec.messages, QStringList{"An error has occured. Error - 0002"});
    EXPECT_EQ(rec.beeps, 1);
    EXPECT_EQ(Window5::existing(), nullptr);
}

TEST_F(Info, ASlowReportNeitherBlocksNorRunsForever)
{
    // exec makes sleep replace the shell. The process that is stopped is then the sleeping one
    // itself. "partial" is already printed before the wait begins.
    const QString prog = makeStandIn(tools, "echo partial\nexec sleep 30");
    Window5* w = Window5::instance();
    int ticks = 0;
    QTimer tick;
    // A 20 ms timer counts ticks while the report runs. More than 10 ticks means the event loop
    // ran for over 200 ms instead of being blocked.
    QObject::connect(&tick, &QTimer::timeout, [&ticks] { ++ticks; });
    tick.start(20);
    QElapsedTimer t;
    t.start();
    // With 800 as the third argument, the report must end well before the 30 s sleep, within the
    // 5000 ms wait. It must also keep the text printed so far.
    w->runReport(prog, home()->path("any.mkv"), 800);
    EXPECT_LT(t.elapsed(), 500);
    EXPECT_TRUE(w->reportRunning());
    ASSERT_TRUE(waitFor([w] { return !w->reportRunning(); }, 5000));
    EXPECT_LT(t.elapsed(), 5000);
    EXPECT_GT(ticks, 10);   // the event loop kept running meanwhile
    EXPECT_EQ(w->OutputArea->toPlainText(), "partial\n");

    // Closing the window while a report runs does not wait for the program.
    w->runReport(prog, home()->path("any.mkv"));
    t.restart();
    w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_LT(t.elapsed(), 1000);
    EXPECT_EQ(Window5::existing(), nullptr);
}

TEST_F(Info, RealMediainfoReportsOnARealMovie)
{
    // A real movie in a directory whose name holds a quote and a space. The path passes through
    // the same code as in the earlier script-based tests.
    const QString dir = home()->path("my 'films'");
    QDir().mkpath(dir);
    const QString movie = dir + "/clip one.mkv";
    ASSERT_TRUE(makeMovie(movie, 2));
    listMovie(movie);
    MovieEditing::InfoButton1_Action(Window4::instance());
    // The real program can be slow, so the wait here allows 20 s.
    ASSERT_TRUE(waitFor([] { return Window5::existing() && !Window5::existing()->reportRunning()
                                    && !Window5::existing()->OutputArea->toPlainText().isEmpty(); },
                        20000));
    const QString report = Window5::existing()->OutputArea->toPlainText();
    EXPECT_TRUE(report.startsWith("General")) << report.left(200).toStdString();
    EXPECT_TRUE(report.contains(movie)) << report.left(400).toStdString();
    EXPECT_TRUE(report.contains("Matroska"));
    EXPECT_TRUE(report.contains("Video"));
    EXPECT_TRUE(report.contains("Audio"));
}

TEST_F(Info, InformationPanelOpensBesideTheMovieListAndKeepsItsFlag)
{
    Window1* main = Window1::instance();
    Window4* panel = Window4::instance();
    // The panel is placed at a known spot so the new window's position can be checked.
    panel->move(100, 50);
    panel->resize(680, 450);
    // The flag field starts empty. It reads "1" after opening and "0" after closing.
    main->WinField6->setText(QString());
    const QStringList facts{"/movies/a b.mkv", "Matroska", "00:01:05", "720 x 480", "16:9", "25.000", "1 500 Kbps", ""};
    Window6::InfoIcon(facts);
    Window6* w = Window6::existing();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(main->WinField6->text(), "1");
    // The window's x is the panel's x plus 686 (100 gives 786), and its y equals the panel's y.
    // The move to x 200 below expects 886 for that reason.
    EXPECT_EQ(w->pos(), QPoint(786, 50));
    // Each of the eight facts appears in order in value labels 0 to 7.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(w->valueLabel(i)->text(), facts.at(i)) << i;
    EXPECT_EQ(w->StaticText7->text(), "Data size:");
    EXPECT_NEAR(w->windowOpacity(), 0.95, 0.01);

    // The icon again closes it; a tool's Close button with the flag at "0" does not make it.
    Window6::InfoIcon(facts);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(Window6::existing(), nullptr);
    EXPECT_EQ(main->WinField6->text(), "0");
    // With the flag at "0", CloseFromTool leaves no window behind.
    Window6::CloseFromTool();
    EXPECT_EQ(Window6::existing(), nullptr);

    // Opened again after the movie list moved: beside the new place. File > Close closes it.
    panel->move(200, 80);
    // Only the first fact is given here. The MovieText1 check below expects an empty string from
    // this one-fact call.
    Window6::InfoIcon({"/x.avi"});
    w = Window6::existing();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->pos(), QPoint(886, 80));
    EXPECT_EQ(w->MovieText1->text(), "");
    // The handler returns false after closing. It resets the flag to "0" just as the icon does.
    EXPECT_FALSE(w->_FileClose_Action());
    EXPECT_EQ(main->WinField6->text(), "0");
}
