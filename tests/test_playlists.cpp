// Playlist commands: keys, add, rename and recolour through Window1a, delete with its folder.
#include "test_mainwindow_fixture.h"

#include "mainwindow/PlaylistDelegate.h"

#include <QDateTime>
#include <QFile>
#include <QKeyEvent>
#include <unistd.h>

using mwtest::click;

namespace {

// Every key in these tests begins with this fixed day's eight digits, so the cases below only vary
// the time and the tick count that form the key's tail.
QDateTime at(int h, int m, int s) { return QDateTime(QDate(2026, 3, 4), QTime(h, m, s)); }

// An empty string counts as not digits-only, so an add that failed and returned an empty key fails
// this check too.
bool digitsOnly(const QString& s)
{
    if (s.isEmpty()) return false;
    for (QChar c : s)
        if (!c.isDigit()) return false;
    return true;
}

// Tests playlist commands on the main window through the fixture's window `w`, database `db`,
// recorder `rec` and home folder. The clock and tick count are fixed before each add so that its
// key can be predicted.
class Playlists : public mwtest::Started {
protected:
    // Adds with a fixed clock and tick count through the add button (menu form: the menu item).
    QString add(const QDateTime& when, qint64 ticks, bool menuForm = false)
    {
        // Both hooks are replaced on every add, so a later add with other values never reuses an
        // earlier clock or tick count.
        w->keyClock = [when] { return when; };
        w->keyTicks = [ticks] { return ticks; };
        // The row count is taken first so that exactly one new row marks a successful add.
        const int before = int(playlistRows().size());
        if (menuForm) {
            w->_PlaylistAdd_Action();
        } else {
            // The button is disabled until Timer1 fires (see the next test), so its action is run
            // by hand before the click.
            w->Timer1_Action();
            click(w->CanvasADC1);
        }
        const Rows rows = playlistRows();
        // Returns an empty string unless exactly one row was added; the failure tests rely on
        // this. Otherwise it returns the key in column 0 of the last row.
        return rows.size() == before + 1 ? rows.last().value(0) : QString();
    }
    void addMovie(const QString& key, const QString& title)
    {
        // Links a movie to a playlist through its dPlayName, so that deletion can be checked to
        // remove these rows.
        ASSERT_TRUE(db->insertRecord(QStringLiteral("DVDs"), {QStringLiteral("dPlayName"), QStringLiteral("dTitle")},
                                     {key, title}));
    }
    int movies(const QString& key)
    {
        return db->select(QStringLiteral("SELECT COUNT(*) FROM DVDs WHERE dPlayName=?"), {key}).value(0).value(0).toInt();
    }
    int rowOf(const QString& key)
    {
        // Row 0 is the list's header row, so the search starts at 1. Column 1 holds the key, and
        // -1 means that no row has it.
        for (int r = 1; r < w->Listbox1Model->ListCount(); ++r)
            if (w->Listbox1Model->Cell(r, 1) == key) return r;
        return -1;
    }
};

TEST(PlaylistKey, FormsFromClockAndTicks)
{
    struct Case { QDateTime when; qint64 ticks; bool menu; const char* key; };
    // The tail is the unpadded minute and second, then the tick text. For example, at(9, 5, 7)
    // with 1234567 gives "5", "7" and the button's last three digits "567", while the menu form
    // takes the first two digits "12" instead.
    const Case cases[] = {
        {at(9, 5, 7), 1234567, false, "2026030457567"},     // button: last three tick digits
        {at(9, 5, 7), 1234567, true, "202603045712"},       // menu item: first two
        {at(23, 59, 59), 42, false, "20260304595942"},     // a tick text shorter than three: all of it
        {at(23, 59, 59), 7, true, "2026030459597"},
        {at(0, 0, 0), 1000, false, "2026030400000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Window1::playlistKey(c.when, c.ticks, c.menu), QString::fromLatin1(c.key)) << c.key;
}

TEST_F(Playlists, AddButtonWaitsTwoSecondsThenAddsAMoviePlaylistWithItsFolder)
{
    EXPECT_FALSE(w->CanvasADC1->isEnabled());
    EXPECT_TRUE(w->Timer1->isActive());
    EXPECT_EQ(w->Timer1->interval(), 2000);
    // Clicking before the 2000 ms timer has fired must add nothing.
    click(w->CanvasADC1);
    EXPECT_TRUE(playlistRows().isEmpty()) << "the add button does nothing before its timer";

    const QString key = add(at(10, 1, 23), 98765);
    // The tail here is minute "1", second "23" and the last three tick digits "765", giving
    // "123765".
    ASSERT_EQ(key, QStringLiteral("20260304123765"));
    const Rows rows = playlistRows();
    EXPECT_EQ(rows.first().value(1), QStringLiteral("Movie playlist"));
    EXPECT_EQ(rows.first().value(2), QStringLiteral("0"));
    EXPECT_TRUE(QFileInfo(QDir(playlists()).filePath(key)).isDir());
    // The count includes the header row, so 2 means one playlist, and the new playlist's row 1 is
    // selected.
    EXPECT_EQ(w->playlistRowCount(), 2);
    EXPECT_EQ(w->playlistRow(), 1);
    EXPECT_EQ(w->PlaylistField->text(), key);
    EXPECT_EQ(w->Listbox1Model->Cell(1, 2), QStringLiteral("0"));
    EXPECT_EQ(w->Listbox1Model->Cell(1, 3), QStringLiteral("0"));

    // A press dragged out of the button and released elsewhere still adds; the button looks normal again.
    w->keyTicks = [] { return qint64(98766); };
    mwtest::sendMouse(w->CanvasADC1, QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton);
    EXPECT_EQ(w->CanvasADC1->pixmap().toImage(), playlistart::masked(QStringLiteral("AppAdd2.png")).toImage());
    // The release lands far outside the button. The row count of 2 then shows that the press still
    // added a second playlist, and the pixmap shows the button restored to AppAdd1.
    mwtest::sendMouse(w->CanvasADC1, QEvent::MouseButtonRelease, QPoint(300, -200), Qt::LeftButton);
    EXPECT_EQ(w->CanvasADC1->pixmap().toImage(), playlistart::masked(QStringLiteral("AppAdd1.png")).toImage());
    EXPECT_EQ(playlistRows().size(), 2);
}

TEST_F(Playlists, ClashingKeysGetAFreeDigitsOnlyKey)
{
    // Same clock and ticks twice; 10:01:23 and 11:12:03 (no hour, unpadded) with the same ticks;
    // a folder of that name left in Playlists by hand; and the menu form.
    const QString a = add(at(10, 1, 23), 555);
    // b repeats a's inputs exactly. c at 11:12:03 drops the hour, giving "12", "3", "555", the
    // same tail "123555" as a.
    const QString b = add(at(10, 1, 23), 555);
    const QString c = add(at(11, 12, 3), 555);
    QDir(playlists()).mkdir(QStringLiteral("2026030459591"));
    testsupport::writeFile(QDir(playlists()).filePath(QStringLiteral("2026030459591/mine.jpg")), "x");
    // The tail "59", "59", "1" names the folder made by hand above, so d must be given another
    // key.
    const QString d = add(at(12, 59, 59), 1, false);
    // In the menu form, 5551 and 5559 both give the first two digits "55", so e and f clash with
    // each other.
    const QString e = add(at(10, 1, 23), 5551, true);
    const QString f = add(at(10, 1, 23), 5559, true);
    const QStringList keys{a, b, c, d, e, f};
    EXPECT_EQ(a, QStringLiteral("20260304123555"));
    for (const QString& k : keys) {
        EXPECT_TRUE(digitsOnly(k)) << k.toStdString();
        EXPECT_TRUE(k.startsWith(QStringLiteral("20260304"))) << k.toStdString();
        EXPECT_TRUE(QFileInfo(QDir(playlists()).filePath(k)).isDir());
    }
    // All six keys must be distinct, each with its own folder.
    EXPECT_EQ(QSet<QString>(keys.begin(), keys.end()).size(), keys.size());
    EXPECT_NE(d, QStringLiteral("2026030459591"));
    // The add that avoided the hand-made folder must leave that folder's contents as they were.
    EXPECT_EQ(testsupport::readAll(QDir(playlists()).filePath(QStringLiteral("2026030459591/mine.jpg"))),
              QStringLiteral("x"));
}

TEST_F(Playlists, AFailedInsertIsReportedAndMakesNoFolder)
{
    // The trigger aborts every insert, and its text "refused" must appear in the reported database
    // error.
    ASSERT_TRUE(db->execute(QStringLiteral(
        "CREATE TRIGGER noadd BEFORE INSERT ON Playlists BEGIN SELECT RAISE(ABORT, 'refused'); END")));
    // Counting the entries beforehand shows that a failed insert leaves no folder behind.
    const int entries = int(QDir(playlists()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size());
    EXPECT_TRUE(add(at(10, 1, 23), 555).isEmpty());
    ASSERT_EQ(rec.messages.size(), 1);
    EXPECT_TRUE(rec.messages.first().startsWith(QStringLiteral("Database Error: ")));
    EXPECT_TRUE(rec.messages.first().contains(QStringLiteral("refused")));
    EXPECT_EQ(QDir(playlists()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), entries);
}

// Root ignores a read-only "Playlists", so the refusal here is a file standing in its place.
TEST_F(Playlists, AFolderThatCannotBeMadeMeansNoPlaylist)
{
    // Replacing the Playlists folder with a plain file makes creating any playlist folder under it
    // fail.
    ASSERT_TRUE(QDir(playlists()).removeRecursively());
    ASSERT_TRUE(testsupport::writeFile(playlists(), "not a folder"));
    EXPECT_TRUE(add(at(10, 1, 23), 555).isEmpty());
    ASSERT_EQ(rec.messages.size(), 1);
    // The message names the folder path the key would have had, followed by the system's "Not a
    // directory" reason.
    EXPECT_EQ(rec.messages.first(), QStringLiteral("An error has occured: The playlist folder cannot be made.\n\n")
                                         + QDir(playlists()).filePath(QStringLiteral("20260304123555"))
                                         + QStringLiteral("\nNot a directory"));
    EXPECT_TRUE(playlistRows().isEmpty());
    // The folder is put back so that later steps find Playlists as a directory again.
    QFile::remove(playlists());
    QDir().mkdir(playlists());
}

TEST_F(Playlists, CommandsWithoutAUsablePlaylistRowOnlyBeep)
{
    // Only the header row; then a playlist but no selection; then LastlistField1 negative.
    const std::function<void()> commands[] = {
        [&] { click(w->CanvasADC2); }, [&] { click(w->CanvasADC3); },
        [&] { w->_PlaylistDelete_Action(); }, [&] { w->_PlaylistEdit_Action(); }};
    int beeps = 0;
    // Each command must beep exactly once. Three states times four commands make twelve beeps in
    // all, with no confirmation asked and no dialog opened.
    for (const auto& cmd : commands) { cmd(); EXPECT_EQ(rec.beeps, ++beeps); }
    add(at(10, 1, 23), 555);
    w->selectPlaylistRow(-1);
    for (const auto& cmd : commands) { cmd(); EXPECT_EQ(rec.beeps, ++beeps); }
    w->selectPlaylistRow(1);
    w->LastlistField1->setText(QStringLiteral("-1"));
    for (const auto& cmd : commands) { cmd(); EXPECT_EQ(rec.beeps, ++beeps); }
    EXPECT_TRUE(rec.confirms.isEmpty());
    EXPECT_EQ(Window1a::existing(), nullptr);
    EXPECT_EQ(playlistRows().size(), 1);
}

TEST_F(Playlists, RenameAndRecolourThroughTheDialog)
{
    const QString first = add(at(10, 1, 23), 111);
    const QString second = add(at(10, 1, 24), 222);
    // The colour is set directly in the database and the list is reloaded with UpdateButton1, so
    // the dialog can be shown to ignore the stored colour.
    ASSERT_TRUE(db->execute(QStringLiteral("UPDATE Playlists SET playColor='5' WHERE playName=?"), {second}));
    w->UpdateButton1->click();
    const int row = rowOf(second);
    mwtest::clickRow(w, row);
    ASSERT_EQ(w->PlaylistField->text(), second);

    w->move(200, 100);
    click(w->CanvasADC3);
    Window1a* d = Window1a::existing();
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Vistrelle: Changing playlist names..."));
    // The dialog is centred horizontally on the window (540 wide) from the window's x of 200, at a
    // fixed y of 44.
    EXPECT_EQ(d->pos(), QPoint(200 + (w->Width() - 540) / 2, 44));
    EXPECT_EQ(d->TextField1->text(), QStringLiteral("Movie playlist"));
    EXPECT_EQ(d->TextField2->text(), second);
    // LastField carries the list row, so after saving, the same row can be selected again.
    EXPECT_EQ(d->LastField->text(), QString::number(row));
    EXPECT_TRUE(d->RadioButton1.at(0)->isChecked()) << "the dialog always opens with code 0";

    // An empty name leaves the dialog open and writes nothing, by the button and by Return.
    d->TextField1->clear();
    d->CreateButton1->click();
    // Return in the name field is tried as well as the button, and neither may accept an empty
    // name.
    QKeyEvent ret(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(d->TextField1, &ret);
    EXPECT_EQ(Window1a::existing(), d);
    EXPECT_TRUE(d->isVisible());

    // Inner runs of blanks must be stored exactly as typed.
    d->TextField1->setText(QStringLiteral("Bob's   list"));
    d->RadioButton1.at(7)->setChecked(true);
    QApplication::sendEvent(d->TextField1, &ret);
    // Posted deferred deletions are run so that the closed dialog is destroyed before existing()
    // is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(Window1a::existing(), nullptr);
    const Rows rows = db->select(QStringLiteral("SELECT playNick, playColor FROM Playlists WHERE playName=?"), {second});
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.first(), (Row{QStringLiteral("Bob's   list"), QStringLiteral("7")}));
    EXPECT_EQ(w->playlistRow(), row) << "the changed row is selected again";
    EXPECT_EQ(w->Listbox1Model->Cell(row, 0), QStringLiteral("Bob's   list"));
    EXPECT_EQ(w->Listbox1Model->Cell(row, 3), QStringLiteral("7"));

    // Escape closes without writing; only a name change with code 0 stores colour "0".
    w->_PlaylistEdit_Action();
    d = Window1a::existing();
    ASSERT_NE(d, nullptr);
    d->TextField1->setText(QStringLiteral("never"));
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(d->TextField1, &esc);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(Window1a::existing(), nullptr);
    w->_PlaylistEdit_Action();
    d = Window1a::existing();
    // A name of blanks only is accepted, and since the dialog reopens at code 0, the earlier
    // colour 7 is replaced by "0".
    d->TextField1->setText(QStringLiteral("   "));
    d->CreateButton1->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(db->select(QStringLiteral("SELECT playNick, playColor FROM Playlists WHERE playName=?"), {second}).first(),
              (Row{QStringLiteral("   "), QStringLiteral("0")}));
    // Only the selected playlist is renamed; the first one keeps its default name.
    EXPECT_EQ(db->select(QStringLiteral("SELECT playNick FROM Playlists WHERE playName=?"), {first}).first().first(),
              QStringLiteral("Movie playlist"));
    EXPECT_TRUE(rec.messages.isEmpty());
}

TEST_F(Playlists, AFailedRenameIsReportedAndTheDialogStaysOpen)
{
    const QString key = add(at(10, 1, 23), 111);
    // Every update is aborted, so saving must report the error, keep the dialog open and leave the
    // name unchanged.
    ASSERT_TRUE(db->execute(QStringLiteral(
        "CREATE TRIGGER nochange BEFORE UPDATE ON Playlists BEGIN SELECT RAISE(ABORT, 'locked'); END")));
    w->_PlaylistEdit_Action();
    Window1a* d = Window1a::existing();
    ASSERT_NE(d, nullptr);
    d->TextField1->setText(QStringLiteral("New"));
    d->CreateButton1->click();
    ASSERT_EQ(rec.messages.size(), 1);
    EXPECT_TRUE(rec.messages.first().startsWith(QStringLiteral("Database Error: ")));
    EXPECT_EQ(Window1a::existing(), d);
    EXPECT_EQ(playlistRows().first().value(1), QStringLiteral("Movie playlist"));
}

// Sets up a selected playlist whose folder holds nested, hidden and linked entries pointing to a
// tree outside Playlists, so deletion can be checked not to follow links out of the folder.
class Delete : public Playlists {
protected:
    void SetUp() override
    {
        Playlists::SetUp();
        outside = home.path(QStringLiteral("outside"));
        QDir().mkpath(outside + QStringLiteral("/deep"));
        testsupport::writeFile(outside + QStringLiteral("/deep/keep.txt"), "keep");
        testsupport::writeFile(outside + QStringLiteral("/file.txt"), "file");
        // The two clock times differ by a second, giving distinct keys. "other" is a second
        // playlist with one movie, which must survive every delete.
        other = add(at(10, 0, 1), 111);
        key = add(at(10, 0, 2), 222);
        addMovie(key, QStringLiteral("one"));
        addMovie(key, QStringLiteral("two"));
        addMovie(other, QStringLiteral("three"));
        folder = QDir(playlists()).filePath(key);
        QDir().mkpath(folder + QStringLiteral("/sub/subsub"));
        testsupport::writeFile(folder + QStringLiteral("/shot.jpg"), "jpg");
        testsupport::writeFile(folder + QStringLiteral("/.hidden"), "h");
        testsupport::writeFile(folder + QStringLiteral("/sub/subsub/x.jpg"), "x");
        // One link points to a folder outside Playlists and one to a file outside it. Removing the
        // playlist folder must remove the links, not what they point to.
        QFile::link(outside, folder + QStringLiteral("/linkdir"));
        QFile::link(outside + QStringLiteral("/file.txt"), folder + QStringLiteral("/sub/linkfile"));
        w->UpdateButton1->click();
        mwtest::clickRow(w, rowOf(key));
        ASSERT_EQ(w->PlaylistField->text(), key);
    }
    // Checks that the outside tree and the other playlist's movie and folder survived.
    void expectOutsideIntact()
    {
        EXPECT_EQ(testsupport::readAll(outside + QStringLiteral("/deep/keep.txt")), QStringLiteral("keep"));
        EXPECT_EQ(testsupport::readAll(outside + QStringLiteral("/file.txt")), QStringLiteral("file"));
        EXPECT_EQ(movies(other), 1);
        EXPECT_TRUE(QFileInfo(QDir(playlists()).filePath(other)).isDir());
    }
    void expectKept()
    {
        // The playlist row, both of its movies and a file in its folder must all remain.
        EXPECT_EQ(db->select(QStringLiteral("SELECT 1 FROM Playlists WHERE playName=?"), {key}).size(), 1);
        EXPECT_EQ(movies(key), 2);
        EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/shot.jpg")));
    }
    QString outside, other, key, folder;
};

TEST_F(Delete, ConfirmedDeleteRemovesRowsAndFolderButNothingOutside)
{
    click(w->CanvasADC2);
    ASSERT_EQ(rec.confirms.size(), 1);
    // The confirmation quotes the playlist's name, which is also kept in DelPlaylistNick.
    EXPECT_EQ(rec.confirms.first(),
              QStringLiteral("Are you sure you want to delete an entire movie playlist (Movie playlist)?"));
    EXPECT_EQ(w->DelPlaylistNick, QStringLiteral("Movie playlist"));
    EXPECT_TRUE(rec.messages.isEmpty()) << rec.messages.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(db->select(QStringLiteral("SELECT 1 FROM Playlists WHERE playName=?"), {key}).isEmpty());
    EXPECT_EQ(movies(key), 0);
    // isSymLink is checked as well so that a dangling link left in the folder's place would also
    // fail.
    EXPECT_FALSE(QFileInfo(folder).exists() || QFileInfo(folder).isSymLink());
    expectOutsideIntact();
    // Two rows remain after the delete: the header row and the other playlist.
    EXPECT_EQ(w->playlistRowCount(), 2);
    EXPECT_EQ(w->playlistRow(), 1);
    // No database transaction may be left open after the delete.
    EXPECT_FALSE(db->inTransaction());
}

TEST_F(Delete, CancelOrAnUnusableFolderChangesNothing)
{
    struct Case { const char* name; std::function<void()> arrange; int answer; QString message; };
    const QString outsideLink = home.path(QStringLiteral("elsewhere"));
    // Answer 1 cancels and answer 0 confirms. A folder replaced by a link or by a file must be
    // refused with error 0001 even after confirmation.
    const Case cases[] = {
        {"cancel", [] {}, 1, QString()},
        {"folder is a link", [&] {
             QDir(folder).rename(folder, outsideLink);
             QFile::link(outsideLink, folder);
         }, 0, QStringLiteral("An error has occured. Error - 0001")},
        {"folder is a file", [&] {
             QDir(folder).rename(folder, folder + QStringLiteral(".moved"));
             testsupport::writeFile(folder, "not a folder");
         }, 0, QStringLiteral("An error has occured. Error - 0001")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        rec.messages.clear();
        rec.answers = {c.answer};
        w->_PlaylistDelete_Action();
        EXPECT_EQ(rec.messages.value(0), c.message);
        EXPECT_EQ(db->select(QStringLiteral("SELECT 1 FROM Playlists WHERE playName=?"), {key}).size(), 1);
        EXPECT_EQ(movies(key), 2);
        expectOutsideIntact();
        // Put the folder back the way it was for the next case.
        if (QFileInfo(folder).isSymLink() || QFileInfo(folder).isFile()) QFile::remove(folder);
        if (QFileInfo::exists(folder + QStringLiteral(".moved"))) QDir().rename(folder + QStringLiteral(".moved"), folder);
        if (QFileInfo::exists(outsideLink)) QDir().rename(outsideLink, folder);
        expectKept();
    }
}

TEST_F(Delete, APlaylistWhoseFolderIsGoneLosesItsRowsAfterTheConfirmation)
{
    // The folder is moved away rather than deleted, so its contents can be shown to be left
    // untouched.
    ASSERT_TRUE(QDir().rename(folder, home.path(QStringLiteral("moved away"))));
    rec.answers = {1};
    w->_PlaylistDelete_Action();
    EXPECT_EQ(movies(key), 2) << "cancelled";
    rec.answers = {0};
    // On confirmation, a missing folder is no error: the rows go quietly and the moved folder
    // keeps its file.
    w->_PlaylistDelete_Action();
    EXPECT_TRUE(rec.messages.isEmpty()) << rec.messages.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(db->select(QStringLiteral("SELECT 1 FROM Playlists WHERE playName=?"), {key}).isEmpty());
    EXPECT_EQ(movies(key), 0);
    EXPECT_EQ(rowOf(key), -1);
    EXPECT_TRUE(QFileInfo::exists(home.path(QStringLiteral("moved away/shot.jpg"))));
    expectOutsideIntact();
}

TEST_F(Delete, KeysThatAreNotADigitsOnlyNameTouchNothing)
{
    // Rows whose key is empty, blanks, a path or a name the program never makes.
    QDir(playlists()).mkdir(QStringLiteral("abc"));
    const QString keys[] = {QString(), QStringLiteral("   "), QStringLiteral(".."), QStringLiteral("../outside"),
                            QStringLiteral("abc"), QStringLiteral("12/34")};
    for (const QString& bad : keys) {
        SCOPED_TRACE(bad.toStdString());
        // Before each case, every row except the two real playlists is deleted, so the one "Odd"
        // row is the only bad one.
        ASSERT_TRUE(db->execute(QStringLiteral("DELETE FROM Playlists WHERE playName NOT IN (?, ?)"), {key, other}));
        ASSERT_TRUE(db->insertRecord(QStringLiteral("Playlists"), {QStringLiteral("playName"), QStringLiteral("playNick")},
                                     {bad, QStringLiteral("Odd")}));
        w->UpdateButton1->click();
        // The last row is selected, and the assertion after it confirms that this is the "Odd"
        // row.
        w->selectPlaylistRow(w->playlistRowCount() - 1);
        ASSERT_EQ(w->Listbox1Model->Cell(w->playlistRow(), 0), QStringLiteral("Odd"));
        rec.messages.clear();
        w->_PlaylistDelete_Action();
        // Each bad key is refused with error 0001. The "abc" folder and Playlists itself must
        // survive, so a key such as ".." or "../outside" never reaches deletion.
        EXPECT_EQ(rec.messages.value(0), QStringLiteral("An error has occured. Error - 0001"));
        EXPECT_EQ(db->select(QStringLiteral("SELECT 1 FROM Playlists WHERE playNick='Odd'")).size(), 1);
        EXPECT_TRUE(QFileInfo(QDir(playlists()).filePath(QStringLiteral("abc"))).isDir());
        EXPECT_TRUE(QFileInfo(playlists()).isDir());
        expectOutsideIntact();
        expectKept();
    }
}

TEST_F(Delete, ADatabaseFailureKeepsRowsAndFolderAndSaysSo)
{
    // The trigger aborts the movie deletion. The playlist row and the folder must then be kept
    // too, with no transaction left open.
    ASSERT_TRUE(db->execute(QStringLiteral(
        "CREATE TRIGGER nodelete BEFORE DELETE ON DVDs BEGIN SELECT RAISE(ABORT, 'held'); END")));
    w->_PlaylistDelete_Action();
    ASSERT_EQ(rec.messages.size(), 1);
    EXPECT_TRUE(rec.messages.first().startsWith(QStringLiteral("Database Error: ")));
    EXPECT_TRUE(rec.messages.first().contains(QStringLiteral("held")));
    EXPECT_FALSE(db->inTransaction());
    expectKept();
    expectOutsideIntact();
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/sub/subsub/x.jpg")));
}

TEST_F(Delete, AFolderThatCannotBeEmptiedKeepsEverythingAndSaysSo)
{
    // Root can still delete inside a folder without write permission, so this case cannot fail as
    // intended under root.
    if (geteuid() == 0) GTEST_SKIP() << "permissions do not hold for root";
    // Removing write permission on the innermost folder makes x.jpg impossible to delete.
    QFile::setPermissions(folder + QStringLiteral("/sub/subsub"), QFile::ReadOwner | QFile::ExeOwner);
    w->_PlaylistDelete_Action();
    // Permissions are restored before any assertion, so a failed ASSERT cannot leave a folder that
    // the fixture's cleanup is unable to remove.
    QFile::setPermissions(folder + QStringLiteral("/sub/subsub"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_EQ(rec.messages.size(), 1);
    EXPECT_TRUE(rec.messages.first().startsWith(QStringLiteral("An error has occured: The playlist folder cannot be deleted.")));
    // The database rows are kept as well, so a folder that cannot be emptied also keeps its
    // playlist in the database.
    expectKept();
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/sub/subsub/x.jpg")));
}

} // namespace
