// Commands act only on the row the user saw, and deletes happen whole or not at all: a movie row whose
// ID passed to another movie, a search hit kept across a delete, a playlist changed elsewhere, and
// playlists and pictures holding files that cannot be removed.
#include "test_mainwindow_fixture.h"

#include "mainwindow/preview/PreviewCanvas.h"
#include "mainwindow/preview/PreviewableObject.h"
#include "platform/Files.h"
#include "platform/Messages.h"
#include "profile/MovieEditing.h"
#include "profile/PanelActions.h"
#include "profile/Window4a.h"

#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <functional>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

const QString kMovieGone = QStringLiteral("This movie is no longer in the catalogue.");
const QString kPlaylistGone = QStringLiteral("This playlist is no longer in the catalogue.");
const QString kFolderNotDeleted = QStringLiteral("An error has occured: The playlist folder cannot be deleted.");

// Sets or clears one of a file's attribute marks (chattr +i / +a); false where the file system or the
// user may not.
bool setMark(const QString& path, int mark, bool on)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        flags = on ? (flags | mark) : (flags & ~mark);
        ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
}

// Answers the confirmation like the user, after running what happens meanwhile elsewhere.
class Meanwhile : public testsupport::Recorder {
public:
    int confirm(const msg::Confirm& c) override
    {
        if (during) during();
        during = nullptr;
        return Recorder::confirm(c);
    }
    std::function<void()> during;
};

class Identity : public mwtest::Started {
protected:
    void SetUp() override
    {
        mwtest::Started::SetUp();
        key = QStringLiteral("2026121410151");
        folder = QDir(playlists()).filePath(key);
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(db->insertRecord(QStringLiteral("Playlists"),
                                     {QStringLiteral("playName"), QStringLiteral("playNick"), QStringLiteral("playColor")},
                                     {key, QStringLiteral("Films"), QStringLiteral("0")}));
        panel = Window4::instance();
        movieFile = home.path(QStringLiteral("films/a 'film' $(x).mkv"));
        QDir().mkpath(home.path(QStringLiteral("films")));
        testsupport::writeFile(movieFile, "movie");
    }
    void TearDown() override
    {
        for (const QString& p : std::as_const(marked)) {
            setMark(p, FS_IMMUTABLE_FL, false);
            setMark(p, FS_APPEND_FL, false);
        }
        for (const QString& m : std::as_const(mounted)) ::umount2(QFile::encodeName(m).constData(), MNT_DETACH);
        mwtest::Started::TearDown();
    }
    // Marks a file; false (the test is skipped) where that cannot be done.
    bool mark(const QString& path, int flag)
    {
        if (!setMark(path, flag, true)) return false;
        marked << path;
        return true;
    }
    QString picture(const QString& name)
    {
        const QString p = folder + QLatin1Char('/') + name;
        EXPECT_TRUE(testsupport::writeFile(p, "jpeg"));
        return p;
    }
    qint64 movie(const QString& title, const QString& shot, const QString& address = QString())
    {
        EXPECT_TRUE(db->insertRecord(QStringLiteral("DVDs"),
                                     {QStringLiteral("dPlayName"), QStringLiteral("dTitle"), QStringLiteral("dAddress"),
                                      QStringLiteral("dShotname"), QStringLiteral("dGenre"), QStringLiteral("dRate")},
                                     {key, title, address.isEmpty() ? movieFile : address, shot,
                                      QStringLiteral("Drama"), QStringLiteral("7")}));
        return db->lastInsertId();
    }
    Rows movies() { return db->select(QStringLiteral("SELECT ID, dTitle, dAddress, dShotname FROM DVDs ORDER BY ID")); }
    Rows playlistRow() { return db->select(QStringLiteral("SELECT playNick FROM Playlists WHERE playName=?"), {key}); }
    // Lists the catalogue as the program does and selects a movie in the panel.
    void showLists(int movieRow = -1)
    {
        w->UpdateButton1->click();
        w->UpdateButton2->click();
        panel->setListIndex(movieRow);
    }
    int rowOfTitle(const QString& title)
    {
        for (int r = 0; r < panel->Listbox1X->ListCount(); ++r)
            if (panel->Listbox1X->Cell(r, panel::cTitle) == title) return r;
        return -1;
    }
    int playlistListRow()
    {
        for (int r = 1; r < w->Listbox1Model->ListCount(); ++r)
            if (w->Listbox1Model->Cell(r, 1) == key) return r;
        return -1;
    }
    QStringList gridFiles()
    {
        QStringList names;
        for (int i = 0; i < w->PreviewCanvas1->count(); ++i)
            if (auto* f = dynamic_cast<FilePreviewer*>(w->PreviewCanvas1->item(i))) names << QFileInfo(f->filePtr).fileName();
        names.sort();
        return names;
    }

