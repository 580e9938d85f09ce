// How the movie lists and the thumbnail grid hold up on a large catalogue.
//
//   bench_catalogue [P [N [WxH ...]]]   P playlists (default 1000), N movies (default 10000),
//                                       screenshot sizes (default 640x360 1920x1080)
//
// For each screenshot size: makes a temporary catalogue (a real SQLCipher file, P playlist folders, one real
// JPEG screenshot file per movie), then starts the program's own start-up in a child process and measures
// there, in one session as a user has it:
//   floor      every DVDs row read with a bare SQLCipher step loop, plus every playlist folder listed
//   rebuild    the whole UpdateButton2 rebuild (both movie lists and the grid)
//   start-up   from launch to both lists filled and the first screen of the grid showing its pictures
//   scrolling  the whole grid, row by row through the scroll bar, each screen shown complete: the GUI
//              thread's own CPU time per row step (paint and taking the workers' pictures)
//   sizes      five cell sizes, each set and rendered as after a slider release: the process's CPU time
//   memory     peak resident memory (VmHWM) after start-up, after the scrolling and after the sizes
#include "BenchFigures.h"
#include "core/App.h"
#include "mainwindow/Window1.h"
#include "mainwindow/preview/PreviewCanvas.h"
#include "platform/ListModel.h"
#include "profile/Window4.h"

#include <QApplication>
#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <numeric>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <sqlcipher/sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

const QStringList kColumns = {"dPlayName", "dTitle", "dAddress", "dOrder", "dFormat", "dHour", "dMin", "dSec",
                              "dWidth", "dHeight", "dAspect", "dFPS", "dVBitrate", "dShotname", "dRelease",
                              "dGenre", "dDirector", "dCast", "dRate", "dNotes", "dMore1", "dMore2", "dMore3",
                              "dMore4", "dMore5", "dMore6", "theDate", "theTime"};

long peakKb()
{
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

double processCpuMs() { return benchfig::cpuSeconds() * 1e3; }

double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// A picture with some of a movie frame's detail: a gradient, shapes, a title and a little grain.
QByteArray jpeg(int variant, QSize size)
{
    QImage img(size, QImage::Format_RGB32);
    QLinearGradient sky(0, 0, size.width(), size.height());
    sky.setColorAt(0, QColor::fromHsv(variant * 23 % 360, 160, 90));
    sky.setColorAt(1, QColor::fromHsv((variant * 23 + 120) % 360, 120, 230));
    QPainter p(&img);
    p.fillRect(img.rect(), sky);
    p.setRenderHint(QPainter::Antialiasing);
    const double u = size.width() / 320.0;
    for (int i = 0; i < 24; ++i) {
        p.setBrush(QColor::fromHsv((variant * 37 + i * 53) % 360, 150, 80 + (i * 29) % 170));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF((i * 97 + variant * 13) % 320 * u, (i * 61 + variant * 7) % 240 * u * 0.75),
                      (10 + i * 7 % 40) * u, (8 + i * 11 % 30) * u);
    }
    QFont font;
    font.setPixelSize(int(28 * u));
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(img.rect(), Qt::AlignCenter, QStringLiteral("Movie %1").arg(variant));
    p.end();
    quint32 seed = quint32(variant) * 2654435761u + 1;
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int d = int(seed >> 28) - 8;
            const QRgb c = line[x];
            line[x] = qRgb(qBound(0, qRed(c) + d, 255), qBound(0, qGreen(c) + d, 255), qBound(0, qBlue(c) + d, 255));
        }
    }
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "JPEG", 80);
    return bytes;
}

