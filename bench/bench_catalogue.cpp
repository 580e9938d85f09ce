// How the movie lists and the thumbnail grid hold up on a large catalogue.
//
//   bench_catalogue [P [N]]      P playlists (default 1000), N movies (default 10000)
//
// Makes a temporary catalogue (a real SQLCipher file, P playlist folders, one small real JPEG screenshot
// per movie), then starts the program's own start-up in a child process and measures there, in one run:
//   floor     every DVDs row read with a bare SQLCipher step loop, plus every playlist folder listed
//   rebuild   the whole UpdateButton2 rebuild (both movie lists and the grid)
//   start-up  from launch to both lists filled and the first screen of the grid painted
//   memory    peak resident memory of the program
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
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <dirent.h>
#include <sqlcipher/sqlite3.h>
#include <vector>

namespace {

const QStringList kColumns = {"dPlayName", "dTitle", "dAddress", "dOrder", "dFormat", "dHour", "dMin", "dSec",
                              "dWidth", "dHeight", "dAspect", "dFPS", "dVBitrate", "dShotname", "dRelease",
                              "dGenre", "dDirector", "dCast", "dRate", "dNotes", "dMore1", "dMore2", "dMore3",
                              "dMore4", "dMore5", "dMore6", "theDate", "theTime"};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

long peakKb()
{
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

QByteArray jpeg(int variant)
{
    QImage img(320, 240, QImage::Format_RGB32);
    img.fill(QColor::fromHsv(variant * 23 % 360, 160, 200));
    QPainter p(&img);
    p.setPen(Qt::white);
    p.drawText(img.rect(), Qt::AlignCenter, QStringLiteral("Movie %1").arg(variant));
    p.drawEllipse(40 + variant % 100, 60, 80, 80);
    p.end();
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "JPEG", 80);
    return bytes;
}

int makeCatalogue(int playlists, int movies)
{
    if (!App::start()) return 1;
    Database* db = App::instance()->myDB;
    const QString folder = App::instance()->dFdr3;
    std::vector<QByteArray> shots;
    for (int v = 0; v < 32; ++v) shots.push_back(jpeg(v));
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
    while (grid->screenPaints() == 0 && sinceLists.elapsed() < 20000)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    const double gridAfterLists = sinceLists.nsecsElapsed() / 1e6;
    const double startup = double(listsAt - launchedAt) + gridAfterLists;
    const int movies = w4->Listbox1X->ListCount();
    const int items = grid->count();

    std::vector<double> floors, rebuilds, coldRebuilds;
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
        QApplication::processEvents();
    }
    for (int i = 0; i < 3; ++i) {
        previews::clearCache();
        QElapsedTimer t;
        t.start();
        w1->UpdateButton2->click();
        coldRebuilds.push_back(t.nsecsElapsed() / 1e6);
        QApplication::processEvents();
    }
    const long peakLists = peakKb();

    // A full rendering pass at a new cell size, as after the slider is let go.
    QElapsedTimer pass;
    pass.start();
    grid->setGridSize(120);
    grid->update();
    while (grid->isRendering()) QApplication::processEvents(QEventLoop::AllEvents, 5);
    QApplication::processEvents();
    const double passMs = pass.nsecsElapsed() / 1e6;
    const qint64 decodesBefore = previews::decodeCount();
    grid->setGridSize(160);   // back to a size seen before: new decodes only for what the cache dropped
    grid->update();
    while (grid->isRendering()) QApplication::processEvents(QEventLoop::AllEvents, 5);
    const long peakPass = peakKb();

    const double f = median(floors);
    const double r = median(rebuilds);
    std::printf("movies in the lists        %d (grid items %d, playlist rows %d)\n", movies, items,
                w1->Listbox1Model->ListCount() - 1);
    std::printf("floor (bare read + list)   %8.1f ms\n", f);
    std::printf("rebuild (UpdateButton2)    %8.1f ms   (previews not cached: %.1f ms)\n", r, median(coldRebuilds));
    std::printf("rebuild / floor            %8.2f       (target <= 5)\n", f > 0 ? r / f : 0);
    std::printf("start-up to lists + grid   %8.1f ms   (target <= 2000)\n", startup);
    std::printf("  of which: launch to QApplication %lld ms, App::start %lld ms, after it %lld ms\n",
                mainAt - launchedAt, startedAt - mainAt, listsAt - startedAt);
    std::printf("first grid screen after lists %5.1f ms   (target <= 500)\n", gridAfterLists);
    std::printf("peak memory (lists, grid)  %8.1f MB   (target < 300)\n", peakLists / 1024.0);
    std::printf("full render pass at 120    %8.1f ms   (%lld decodes for the pass back at 160)\n", passMs,
                previews::decodeCount() - decodesBefore);
    std::printf("peak memory after passes   %8.1f MB\n", peakPass / 1024.0);
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && qstrcmp(argv[1], "--child") == 0) return child(QByteArray(argv[2]).toLongLong());
    const int playlists = argc > 1 ? qMax(1, atoi(argv[1])) : 1000;
    const int movies = argc > 2 ? qMax(1, atoi(argv[2])) : 10000;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    QDir(home.path()).mkpath("Documents");
    {
        int qargc = 1;
        QApplication qapp(qargc, argv);
        QElapsedTimer t;
        t.start();
        if (makeCatalogue(playlists, movies) != 0) return 1;
        std::printf("catalogue of %d playlists, %d movies made in %.1f s\n", playlists, movies, t.elapsed() / 1000.0);
        std::fflush(stdout);
    }
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.setStandardInputFile(QProcess::nullDevice());
    const qint64 launch = QDateTime::currentMSecsSinceEpoch();
    p.start(QString::fromLocal8Bit(argv[0]), {"--child", QString::number(launch)});
    p.waitForFinished(-1);
    return p.exitCode();
}
