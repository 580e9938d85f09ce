// The movie-list panel at catalogue scale: fills the panel with N movies (default 10,000) in a
// temporary HOME, then times a selection with its repaint, arrow-key moves and the two timers.
//   bench_panel [movies]          prints the figures
//   bench_panel --show [movies] [--tab N] [--row R]
//                                 leaves the program running with the panel on view (for a look)
#include "core/App.h"
#include "mainwindow/Window1.h"
#include "profile/Window4.h"
#include "../tests/test_panel_fixture.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QKeyEvent>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

namespace {
// Turns the timer's nanoseconds into milliseconds as a double, so short spans keep their
// fractions: 1,500,000 ns gives 1.5.
double msSince(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }
}

// Runs in a fixed order: it reads the arguments, sets up the temporary HOME and starts the App,
// makes the movie files and rows, and fills the panel; it then either leaves the panel on view or
// runs the timed loops.
int main(int argc, char** argv)
{
    QApplication qapp(argc, argv);
    // The program name is dropped, and --show counts wherever it stands in the list.
    const QStringList args = qapp.arguments().mid(1);
    const bool show = args.contains(QStringLiteral("--show"));
    // Six movies when showing and 10,000 otherwise; a positive number among the arguments
    // overrides either.
    int count = show ? 6 : 10000;
    int tab = 0, row = 0;
    // --tab and --row take the next argument only when there is one, and the ++i keeps that value
    // from being read as a count. Any other argument that parses as a positive integer becomes the
    // count, so "--show 50 --row 3" gives 50 movies with row 3 picked.
    for (int i = 0; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--tab") && i + 1 < args.size()) tab = args.at(++i).toInt();
        else if (args.at(i) == QLatin1String("--row") && i + 1 < args.size()) row = args.at(++i).toInt();
        else if (args.at(i).toInt() > 0) count = args.at(i).toInt();
    }

    // HOME is changed before App::start, so whatever start derives from HOME points into this
    // folder; the folder is removed when main returns.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    QDir(home.path()).mkpath(QStringLiteral("Documents"));
    // A failed start ends the run with status 1 before any file or row is made.
    if (!App::start()) return 1;
    App* app = App::existing();
    Window4* w = Window4::existing();
    const QString pl = QStringLiteral("2026121412345678");
    const QString folder = app->dFdr3 + QLatin1Char('/') + pl;
    QDir().mkpath(folder);
    const QString movies = home.path() + QStringLiteral("/Movies");
    QDir().mkpath(movies);

    // A real movie for the found mark, and screenshots at full HD size.
    const QString movie = movies + QStringLiteral("/movie one.mp4");
    QProcess::execute(QStringLiteral("ffmpeg"), {"-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                                 "testsrc=duration=2:size=320x240:rate=25", movie});
    // At most 40 pictures are made, and rows reuse them by i % shots: with 10,000 movies each
    // picture serves 250 rows.
    const int shots = qMin(count, 40);
    for (int i = 0; i < shots; ++i) {
        QImage img(1920, 1080, QImage::Format_RGB32);
        // Hue steps of 37 degrees wrap at 360, so shot 0 is at 0, shot 1 at 37 and shot 10 at 10.
        img.fill(QColor::fromHsv((i * 37) % 360, 160, 200));
        QPainter p(&img);
        p.setPen(Qt::black);
        QFont f = p.font();
        f.setPixelSize(300);
        p.setFont(f);
        p.drawText(img.rect(), Qt::AlignCenter, QString::number(i + 1));
        p.end();
        img.save(folder + QStringLiteral("/shot%1.jpg").arg(i), "JPG", 90);
    }

    QElapsedTimer t;
    t.start();
    // A single transaction wraps every insert, and insertMs includes the commit.
    app->myDB->begin();
    for (int i = 0; i < count; ++i) {
        // Rows with i % 3 == 2 point at a file that is never made, so rows 0 and 1 are found and
        // row 2 is missing.
        const bool here = i % 3 != 2;
        panelfixture::insertMovie(app->myDB, {
            {"dPlayName", pl}, {"dTitle", QStringLiteral("Movie number %1").arg(i + 1)},
            {"dAddress", here ? movie : movies + QStringLiteral("/gone %1.avi").arg(i)},
            {"dFormat", i % 2 ? "AVI" : "MPEG-4"}, {"dHour", QString::number(i % 3)}, {"dMin", QString::number(i % 60)},
            {"dSec", QString::number((i * 7) % 60)}, {"dWidth", "1920"}, {"dHeight", "1080"}, {"dAspect", "16:9"},
            {"dFPS", "25.000"}, {"dVBitrate", "4 500 Kbps"}, {"dShotname", QStringLiteral("shot%1.jpg").arg(i % shots)},
            {"dRelease", QString::number(1950 + i % 70)}, {"dGenre", "Drama"}, {"dDirector", "A. Director"},
            {"dCast", "One\nTwo\nThree"}, {"dRate", i % 4 ? QString::number(i % 10) : QString()},
            {"dNotes", "Notes of this movie."}, {"dMore2", QString::number(734003200LL + i * 1000LL)},
            {"theDate", "2026-12-14"}, {"theTime", QStringLiteral("10:%1:%2").arg(i / 60 % 60).arg(i % 60)}});
    }
    app->myDB->commit();
    const double insertMs = msSince(t);

    t.restart();
    panelfixture::fillPanel(w, app->myDB);
    const double fillMs = msSince(t);
    w->show();
    w->raise();
    // Lets show and raise take effect before anything else is timed.
    QApplication::processEvents();

    if (show) {
        if (Window1* main = Window1::existing()) main->move(0, 0);   // the panel docks beside it
        w->TabPanel1->setCurrentIndex(tab);
        w->setListIndex(row);
        // The window stays up until the user quits, and exec's result becomes the exit status;
        // App::destroy is not reached on this path.
        return qapp.exec();
    }

    // A selection: the profile fill with its thumbnail, then the repaint it causes.
    const int picks = 200;
    // With 10,000 movies the picks land on rows 0, 7919, 5838, 3757 and so on (i * 7919 mod
    // count). repaint() paints at once, so the painting falls inside the timed span.
    t.restart();
    for (int i = 0; i < picks; ++i) {
        w->setListIndex(int((i * 7919LL) % count));
        w->repaint();
    }
    const double selectMs = msSince(t) / picks;

    // Arrow keys through the list.
    w->setListIndex(0);
    w->Listbox1->setFocus();
    t.restart();
    for (int i = 0; i < picks; ++i) {
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
        // sendEvent delivers the key press synchronously, so the move and the fill it causes
        // finish before the repaint.
        QApplication::sendEvent(w->Listbox1, &down);
        w->repaint();
    }
    const double arrowMs = msSince(t) / picks;
    // The row reached is printed so that a run where moves stopped early, for example at the last
    // row, shows in the output.
    const int arrivedAt = w->ListIndex();

    // The timers, with a movie selected and with none.
    const int ticks = 2000;
    t.restart();
    // The slot is called directly, with no waiting on a timer. The milliseconds times 1000 over
    // the ticks give microseconds each, so 40 ms over 2000 ticks is 20 us.
    for (int i = 0; i < ticks; ++i) w->Timer1_Action();
    const double timer1Us = msSince(t) * 1000 / ticks;
    // -1 clears the selection, so Timer2 is measured with nothing selected, as its printed line
    // says.
    w->setListIndex(-1);
    t.restart();
    for (int i = 0; i < ticks; ++i) w->Timer2_Action();
    const double timer2Us = msSince(t) * 1000 / ticks;

    std::printf("movies: %d\n", count);
    std::printf("insert rows: %.1f ms\n", insertMs);
    std::printf("fill both lists: %.1f ms\n", fillMs);
    std::printf("select a row + profile + repaint: %.2f ms each (%d picks, 1920x1080 screenshots)\n", selectMs, picks);
    std::printf("arrow key + profile + repaint: %.2f ms each (%d moves, now at row %d)\n", arrowMs, picks, arrivedAt);
    std::printf("Timer1 tick (movie selected): %.1f us\n", timer1Us);
    std::printf("Timer2 tick (nothing selected, already clear): %.1f us\n", timer2Us);
    App::destroy();
    return 0;
}