int makeCatalogue(int playlists, int movies, QSize shotSize)
{
    if (!App::start()) return 1;
    Database* db = App::instance()->myDB;
    const QString folder = App::instance()->dFdr3;
    std::vector<QByteArray> shots;
    for (int v = 0; v < 32; ++v) shots.push_back(jpeg(v, shotSize));
    std::printf("screenshots %dx%d, %lld bytes on average\n", shotSize.width(), shotSize.height(),
                qint64(std::accumulate(shots.begin(), shots.end(), qint64(0),
                                       [](qint64 a, const QByteArray& b) { return a + b.size(); }) / 32));
    db->begin();
    for (int p = 0; p < playlists; ++p) {
        const QString key = QStringLiteral("20261214%1%2%3").arg(p / 60).arg(p % 60).arg(p % 1000, 3, 10, QChar('0'));
        db->insertRecord("Playlists", {"playName", "playNick", "playOrder", "playColor"},
                         {key, QStringLiteral("Playlist %1").arg(p), "", QString::number(p % 9)});
        QDir().mkpath(folder + "/" + key);
    }
    const Rows keys = db->select("SELECT playName FROM Playlists ORDER BY ID");
    for (int i = 0; i < movies; ++i) {
        const QString key = keys.at(i % playlists).at(0);
        const QString shot = QStringLiteral("shot%1.jpg").arg(i);
        QFile f(folder + "/" + key + "/" + shot);
        if (!f.open(QIODevice::WriteOnly) || f.write(shots[size_t(i % 32)]) <= 0) return 1;
        const QString title = QStringLiteral("Movie number %1").arg(i);
        db->insertRecord("DVDs", kColumns,
                         {key, title, "/home/someone/Movies/" + title + ".mkv", "", "Matroska",
                          QString::number(i % 3), QString::number(i % 60), QString::number(i % 59), "1280", "720",
                          "16:9", "25.000", "1 500 Kbps", shot, "2009", "Drama", "A Director", "Some Actor, Another Actor",
                          "4", "Notes on the movie, a line of text of moderate length.", "https://example.org/m",
                          QString::number(700000000LL + i * 12345LL), "", "", "", "", "14/12/2026",
                          QStringLiteral("10:%1:%2").arg(i / 60 % 60, 2, 10, QChar('0')).arg(i % 60, 2, 10, QChar('0'))});
    }
    db->commit();
    if (db->error()) {
        std::printf("catalogue: %s\n", qPrintable(db->errorMessage()));
        return 1;
    }
    return 0;
}

// The floor: every DVDs row read by a bare step loop, every playlist folder listed.
// The database is opened and keyed before the clock starts (the program's own connection is open too).
double floorMs(sqlite3* db, const QString& playlists)
{
    QElapsedTimer t;
    t.start();
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT dPlayName, dTitle, dAddress, dOrder, dFormat, dHour, dMin, dSec, dWidth, dHeight, "
                       "dAspect, dFPS, dVBitrate, dShotname, dRelease, dGenre, dDirector, dCast, dRate, dNotes, "
                       "dMore1, dMore2, dMore3, dMore4, dMore5, dMore6, theDate, theTime, ID FROM DVDs",
                       -1, &st, nullptr);
    size_t bytes = 0;
    while (sqlite3_step(st) == SQLITE_ROW)
        for (int c = 0; c < 29; ++c) {
            sqlite3_column_text(st, c);
            bytes += size_t(sqlite3_column_bytes(st, c));
        }
    sqlite3_finalize(st);
    size_t entries = 0;
    if (DIR* top = opendir(playlists.toUtf8().constData())) {
        while (dirent* e = readdir(top)) {
            if (e->d_name[0] == '.') continue;
            if (DIR* d = opendir((playlists.toUtf8() + "/" + e->d_name).constData())) {
                while (readdir(d)) ++entries;
                closedir(d);
            }
        }
        closedir(top);
    }
    const double ms = t.nsecsElapsed() / 1e6;
    if (bytes == 0 || entries == 0) std::printf("floor read nothing\n");
    return ms;
}

