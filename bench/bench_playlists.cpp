// How long the playlist list takes with a large catalogue: 1,000 playlists and 10,000 movies.
// Prints the time of the main window's opening, of a reload (UpdateButton1), of folding and
// unfolding by the header row, and of adding and deleting one playlist. Opening the window and deleting a
// playlist both run the rebuild of the movie lists and the thumbnail grid.
#include "core/App.h"
#include "mainwindow/Window1.h"
#include "platform/Messages.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>

namespace {
class Quiet : public msg::Responder {
public:
    void message(const QString& t) override { std::printf("message: %s\n", qPrintable(t)); }
    void beep() override {}
    int confirm(const msg::Confirm& c) override { return c.defaultButton; }
    QString openFile(const QString&, const QStringList&) override { return {}; }
    QString saveFile(const QString&, const QString&, const QStringList&) override { return {}; }
    QString selectFolder(const QString&, const QString&) override { return {}; }
};
} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    QDir(home.path()).mkpath(QStringLiteral("Documents"));
    QApplication app(argc, argv);
    Quiet quiet;
    msg::setResponder(&quiet);

    // Fill the catalogue first, then time a fresh start on it.
    if (!App::start()) return 1;
    Database* db = App::instance()->myDB;
    db->begin();
    for (int p = 0; p < 1000; ++p) {
        const QString key = QStringLiteral("20260101%1").arg(100000 + p);
        db->insertRecord(QStringLiteral("Playlists"), {QStringLiteral("playName"), QStringLiteral("playNick"),
                                                       QStringLiteral("playOrder"), QStringLiteral("playColor")},
                         {key, QStringLiteral("Playlist %1").arg(p), QString(""), QString::number(p % 9)});
        QDir(App::instance()->dFdr3).mkdir(key);
        for (int m = 0; m < 10; ++m)
            db->insertRecord(QStringLiteral("DVDs"), {QStringLiteral("dPlayName"), QStringLiteral("dTitle")},
                             {key, QStringLiteral("Movie %1-%2").arg(p).arg(m)});
    }
    db->commit();
    delete Window1::existing();

    QElapsedTimer t;
    t.start();
    Window1* w = Window1::instance();
    std::printf("opening the main window: %lld ms (%d rows)\n", t.elapsed(), w->playlistRowCount());
    t.restart();
    for (int i = 0; i < 10; ++i) w->UpdateButton1->click();
    std::printf("reload (UpdateButton1): %.1f ms each\n", t.elapsed() / 10.0);
    t.restart();
    w->selectPlaylistRow(0);
    w->selectPlaylistRow(0);
    std::printf("fold and unfold by the header row: %lld ms\n", t.elapsed());
    t.restart();
    w->Listbox1->viewport()->grab();
    std::printf("drawing the visible rows: %lld ms\n", t.elapsed());
    t.restart();
    const QString key = w->addPlaylist(false);
    std::printf("adding a playlist: %lld ms\n", t.elapsed());
    for (int r = 1; r < w->playlistRowCount(); ++r)
        if (w->Listbox1Model->Cell(r, 1) == key) w->selectPlaylistRow(r);
    t.restart();
    w->RemoveButton1->click();
    std::printf("deleting it: %lld ms (%d rows left)\n", t.elapsed(), w->playlistRowCount());
    return 0;
}