    QString key, folder, movieFile;
    Window4* panel = nullptr;
    QStringList marked, mounted;
};

// The newest movie is deleted and another catalogued (here or in a second program on the same
// folder): it gets the freed ID. The list still shows the first one; no command may reach the other.
TEST_F(Identity, ARowWhoseIdPassedToAnotherMovieIsNeverActedOn)
{
    picture(QStringLiteral("alpha.jpg"));
    const QString echoShot = picture(QStringLiteral("echo.jpg"));
    movie(QStringLiteral("Title alpha"), QStringLiteral("alpha.jpg"));
    const qint64 echo = movie(QStringLiteral("Title echo"), QStringLiteral("echo.jpg"));
    showLists();
    ASSERT_EQ(rowOfTitle(QStringLiteral("Title echo")), 1);
    const Rows staleX = panel->Listbox1X->rows();
    const Rows staleShown = panel->Listbox1Model->rows();

    // Elsewhere: "Title echo" goes and "Title foxtrot" comes, from another file.
    ASSERT_TRUE(db->execute(QStringLiteral("DELETE FROM DVDs WHERE ID=?"), {echo}));
    ASSERT_TRUE(QFile::remove(echoShot));
    const QString foxShot = picture(QStringLiteral("foxtrot.jpg"));
    const QString foxFile = home.path(QStringLiteral("films/foxtrot.mkv"));
    testsupport::writeFile(foxFile, "movie");
    ASSERT_EQ(movie(QStringLiteral("Title foxtrot"), QStringLiteral("foxtrot.jpg"), foxFile), echo)
        << "the database hands the freed ID on";
    const Rows after = movies();
    auto bytes = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray foxBytes = bytes(foxShot);

    const QString pending = home.path(QStringLiteral("new shot.png"));
    QImage(80, 80, QImage::Format_RGB32).save(pending);
    panel->MediaPlayer1 = QStringLiteral("Player");
    WindowP::instance()->PlayerField1->setText(QStringLiteral("/bin/true"));
    const struct { const char* name; std::function<void()> command; } commands[] = {
        {"delete", [&] { MovieEditing::DeleteButton1_Action(panel, QStringLiteral("Title echo")); }},
        {"edit", [&] { MovieEditing::EditButton1_Action(panel); }},
        {"play", [&] { panel->Toolbar4_DropDownMenuAction(QString(), QStringLiteral("Player")); }},
        {"reveal the movie", [&] { panel->ShowButton1_Action(); }},
        {"reveal the screenshot", [&] { panel->ShowButton2_Action(); }},
        {"change the screenshot", [&] {
             panel->s2 = pending;
             panel->ChangeButton1_Action();
         }},
    };
    for (const auto& c : commands) {
        SCOPED_TRACE(c.name);
        panel->Listbox1X->setRows(staleX);
        panel->Listbox1Model->setRows(staleShown);
        panel->setListIndex(1);
        ASSERT_EQ(panel->TextFieldA1->text(), QStringLiteral("Title echo"));
        rec.messages.clear();
        rec.confirms.clear();
        c.command();
        EXPECT_EQ(rec.messages, QStringList{kMovieGone});
        EXPECT_TRUE(rec.confirms.isEmpty());
        EXPECT_EQ(Window4a::existing(), nullptr);
        EXPECT_EQ(movies(), after);
        EXPECT_EQ(bytes(foxShot), foxBytes);
        EXPECT_FALSE(QFile::exists(echoShot));
        // The lists were rebuilt from the catalogue.
        EXPECT_EQ(rowOfTitle(QStringLiteral("Title echo")), -1);
        EXPECT_EQ(rowOfTitle(QStringLiteral("Title foxtrot")), 1);
    }

    // From the rebuilt list, "Title foxtrot" is deleted as usual.
    panel->setListIndex(1);
    rec.messages.clear();
    MovieEditing::DeleteButton1_Action(panel, QStringLiteral("Title foxtrot"));
    EXPECT_TRUE(rec.messages.isEmpty()) << rec.messages.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(movies().size(), 1);
    EXPECT_FALSE(QFile::exists(foxShot));
}