int child(qint64 launchedAt)
{
    int argc = 1;
    char name[] = "bench_catalogue";
    char* argv[] = {name, nullptr};
    QApplication qapp(argc, argv);
    const qint64 mainAt = QDateTime::currentMSecsSinceEpoch();
    if (!App::start()) return 1;
    const qint64 startedAt = QDateTime::currentMSecsSinceEpoch();
    Window1* w1 = Window1::instance();
    Window4* w4 = Window4::instance();
    // The real start-up fills both lists: the playlist list when the main window is made, the movie lists and
    // the grid in its opening. Nothing is filled here.
    if (w1->Listbox1Model->ListCount() <= 1 || w4->Listbox1X->ListCount() == 0) {
        std::printf("start-up left a list empty (%d playlist rows, %d movies)\n", w1->Listbox1Model->ListCount(),
                    w4->Listbox1X->ListCount());
        return 1;
    }
    const qint64 listsAt = QDateTime::currentMSecsSinceEpoch();
    QElapsedTimer sinceLists;
    sinceLists.start();
    PreviewCanvas* grid = w1->PreviewCanvas1;
    // The screen is complete when the workers are done with it and every cell on it shows its picture.
    const auto screenComplete = [grid] {
        const bool idle = grid->visibleQueueSize() == 0;
        QApplication::processEvents();
        if (!idle || grid->screenPaints() == 0 || grid->visibles().empty()) return false;
        for (int k : grid->visibles())
            if (!grid->isRendered(k) || grid->item(k)->currentImage().isNull()) return false;
        return true;
    };
    const auto waitScreen = [&](int ms) {
        QElapsedTimer t;
        t.start();
        while (!screenComplete() && t.elapsed() < ms) QThread::usleep(200);
    };
    const auto waitIdle = [&] {   // sleeping between looks, so that waiting costs no CPU of its own
        while (grid->isRendering()) {
            QApplication::processEvents();
            QThread::usleep(500);
        }
        QApplication::processEvents();
    };
    waitScreen(20000);
    const double gridAfterLists = sinceLists.nsecsElapsed() / 1e6;
    const double startup = double(listsAt - launchedAt) + gridAfterLists;
    const int movies = w4->Listbox1X->ListCount();
    const int items = grid->count();
    waitIdle();
    const long peakStart = peakKb();

    std::vector<double> floors, rebuilds;
    sqlite3* db = nullptr;
    sqlite3_open_v2(App::instance()->myDB->file().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    const QByteArray key = App::databaseKey();
    sqlite3_key(db, key.constData(), int(key.size()));
    sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    for (int i = 0; i < 5; ++i) floors.push_back(floorMs(db, App::instance()->dFdr3));
    sqlite3_close(db);
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer t;
        t.start();
        w1->UpdateButton2->click();
        rebuilds.push_back(t.nsecsElapsed() / 1e6);
        waitScreen(20000);
    }

    // The whole grid, row by row through the scroll bar, each screen shown complete before the next step.
    QScrollBar* bar = w1->ScrollBar1;
    std::vector<double> stepGui, stepCall;
    for (int v = 0; v < bar->maximum();) {
        v = qMin(bar->maximum(), v + bar->singleStep());
        const double cpu0 = threadCpuMs();
        QElapsedTimer call;
        call.start();
        bar->setValue(v);
        stepCall.push_back(call.nsecsElapsed() / 1e6);
        waitScreen(20000);
        stepGui.push_back(threadCpuMs() - cpu0);
    }
    waitIdle();
    const long peakScrolled = peakKb();
    bar->setValue(0);
    waitScreen(20000);

    // Five sizes as after a slider release, then five more: the peak must not grow with them.
    std::vector<double> sizeCpu, sizeWall;
    long peakFive = 0;
    const int sizes[] = {120, 240, 80, 300, 160, 200, 100, 280, 60, 160};
    for (int i = 0; i < 10; ++i) {
        const double cpu0 = processCpuMs();
        QElapsedTimer t;
        t.start();
        grid->setGridSize(sizes[i]);
        grid->update();
        waitIdle();
        sizeCpu.push_back(processCpuMs() - cpu0);
        sizeWall.push_back(t.nsecsElapsed() / 1e6);
        if (i == 4) peakFive = peakKb();
    }
    const long peakTen = peakKb();

    const auto mean = [](const std::vector<double>& v) {
        return v.empty() ? 0.0 : std::accumulate(v.begin(), v.end(), 0.0) / double(v.size());
    };
    const auto top = [](const std::vector<double>& v) { return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end()); };
    const auto p95 = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[size_t(double(v.size() - 1) * 0.95)];
    };
    const double f = benchfig::median(floors);
    const double r = benchfig::median(rebuilds);
    std::printf("movies in the lists        %d (grid items %d, playlist rows %d, %d decoding threads)\n", movies, items,
                w1->Listbox1Model->ListCount() - 1, grid->renderWorkers());
    std::printf("floor (bare read + list)   %8.1f ms\n", f);
    std::printf("rebuild (UpdateButton2)    %8.1f ms\n", r);
    std::printf("rebuild / floor            %8.2f       (target <= 5)\n", f > 0 ? r / f : 0);
    std::printf("start-up to first screen   %8.1f ms   (target <= 2000)\n", startup);
    std::printf("  of which: launch to QApplication %lld ms, App::start %lld ms, lists %lld ms, grid screen %.1f ms\n",
                mainAt - launchedAt, startedAt - mainAt, listsAt - startedAt, gridAfterLists);
    std::printf("row steps through the grid %8zu\n", stepGui.size());
    std::printf("GUI thread per row step    %8.2f ms mean, %.2f ms p95, %.2f ms max   (target <= 16)\n",
                mean(stepGui), p95(stepGui), top(stepGui));
    std::printf("  scroll bar call (paint)  %8.2f ms mean, %.2f ms max (step %d)\n", mean(stepCall), top(stepCall),
                int(std::max_element(stepCall.begin(), stepCall.end()) - stepCall.begin()));
    std::printf("CPU per size change        %8.0f ms mean, %.0f ms max   (target <= 3000; wall %.0f ms mean)\n",
                mean(sizeCpu), top(sizeCpu), mean(sizeWall));
    std::printf("  each:");
    for (int i = 0; i < 10; ++i) std::printf(" %d:%.0f", sizes[i], sizeCpu[size_t(i)]);
    std::printf(" ms\n");
    std::printf("peak memory after start-up %8.1f MiB\n", peakStart / 1024.0);
    std::printf("peak after whole scroll    %8.1f MiB\n", peakScrolled / 1024.0);
    std::printf("peak after five sizes      %8.1f MiB   (target < 250)\n", peakFive / 1024.0);
    std::printf("peak after ten sizes       %8.1f MiB   (must not grow)\n", peakTen / 1024.0);
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && qstrcmp(argv[1], "--child") == 0) return child(QByteArray(argv[2]).toLongLong());
    if (argc >= 6 && qstrcmp(argv[1], "--make") == 0) {
        int qargc = 1;
        QApplication qapp(qargc, argv);
        QElapsedTimer t;
        t.start();
        const int playlists = atoi(argv[2]);
        const int movies = atoi(argv[3]);
        if (makeCatalogue(playlists, movies, QSize(atoi(argv[4]), atoi(argv[5]))) != 0) return 1;
        std::printf("catalogue of %d playlists, %d movies made in %.1f s\n", playlists, movies, t.elapsed() / 1000.0);
        std::fflush(stdout);
        return 0;
    }
    const int playlists = argc > 1 ? qMax(1, atoi(argv[1])) : 1000;
    const int movies = argc > 2 ? qMax(1, atoi(argv[2])) : 10000;
    std::vector<QSize> shotSizes;
    for (int i = 3; i < argc; ++i) {
        const QList<QByteArray> wh = QByteArray(argv[i]).split('x');
        if (wh.size() == 2 && wh[0].toInt() > 0 && wh[1].toInt() > 0) shotSizes.emplace_back(wh[0].toInt(), wh[1].toInt());
    }
    if (shotSizes.empty()) shotSizes = {QSize(640, 360), QSize(1920, 1080)};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const auto run = [&](const QStringList& args) {
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        p.setStandardInputFile(QProcess::nullDevice());
        p.start(QString::fromLocal8Bit(argv[0]), args);
        p.waitForFinished(-1);
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : 1;
    };
    int failed = 0;
    for (const QSize shot : shotSizes) {
        QTemporaryDir home;
        qputenv("HOME", home.path().toUtf8());
        QDir(home.path()).mkpath("Documents");
        if (run({"--make", QString::number(playlists), QString::number(movies), QString::number(shot.width()),
                 QString::number(shot.height())}) != 0)
            return 1;
        ::sync();   // the new files reach the disk before the clock starts, as for a catalogue made long ago
        failed |= run({"--child", QString::number(QDateTime::currentMSecsSinceEpoch())});
        std::printf("\n");
        std::fflush(stdout);
    }
    return failed;
}