// The swap happens while the confirmation or the edit dialog is open: the statement itself finds
// no row as the user saw it, and nothing changes.
TEST_F(Identity, ARowThatChangesBetweenTheCheckAndTheActIsLeftAlone)
{
    const QString echoShot = picture(QStringLiteral("echo.jpg"));
    const qint64 echo = movie(QStringLiteral("Title echo"), QStringLiteral("echo.jpg"));
    Rows after;
    auto swap = [&] {
        ASSERT_TRUE(db->execute(QStringLiteral("DELETE FROM DVDs WHERE ID=?"), {echo}));
        ASSERT_EQ(movie(QStringLiteral("Title foxtrot"), QStringLiteral("foxtrot.jpg"), home.path("films/f.mkv")), echo);
        after = movies();
    };

    Meanwhile meanwhile;
    showLists(0);
    meanwhile.during = swap;
    MovieEditing::DeleteButton1_Action(panel, QStringLiteral("Title echo"));
    EXPECT_EQ(meanwhile.confirms.size(), 1);
    EXPECT_EQ(meanwhile.messages, QStringList{kMovieGone});
    EXPECT_EQ(movies(), after);
    EXPECT_TRUE(QFile::exists(echoShot)) << "a picture goes only with its row";
    EXPECT_FALSE(db->inTransaction());

    // Edit: the dialog opens on "Title echo"; meanwhile it is replaced; Done writes nothing.
    ASSERT_TRUE(db->execute(QStringLiteral("DELETE FROM DVDs")));
    ASSERT_EQ(movie(QStringLiteral("Title echo"), QStringLiteral("echo.jpg")), echo);
    showLists(0);
    MovieEditing::EditButton1_Action(panel);
    Window4a* d = Window4a::existing();
    ASSERT_NE(d, nullptr);
    swap();
    meanwhile.messages.clear();
    d->TextFieldA1->setText(QStringLiteral("typed over"));
    d->DoneButton1->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(meanwhile.messages, QStringList{kMovieGone});
    EXPECT_EQ(movies(), after);
    EXPECT_EQ(Window4a::existing(), nullptr);
    msg::setResponder(&rec);
}

// A hit listed before a delete, then another file catalogued under the same title: it gets the same
// ID, and the old hit must not select it, on either search page.
TEST_F(Identity, AHitKeptAcrossADeleteNeverSelectsAnotherFileOfTheSameTitle)
{
    picture(QStringLiteral("calm.jpg"));
    movie(QStringLiteral("Storm"), QStringLiteral("storm.jpg"));
    const qint64 calm = movie(QStringLiteral("Calm"), QStringLiteral("calm.jpg"));
    showLists();
    panel->PopupMenu1->setCurrentIndex(1);
    panel->SearchField1->setText(QStringLiteral("Calm"));
    panel->SearchButton1_Action();
    panel->PopupMenu2->setCurrentIndex(1);
    panel->SearchField2->setText(QStringLiteral("Calm"));
    panel->SearchButton2_Action();
    ASSERT_EQ(panel->ListboxSModel->ListCount(), 1);
    ASSERT_EQ(panel->ListboxS1X->ListCount(), 1);

    panel->setListIndex(1);
    MovieEditing::DeleteButton1_Action(panel, QStringLiteral("Calm"));
    ASSERT_EQ(movies().size(), 1);
    const QString other = home.path(QStringLiteral("films/another calm.mkv"));
    ASSERT_EQ(movie(QStringLiteral("Calm"), QStringLiteral("calm2.jpg"), other), calm);
    showLists();
    ASSERT_EQ(rowOfTitle(QStringLiteral("Calm")), 1);

    const struct { const char* page; QTableView* hits; } pages[] = {{"Search 2", panel->ListboxS},
                                                                     {"Search 1", panel->ListboxS1}};
    for (const auto& p : pages) {
        SCOPED_TRACE(p.page);
        rec.messages.clear();
        MovieEditing::setListIndex(p.hits, -1);
        MovieEditing::setListIndex(p.hits, 0);
        EXPECT_EQ(panel->ListIndex(), -1);
        EXPECT_EQ(rec.messages, QStringList{kMovieGone});
    }

    // A new search finds the new file, and its hit selects it.
    panel->SearchButton1_Action();
    rec.messages.clear();
    MovieEditing::setListIndex(panel->ListboxS, 0);
    EXPECT_EQ(panel->ListIndex(), 1);
    EXPECT_EQ(panel->Listbox1X->Cell(1, panel::cAddress), other);
    EXPECT_TRUE(rec.messages.isEmpty());
}

TEST_F(Identity, APictureThatCannotBeRemovedKeepsItsMovieAndTheDeleteSaysWhy)
{
    const QString shot = picture(QStringLiteral("locked.jpg"));
    movie(QStringLiteral("Lambda"), QStringLiteral("locked.jpg"));
    const Rows before = movies();
    if (!mark(shot, FS_IMMUTABLE_FL)) GTEST_SKIP() << "this file system takes no immutable mark";
    showLists(0);
    MovieEditing::DeleteButton1_Action(panel, QStringLiteral("Lambda"));
    EXPECT_EQ(rec.messages, QStringList{QStringLiteral("An error has occured: The screenshot cannot be deleted.\n\n")
                                        + shot + QStringLiteral("\nIt is marked immutable.")});
    EXPECT_EQ(movies(), before);
    EXPECT_TRUE(QFile::exists(shot));
    EXPECT_EQ(gridFiles(), QStringList{QStringLiteral("locked.jpg")});
    EXPECT_FALSE(db->inTransaction());

    // A picture that another movie still names stays anyway: the mark does not keep the row then.
    movie(QStringLiteral("Mu"), QStringLiteral("locked.jpg"));
    showLists(rowOfTitle(QStringLiteral("Lambda")));
    rec.messages.clear();
    MovieEditing::DeleteButton1_Action(panel, QStringLiteral("Lambda"));
    EXPECT_TRUE(rec.messages.isEmpty()) << rec.messages.join(QLatin1Char('|')).toStdString();
    ASSERT_EQ(movies().size(), 1);
    EXPECT_EQ(movies().first().value(1), QStringLiteral("Mu"));
    EXPECT_TRUE(QFile::exists(shot));
}

// A playlist holding a.jpg, b.jpg and c.jpg, one of which cannot be removed: nothing is removed, every
// row stays, and the message names the file and why.
TEST_F(Identity, APlaylistHoldingAnEntryThatCannotBeRemovedKeepsEveryFileAndRow)
{
    const struct { const char* name; const char* locked; int flag; const char* reason; } cases[] = {
        {"immutable file", "b.jpg", FS_IMMUTABLE_FL, "It is marked immutable."},
        {"append-only file", "c.jpg", FS_APPEND_FL, "It is marked append-only."},
        {"immutable sub-folder", "sub", FS_IMMUTABLE_FL, "It is marked immutable."},
    };
    for (const char* n : {"a.jpg", "b.jpg", "c.jpg"}) {
        picture(QString::fromLatin1(n));
        movie(QString::fromLatin1(n), QString::fromLatin1(n));
    }
    QDir().mkpath(folder + QStringLiteral("/sub"));
    picture(QStringLiteral("sub/x.jpg"));
    const Rows before = movies();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString locked = folder + QLatin1Char('/') + QString::fromLatin1(c.locked);
        if (!mark(locked, c.flag)) GTEST_SKIP() << "this file system takes no attribute marks";
        showLists();
        w->selectPlaylistRow(playlistListRow());
        rec.messages.clear();
        w->_PlaylistDelete_Action();
        setMark(locked, c.flag, false);
        EXPECT_EQ(rec.messages, QStringList{kFolderNotDeleted + QStringLiteral("\n\n") + locked + QLatin1Char('\n')
                                            + QString::fromLatin1(c.reason)});
        for (const char* n : {"a.jpg", "b.jpg", "c.jpg", "sub/x.jpg"})
            EXPECT_TRUE(QFile::exists(folder + QLatin1Char('/') + QString::fromLatin1(n))) << n;
        EXPECT_EQ(movies(), before);
        EXPECT_EQ(playlistRow().size(), 1);
        EXPECT_FALSE(db->inTransaction());
    }
}

// Something still refuses after the check (here a folder that is a mount point): what went is
// reported by name, and the rows and the grid follow what is left on disk.
TEST_F(Identity, AnEntryThatFailsMidWayIsNamedAndRowsAndGridFollowTheDisk)
{
    const QString a = picture(QStringLiteral("a.jpg"));
    const QString c = picture(QStringLiteral("c.jpg"));
    const QString busy = folder + QStringLiteral("/b-mounted");
    QDir().mkpath(busy);
    if (::mount("vistrelle-test", QFile::encodeName(busy).constData(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "no mount allowed here";
    mounted << busy;
    movie(QStringLiteral("Alpha"), QStringLiteral("a.jpg"));
    movie(QStringLiteral("Charlie"), QStringLiteral("c.jpg"));
    showLists();
    w->selectPlaylistRow(playlistListRow());
    ASSERT_EQ(gridFiles(), (QStringList{QStringLiteral("a.jpg"), QStringLiteral("c.jpg")}));
    w->_PlaylistDelete_Action();
    ASSERT_EQ(rec.messages.size(), 1);
    EXPECT_EQ(rec.messages.first(), kFolderNotDeleted + QStringLiteral("\n\n") + busy + QLatin1Char('\n')
                                        + files::systemReason(EBUSY));
    EXPECT_FALSE(QFile::exists(a));
    EXPECT_TRUE(QFile::exists(c));
    EXPECT_EQ(playlistRow().size(), 1);
    const Rows left = movies();
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left.first().value(1), QStringLiteral("Charlie"));
    EXPECT_EQ(gridFiles(), QStringList{QStringLiteral("c.jpg")});
    EXPECT_EQ(w->playlistRow(), playlistListRow());
    EXPECT_FALSE(db->inTransaction());
}

// A playlist renamed, or deleted and made again under its key, by a second program: neither its
// delete nor its rename reaches the playlist that is there now.
TEST_F(Identity, APlaylistChangedElsewhereIsNeitherDeletedNorRenamed)
{
    const QString shot = picture(QStringLiteral("a.jpg"));
    movie(QStringLiteral("Alpha"), QStringLiteral("a.jpg"));
    const struct { const char* name; bool rename; } cases[] = {{"delete", false}, {"rename", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(db->execute(QStringLiteral("UPDATE Playlists SET playNick='Films' WHERE playName=?"), {key}));
        showLists();
        w->selectPlaylistRow(playlistListRow());
        if (c.rename) w->_PlaylistEdit_Action();
        ASSERT_TRUE(db->execute(QStringLiteral("UPDATE Playlists SET playNick='Renamed elsewhere' WHERE playName=?"),
                                {key}));
        rec.messages.clear();
        if (c.rename) {
            Window1a* d = Window1a::existing();
            ASSERT_NE(d, nullptr);
            d->TextField1->setText(QStringLiteral("Mine"));
            d->CreateButton1->click();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_EQ(Window1a::existing(), nullptr);
        } else {
            w->_PlaylistDelete_Action();
        }
        EXPECT_EQ(rec.messages, QStringList{kPlaylistGone});
        EXPECT_EQ(playlistRow(), (Rows{{QStringLiteral("Renamed elsewhere")}}));
        EXPECT_EQ(movies().size(), 1);
        EXPECT_TRUE(QFile::exists(shot));
        EXPECT_EQ(w->Listbox1Model->Cell(playlistListRow(), 0), QStringLiteral("Renamed elsewhere"));
    }
}

} // namespace
