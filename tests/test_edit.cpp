// Editing and deleting a movie, and the technical search, on a real catalogue in a temporary HOME.
#include "core/App.h"
#include "core/CatalogueLock.h"
#include "mainwindow/Window1.h"
#include "platform/ListModel.h"
#include "profile/MovieEditing.h"
#include "profile/PanelActions.h"
#include "profile/Window4.h"
#include "profile/Window4a.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QProcess>
#include <QRegularExpression>
#include <QToolButton>

#include <functional>
#include <iostream>

#include <unistd.h>

using namespace testsupport;

namespace {

// The order is load-bearing: movieValues writes by index (0 dPlayName, 1 dTitle, 13 dShotname, 15
// dGenre, 18 dRate, 26 theDate, 27 theTime), rowById maps cell i to entry i, and loadPanel reads
// the shown cells by the same positions.
const QStringList kColumns{"dPlayName", "dTitle",   "dAddress", "dOrder",   "dFormat", "dHour",   "dMin",
                           "dSec",      "dWidth",   "dHeight",  "dAspect",  "dFPS",    "dVBitrate", "dShotname",
                           "dRelease",  "dGenre",   "dDirector", "dCast",   "dRate",   "dNotes",  "dMore1",
                           "dMore2",    "dMore3",   "dMore4",   "dMore5",   "dMore6",  "theDate", "theTime"};

// The 18 columns the edit dialog writes.
const QStringList kEdited{"dTitle",  "dAddress", "dFormat",  "dHour",     "dMin",     "dSec",
                          "dWidth",  "dHeight",  "dAspect",  "dFPS",      "dVBitrate", "dRelease",
                          "dGenre",  "dDirector", "dCast",   "dRate",     "dNotes",   "dMore1"};

// The variable exists only so that the registration runs during static initialisation. Google Test
// takes ownership of the environment, and StartedProgram brings the program up once, before any
// test in this file runs.
const auto* g_env = ::testing::AddGlobalTestEnvironment(new StartedProgram);
// Every path the tests build under the temporary HOME goes through this one TempHome, which
// StartedProgram owns.
TempHome* home() { return StartedProgram::home(); }

// The tests read and write through the program's own connection. What they insert is therefore
// what the code under test sees, and inTransaction reports the program's own transaction.
Database* db() { return App::instance()->myDB; }

// A whole row of DVDs by column name, from its ID.
QHash<QString, QString> rowById(qint64 id)
{
    // The ID is bound as a parameter, and the selected columns follow kColumns, so cell i of the
    // single row belongs to kColumns[i].
    const Rows r = db()->select("SELECT " + kColumns.join(", ") + " FROM DVDs WHERE ID = ?", {id});
    QHash<QString, QString> h;
    // No row (or, in theory, several) gives an empty hash; the delete tests use isEmpty() to tell
    // that a row has gone.
    if (r.size() != 1) return h;
    for (int i = 0; i < kColumns.size(); ++i) h.insert(kColumns.at(i), r.first().at(i));
    return h;
}

// Each column starts as "<column>-<title>", for example dHour becomes "dHour-Alpha". Any field a
// save touches or mixes up then differs from its old value and from the other movie's.
QStringList movieValues(const QString& title, const QString& shot)
{
    QStringList v;
    for (const QString& c : kColumns) v << c + "-" + title;
    // Every movie gets this same dPlayName, so all of them share the folder that playlistFolder()
    // names.
    v[0] = "20260101120000123";
    v[1] = title;
    // The screenshot name, looked up in the playlist folder when a movie is deleted.
    v[13] = shot;
    // "Drama" and "7" are entries of the genre and rating menus, so the edit dialog opens with
    // both chosen.
    v[15] = "Drama";
    v[18] = "7";
    // theDate and theTime are the same for every movie, so two inserts look catalogued in the same
    // second, and only the ID tells them apart.
    v[26] = "2026-12-14";
    v[27] = "09:30:15";
    return v;
}

qint64 insertMovie(const QStringList& values)
{
    // EXPECT rather than ASSERT, because ASSERT_* cannot be used in a function that returns a
    // value. The last insert ID is returned either way.
    EXPECT_TRUE(db()->insertRecord("DVDs", kColumns, values));
    return db()->lastInsertId();
}

// Fills the panel's two lists from the catalogue as the main window does, and selects a row.
void loadPanel(int select = -1)
{
    Window4* panel = Window4::instance();
    // ID is appended after the 28 named columns, so each full row in Listbox1X carries its ID in
    // cell 28.
    const Rows all = db()->select("SELECT " + kColumns.join(", ") + ", ID FROM DVDs");
    Rows shown;
    for (const QStringList& r : all)
        shown.push_back({r[1], r[4], r[5] + ":" + r[6] + ":" + r[7], r[8] + " x " + r[9], r[10], r[11], r[12], r[21]});
    panel->Listbox1X->setRows(all);
    panel->Listbox1Model->setRows(shown);
    // An index of -1 (the default) leaves the list with nothing selected.
    MovieEditing::setListIndex(panel->Listbox1, select);
}

// This is the folder of the dPlayName that movieValues gives every movie, under the program's
// playlists folder dFdr3.
QString playlistFolder() { return App::instance()->dFdr3 + "/20260101120000123"; }

QString makeShot(const QString& name)
{
    // mkpath also creates the playlist folder on the first call in a test, since SetUp removes it.
    QDir().mkpath(playlistFolder());
    const QString p = playlistFolder() + "/" + name;
    EXPECT_TRUE(writeFile(p, "jpeg"));
    return p;
}

// Counts the pushes of a button while it lives.
struct Clicks {
    // The lambda captures this, so a Clicks must stay where it was built. The tests keep each one
    // on the stack, and the destructor disconnects so the lambda never runs on a dead object.
    explicit Clicks(QPushButton* b) { c = QObject::connect(b, &QPushButton::clicked, [this] { ++n; }); }
    ~Clicks() { QObject::disconnect(c); }
    int count() const { return n; }
    int n = 0;
    QMetaObject::Connection c;
};

void settle()
{
    // Deletions scheduled with deleteLater run only when DeferredDelete events are sent. Doing
    // this first is what lets Window4a::existing() report nullptr right after a dialog closes.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// Each test starts from an empty DVDs table, no refusing trigger, no playlist folder, no open edit
// dialog and an empty panel, whatever an earlier test left behind.
class Catalogue : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Not asserted, since the trigger normally does not exist; it is removed here in case a
        // failing test returned before dropping it.
        db()->execute("DROP TRIGGER IF EXISTS refuse");
        ASSERT_TRUE(db()->execute("DELETE FROM DVDs"));
        QDir(playlistFolder()).removeRecursively();
        // A dialog left open by a failed test would otherwise be found by Window4a::existing() in
        // the next one.
        if (Window4a* d = Window4a::existing()) d->close();
        settle();
        loadPanel();
    }
    // A fresh Recorder per test collects messages, beeps and confirm texts. It also hands out
    // queued answers (rec.answers) and chooser results (rec.files); with no file queued, the
    // chooser counts as cancelled.
    Recorder rec;
};

} // namespace

TEST(EditTables, GenreAndRatingMaps)
{
    // Position i in this list must be menu index i + 1; index 0 is the menu's placeholder.
    const QStringList genres{"Action",   "Adult",       "Adventure",     "Animation", "Biography",    "Children's",
                             "Comedy",   "Crime",       "Disaster",      "Documentary", "Drama",      "Foreign",
                             "Espionage", "Family",     "Fantasy",       "Gay & Lesbian", "Horror",   "Musical",
                             "Mystery",  "Period Piece", "Romance",      "Sci-Fi",    "Short",        "Sport",
                             "Suspense", "Teen",        "Thriller",      "War",       "Western",      "N/A"};
    for (int i = 0; i < genres.size(); ++i) {
        EXPECT_EQ(Window4a::genreIndex(genres.at(i)), i + 1) << genres.at(i).toStdString();
        EXPECT_EQ(Window4a::genreItems().at(i + 1), genres.at(i));
    }
    // Matching is exact: a trailing blank, another letter case, the empty string or the
    // placeholder text all give index 0.
    for (const char* none : {"", "Action ", "action", "- Choose one -"}) EXPECT_EQ(Window4a::genreIndex(none), 0) << none;

    // A stored rating "0".."10" sits one index higher ("10" → 11). Anything else, including "?"
    // and " 7", selects nothing (index 0).
    const struct { const char* stored; int index; } ratings[] = {
        {"0", 1}, {"1", 2}, {"5", 6}, {"9", 10}, {"10", 11}, {"?", 0}, {"", 0}, {"11", 0}, {" 7", 0}};
    for (const auto& r : ratings) EXPECT_EQ(Window4a::ratingIndex(r.stored), r.index) << r.stored;

    // Going back, index 12 stores "?" and index 0 stores "". A saved "?" therefore reopens with no
    // rating chosen, which the Done test relies on.
    const struct { int index; const char* text; } stored[] = {{0, ""}, {1, "0"}, {2, "1"}, {8, "7"}, {10, "9"},
                                                              {11, "10"}, {12, "?"}};
    for (const auto& s : stored) EXPECT_EQ(Window4a::ratingText(s.index), QString(s.text)) << s.index;
    EXPECT_EQ(Window4a::ratingItems().size(), 13);
    EXPECT_EQ(Window4a::ratingItems().at(11), "10 (Excellent)");
}

TEST(EditTables, DurationArrows)
{
    // The text is read by its leading digits ("07" → 7, "5 min" → 5), and no digits count as 0.
    // The result is kept at 0 or above and, when stepping up, at most the bound. For example, "12"
    // with +1 and bound 10 gives "10", while -1 gives "11".
    const struct { const char* text; int step; int bound; const char* result; } cases[] = {
        {"10", +1, 10, "10"}, {"12", +1, 10, "10"}, {"12", -1, 10, "11"}, {"300", +1, 300, "300"},
        {"59", +1, 300, "60"}, {"0", -1, 300, "0"},  {"", +1, 10, "1"},    {"", -1, 10, "0"},
        {"07", +1, 300, "8"}, {"5 min", +1, 300, "6"}, {"abc", -1, 300, "0"}};
    for (const auto& c : cases)
        EXPECT_EQ(Window4a::stepDuration(c.text, c.step, c.bound), QString(c.result))
            << c.text << " " << c.step;
}

TEST_F(Catalogue, ArrowsAndLocationChooserOnTheDialog)
{
    Window4a* d = Window4a::instance();
    // Starting at each field's limit: 10 and 300 at the top, 0 at the bottom.
    d->TextFieldA21->setText("10");
    d->TextFieldA22->setText("300");
    d->TextFieldA23->setText("0");
    d->UpDownArrows1->Up();
    d->UpDownArrows2->Up();
    d->UpDownArrows3->Down();
    // After Up, Down gives 9. The expected value shows that Up left the hour at 10, and that
    // arrows 2 and 3 did not move past 300 or below 0.
    d->UpDownArrows1->Down();
    EXPECT_EQ(d->TextFieldA21->text(), "9");
    EXPECT_EQ(d->TextFieldA22->text(), "300");
    EXPECT_EQ(d->TextFieldA23->text(), "0");
    // The duration and location fields are disabled, so only the arrows and the chooser change
    // them.
    EXPECT_FALSE(d->TextFieldA21->isEnabled());
    EXPECT_FALSE(d->LocationField1->isEnabled());

    // The chooser starts in the folder of an existing file, else on the Desktop.
    const QString movie = home()->path("films/a b.mkv");
    // A real file must exist: a path whose file is missing ("gone.mkv") falls back to the Desktop,
    // like the empty path does.
    QDir().mkpath(home()->path("films"));
    writeFile(movie, "x");
    EXPECT_EQ(Window4a::chooserStartFolder(movie), home()->path("films"));
    EXPECT_EQ(Window4a::chooserStartFolder(""), home()->path("Desktop"));
    EXPECT_EQ(Window4a::chooserStartFolder(home()->path("films/gone.mkv")), home()->path("Desktop"));

    d->LocationField1->setText("/old/place.avi");
    // rec.files is empty, so the chooser is answered as cancelled.
    d->SetButton1->click();   // cancelled: nothing changes
    EXPECT_EQ(d->LocationField1->text(), "/old/place.avi");
    // The queued path is what the chooser returns on the next click.
    rec.files << movie;
    d->SetButton1->click();
    EXPECT_EQ(d->LocationField1->text(), movie);
    // The tooltip carries the full path too, so a path too long for the field can still be read.
    EXPECT_EQ(d->LocationField1->toolTip(), movie);
    d->close();
}

TEST_F(Catalogue, EditOneAndDeleteTheOtherOfTwoMoviesCataloguedInTheSameSecond)
{
    const QString shotA = makeShot("a.jpg");
    const QString shotB = makeShot("b.jpg");
    const qint64 idA = insertMovie(movieValues("Alpha", "a.jpg"));
    const qint64 idB = insertMovie(movieValues("Beta", "b.jpg"));
    const auto beforeA = rowById(idA);
    const auto beforeB = rowById(idB);
    // The test's premise: without identical times it would not show that rows are told apart by
    // ID.
    ASSERT_EQ(beforeA.value("theTime"), beforeB.value("theTime"));
    // The main window's field comes back in the dialog's WinLastField1.
    Window1::instance()->LastlistField1->setText("2");
    loadPanel(0);

    Window4* panel = Window4::instance();
    // The edit works on the row selected in the panel (index 0, here Alpha), which the title check
    // below confirms.
    MovieEditing::EditButton1_Action(panel);
    Window4a* d = Window4a::existing();
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(d->TextFieldA1->text(), "Alpha");
    EXPECT_EQ(d->PopupMenu1->currentText(), "Drama");
    EXPECT_EQ(d->PopupMenu2->currentText(), "7");
    EXPECT_EQ(d->WinLastField1->text(), "2");
    EXPECT_EQ(d->WinLastField2->text(), "0");
    EXPECT_EQ(d->MyTimeField1->text(), "09:30:15");

    // Type new values, some of them SQL-looking, and save.
    const QString newPath = home()->path("films/it's $(x) new.mkv");
    rec.files << newPath;
    d->SetButton1->click();
    // Text shaped like SQL must be stored literally and must not widen the update to other rows.
    d->TextFieldA1->setText("Alpha' OR '1'='1");
    d->TextFieldA7->setText("Matroska");
    d->UpDownArrows1->Up();
    d->TextFieldA31->setText("720");
    d->TextFieldA32->setText("480");
    d->TextFieldA4->setText("16:9");
    d->TextFieldA5->setText("25.000");
    d->TextFieldA6->setText("1 500 Kbps");
    d->TextFieldB1->setText("1999");
    d->PopupMenu1->setCurrentIndex(Window4a::genreIndex("Gay & Lesbian"));
    d->TextFieldB3->setText("Dir %_");
    d->TextFieldB4->setPlainText("One\nTwo");
    // Index 12 is the "?" rating (see ratingText), which must be stored as "?".
    d->PopupMenu2->setCurrentIndex(12);
    d->TextFieldC1->setPlainText("  notes kept untrimmed  ");
    d->TextFieldC2->setText("");
    // A click of UpdateButton2 is how the main window is told to rebuild its lists; it is counted
    // until the end of this test.
    Clicks update2(Window1::instance()->UpdateButton2);
    d->DoneButton1->click();
    settle();
    // settle() has run the deferred deletion, so a saved dialog no longer exists.
    EXPECT_EQ(Window4a::existing(), nullptr);
    EXPECT_EQ(update2.count(), 1);
    EXPECT_TRUE(rec.messages.isEmpty()) << rec.messages.join("|").toStdString();

    auto afterA = rowById(idA);
    // In kEdited order. The notes keep their blanks, an emptied field stores "", and the duration
    // keeps minutes and seconds from before.
    const QStringList typed{"Alpha' OR '1'='1", newPath, "Matroska", "1", beforeA.value("dMin"),
                            beforeA.value("dSec"), "720", "480", "16:9", "25.000", "1 500 Kbps", "1999", "Gay & Lesbian", "Dir %_",
                            "One\nTwo", "?", "  notes kept untrimmed  ", ""};
    // dHour was "dHour-Alpha" (no number): one Up makes it "1"; minutes and seconds stay as stored.
    for (int i = 0; i < kEdited.size(); ++i) {
        const QString& c = kEdited.at(i);
        EXPECT_EQ(afterA.value(c), typed.at(i)) << c.toStdString();
    }
    // Columns outside the dialog keep their values, among them dPlayName, dShotname, theDate,
    // theTime and dMore2 to dMore6.
    for (const QString& c : kColumns)
        if (!kEdited.contains(c)) EXPECT_EQ(afterA.value(c), beforeA.value(c)) << c.toStdString();
    EXPECT_EQ(rowById(idB), beforeB);

    // Now delete Beta: only its row and its screenshot go.
    loadPanel(1);
    // After the reload, row 1 of the full list is Beta, so the delete is aimed at Beta and not at
    // the edited Alpha.
    ASSERT_EQ(panel->Listbox1X->Cell(1, MovieEditing::colTitle), "Beta");
    Window1::instance()->LastlistField1->setText("3");
    // The second argument is the shown name; the confirm message quotes it rather than the stored
    // title.
    MovieEditing::DeleteButton1_Action(panel, "Beta shown");
    ASSERT_EQ(rec.confirms.size(), 1);
    EXPECT_EQ(rec.confirms.first(), "Are you sure you want to delete the selected Movie profile (Beta shown)?");
    EXPECT_TRUE(rowById(idB).isEmpty());
    // Each row names its own screenshot, so only b.jpg goes.
    EXPECT_FALSE(QFile::exists(shotB));
    EXPECT_TRUE(QFile::exists(shotA));
    EXPECT_EQ(rowById(idA), afterA);
    // 2 counts the save and then the delete, since update2 has lived since the save.
    EXPECT_EQ(update2.count(), 2);
    EXPECT_TRUE(rec.messages.isEmpty()) << rec.messages.join("|").toStdString();
}

TEST_F(Catalogue, DoneAsksForGenreThenRatingAndWritesNothing)
{
    const qint64 id = insertMovie(movieValues("Gamma", "g.jpg"));
    // The trailing blank on 'Drama ' makes genreIndex give 0, and '?' makes ratingIndex give 0, so
    // both menus open unchosen.
    db()->execute("UPDATE DVDs SET dGenre = 'Drama ', dRate = '?' WHERE ID = ?", {id});
    const auto before = rowById(id);
    loadPanel(0);
    MovieEditing::EditButton1_Action(Window4::instance());
    Window4a* d = Window4a::existing();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->PopupMenu1->currentIndex(), 0);   // a trailing blank matches no genre
    EXPECT_EQ(d->PopupMenu2->currentIndex(), 0);   // "?" selects nothing
    d->TextFieldA1->setText("typed");
    // The genre is checked first: a beep, its message, and the dialog stays.
    d->DoneButton1->click();
    EXPECT_EQ(rec.beeps, 1);
    EXPECT_EQ(rec.messages, QStringList{"Select a movie genre."});
    // With a genre chosen, the same Done now stops at the rating.
    d->PopupMenu1->setCurrentIndex(1);
    d->DoneButton1->click();
    EXPECT_EQ(rec.beeps, 2);
    EXPECT_EQ(rec.messages.last(), "Select a movie rating.");
    settle();
    // After settle() the same dialog still exists, with the typed text, and the row is unchanged.
    ASSERT_EQ(Window4a::existing(), d);
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(d->TextFieldA1->text(), "typed");
    EXPECT_EQ(rowById(id), before);
    d->close();
}

TEST_F(Catalogue, FailedUpdateOrDeleteShowsTheDatabaseErrorAndChangesNothingElse)
{
    const QString shot = makeShot("d.jpg");
    const qint64 id = insertMovie(movieValues("Delta", "d.jpg"));
    const auto before = rowById(id);
    // RAISE(ABORT) makes every UPDATE of DVDs fail, with the given text as the SQLite error
    // message.
    ASSERT_TRUE(db()->execute("CREATE TRIGGER refuse BEFORE UPDATE ON DVDs BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    loadPanel(0);
    Clicks update2(Window1::instance()->UpdateButton2);
    MovieEditing::EditButton1_Action(Window4::instance());
    Window4a* d = Window4a::existing();
    ASSERT_NE(d, nullptr);
    d->TextFieldA1->setText("typed title");
    d->DoneButton1->click();
    settle();
    ASSERT_EQ(rec.messages.size(), 1);
    // An update failure shows "Database Error: ", the code (19, the constraint code SQLite gives a
    // RAISE(ABORT)), a blank line, then the message.
    EXPECT_TRUE(rec.messages.first().startsWith("Database Error: 19\n\n")) << rec.messages.first().toStdString();
    EXPECT_TRUE(rec.messages.first().contains("refused"));
    ASSERT_EQ(Window4a::existing(), d);
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(d->TextFieldA1->text(), "typed title");
    // A failed save neither closes the dialog nor asks the main window to refresh.
    EXPECT_EQ(update2.count(), 0);
    EXPECT_EQ(rowById(id), before);
    d->close();

    ASSERT_TRUE(db()->execute("DROP TRIGGER refuse"));
    // The update trigger is swapped for one that refuses deletes, so the same row now meets a
    // failing delete.
    ASSERT_TRUE(db()->execute("CREATE TRIGGER refuse BEFORE DELETE ON DVDs BEGIN SELECT RAISE(ABORT, 'kept'); END"));
    rec.messages.clear();
    MovieEditing::DeleteButton1_Action(Window4::instance(), "Delta");
    ASSERT_EQ(rec.messages.size(), 1);
    // Unlike the update, the delete shows the message with no prefix and no code.
    EXPECT_EQ(rec.messages.first(), "kept");   // the delete shows the database's message alone
    EXPECT_EQ(rowById(id), before);
    // The screenshot is kept when the row stays.
    EXPECT_TRUE(QFile::exists(shot));
    EXPECT_EQ(update2.count(), 0);
}

// A delete the database refuses shows the database's own message, no "Database Error: " and no
// code, then the file that refused and why; the row, its picture and the lists stay.
TEST_F(Catalogue, ARefusedDeleteShowsTheDatabasesMessageAloneThenThePlace)
{
    const QString shot = makeShot("r.jpg");
    const qint64 id = insertMovie(movieValues("Rho", "r.jpg"));
    const auto before = rowById(id);
    // The path of the open catalogue, used to open a second connection and to change the file's
    // rights.
    const QString file = db()->file();
    // The super-user ignores permission bits, so freezing the file needs chattr; this also selects
    // the expected system reason below.
    const bool root = ::geteuid() == 0;

    // Another program holds the catalogue's write lock (refused at the delete), or every lock
    // (refused already when the delete looks for the row).
    for (const char* lock : {"BEGIN IMMEDIATE", "BEGIN EXCLUSIVE"}) {
        // A second connection to the same file with the same key stands in for another program. It
        // is destroyed at the end of each pass.
        Database other;
        other.setKey(App::databaseKey());
        other.setFile(file);
        ASSERT_TRUE(other.connect());
        loadPanel(0);
        ASSERT_TRUE(other.execute(lock));
        Clicks update2(Window1::instance()->UpdateButton2);
        rec.messages.clear();
        MovieEditing::DeleteButton1_Action(Window4::instance(), "Rho");
        // A lock refusal shows only SQLite's text, with no file and no reason after it, unlike the
        // read-only case below.
        EXPECT_EQ(rec.messages, QStringList{"database is locked"}) << lock;
        EXPECT_EQ(update2.count(), 0) << lock;
        // Ends the other connection's transaction and releases its lock, so the next pass and the
        // later steps can write.
        other.rollback();
    }
    EXPECT_EQ(rowById(id), before);
    EXPECT_TRUE(QFile::exists(shot));

    // The catalogue file takes no writes (for root, who ignores the rights, it is marked immutable).
    const bool frozen = root ? QProcess::execute("chattr", {"+i", file}) == 0
                             : QFile::setPermissions(file, QFile::ReadOwner);
    if (!frozen) GTEST_SKIP() << "the catalogue cannot be made read-only here";
    // A local type whose destructor undoes the freeze and reopens the program's connection on the
    // writable file. It also runs when an ASSERT returns early, so later tests do not inherit a
    // read-only catalogue.
    struct Thaw {
        QString file;
        bool root;
        ~Thaw()
        {
            if (root) QProcess::execute("chattr", {"-i", file});
            else QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
            db()->close();
            EXPECT_TRUE(db()->connect());
        }
    } thaw{file, root};
    // The connection must be reopened for the read-only file to take effect.
    db()->close();
    ASSERT_TRUE(db()->connect());   // read-only now
    loadPanel(0);
    Clicks update2(Window1::instance()->UpdateButton2);
    rec.messages.clear();
    MovieEditing::DeleteButton1_Action(Window4::instance(), "Rho");
    // The message is SQLite's text, a blank line, the file, then the system's reason: "Operation
    // not permitted" for the immutable file, "Permission denied" for lost rights.
    EXPECT_EQ(rec.messages, QStringList{"attempt to write a readonly database\n\n" + file + "\n"
                                        + (root ? "Operation not permitted" : "Permission denied")});
    EXPECT_EQ(update2.count(), 0);
    EXPECT_EQ(rowById(id), before);
    EXPECT_TRUE(QFile::exists(shot));
}

// The catalogue stops taking writes while the program has it open: the delete itself passes and the
// commit is refused. The picture, already on its way out, comes back; the row stays.
TEST_F(Catalogue, ACommitRefusedAfterTheDeleteKeepsThePictureAndTheRow)
{
    const QString shot = makeShot("c.jpg");
    const qint64 id = insertMovie(movieValues("Chi", "c.jpg"));
    const auto before = rowById(id);
    const QString file = db()->file();
    // The picture's bytes are kept to check that the picture comes back byte for byte.
    const QByteArray picture = [&] { QFile f(shot); f.open(QIODevice::ReadOnly); return f.readAll(); }();
    // Only root can set the immutable flag, and the connection stays open across it. The comment
    // above says the delete then passes and the commit is refused.
    if (::geteuid() != 0 || QProcess::execute("chattr", {"+i", file}) != 0)
        GTEST_SKIP() << "the open catalogue cannot be frozen here";
    struct Thaw {
        QString file;
        ~Thaw() { QProcess::execute("chattr", {"-i", file}); }
    } thaw{file};
    loadPanel(0);
    Clicks update2(Window1::instance()->UpdateButton2);
    rec.messages.clear();
    // No reconnect before the delete: the open connection does not notice the flag until it has to
    // write the file.
    MovieEditing::DeleteButton1_Action(Window4::instance(), "Chi");
    ASSERT_EQ(rec.messages.size(), 1);
    EXPECT_FALSE(rec.messages.first().startsWith("Database Error")) << rec.messages.first().toStdString();
    // The message ends with the file and the system's reason after a blank line, and has no
    // "Database Error" prefix.
    EXPECT_TRUE(rec.messages.first().endsWith("\n\n" + file + "\nOperation not permitted")) << rec.messages.first().toStdString();
    EXPECT_EQ(update2.count(), 0);
    // Cleared already here, before the row is read back; the Thaw destructor clears it again at
    // the end, which does no harm.
    QProcess::execute("chattr", {"-i", file});   // the row is read back from a writable file
    EXPECT_EQ(rowById(id), before);
    QFile f(shot);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), picture);
    // QDir::Hidden makes a leftover dot-named set-aside copy visible; only c.jpg may remain.
    EXPECT_EQ(QDir(QFileInfo(shot).path()).entryList(QDir::Files | QDir::Hidden), QStringList{"c.jpg"});
    // The refused commit must not leave the program's connection inside a transaction.
    EXPECT_FALSE(db()->inTransaction());
}

namespace {
// The entries of a folder, hidden ones too, by name.
QStringList entries(const QString& folder)
{
    // Sorted by name, with hidden and system entries and without "." and "..". Exact list
    // comparisons therefore see set-aside dot files, links and sub-folders.
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

QByteArray content(const QString& path)
{
    QFile f(path);
    // A missing or unreadable path, a folder included, gives an empty array, so a comparison then
    // fails instead of crashing.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool isSetAsideName(const QString& name, const QString& shotName)
{
    // The name must be a dot, the screenshot name, the fixed suffix and exactly eight lowercase
    // hexadecimal digits. escape() keeps the dots in "s.jpg" literal.
    return QRegularExpression("^" + QRegularExpression::escape("." + shotName + ".vistrelle-delete-") + "[0-9a-f]{8}$")
        .match(name)
        .hasMatch();
}

// The message of a picture that could not take its name back.
QString notPutBack(const QString& shot, const QString& reason, const QString& parked)
{
    // Compared with the expected text exactly, spelling included, so it must match the program's
    // message character for character.
    return "An error has occured: The screenshot cannot be put back.\n\n" + shot + "\n" + reason
           + "\n\nThe picture is kept as:\n" + parked;
}

// A folder that takes no changes to its entries for the scope: immutable for the super-user, who
// ignores the rights, read and search only for everyone else.
struct FrozenFolder {
    // A default instance freezes nothing, so its destructor does nothing; tests freeze only the
    // cases that need it.
    FrozenFolder() = default;
    explicit FrozenFolder(const QString& f) { freeze(f); }
    // Not copyable, so exactly one destructor undoes the freeze.
    FrozenFolder(const FrozenFolder&) = delete;
    FrozenFolder& operator=(const FrozenFolder&) = delete;
    ~FrozenFolder() { thaw(); }
    void freeze(const QString& f)
    {
        folder = f;
        // Owner read and execute still allow listing and entering the folder; without write, no
        // entry can be created, renamed or removed.
        frozen = root ? QProcess::execute("chattr", {"+i", folder}) == 0
                      : QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
    }
    // Safe to call early and again, since frozen is cleared. Tests thaw before listing and
    // cleanup, and the destructor covers early returns.
    void thaw()
    {
        if (!frozen) return;
        if (root) QProcess::execute("chattr", {"-i", folder});
        else QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        frozen = false;
    }
    // The reason the system gives for a refused change under each kind of freeze.
    QString reason() const { return root ? "Operation not permitted" : "Permission denied"; }
    QString folder;
    // Decided once per instance; freeze and thaw must use the same method.
    bool root = ::geteuid() == 0;
    bool frozen = false;
};

struct StopBeforeCommit {
    // Installs the hook the delete calls between setting the picture aside and committing. In
    // these tests false stands for the program ending there, and true lets the commit go ahead.
    explicit StopBeforeCommit(std::function<bool()> hook) { MovieEditing::setBeforeDeleteCommit(std::move(hook)); }
    // Cleared again so that later deletes commit normally.
    ~StopBeforeCommit() { MovieEditing::setBeforeDeleteCommit(nullptr); }
};
} // namespace

// The program ends between setting the picture aside and storing the delete (or between storing
// it and removing the picture). The next start gives the picture its name back while the row
// stands, and removes it once the row has gone.
TEST_F(Catalogue, ADeleteCutShortLeavesThePictureAsTheCatalogueHasItAfterTheNextStart)
{
    const struct {
        const char* what;
        bool stored;   // the commit went through before the end
    } cases[] = {{"ended before the commit", false}, {"ended after the commit", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString shot = makeShot("s.jpg");
        // The content names the case, so the picture restored in one pass cannot be mistaken for
        // the other pass's.
        writeFile(shot, QByteArray("picture ") + c.what);
        const QByteArray picture = content(shot);
        const qint64 id = insertMovie(movieValues("Sigma", "s.jpg"));
        const auto before = rowById(id);
        loadPanel(0);
        QStringList atTheEnd;
        {
            // At that moment the folder is listed, so the test can check that the picture exists
            // only under its set-aside name.
            StopBeforeCommit stop([&] {
                atTheEnd = entries(playlistFolder());
                return false;
            });
            rec.messages.clear();
            MovieEditing::DeleteButton1_Action(Window4::instance(), "Sigma");
        }
        ASSERT_EQ(atTheEnd.size(), 1);
        EXPECT_TRUE(isSetAsideName(atTheEnd.first(), "s.jpg")) << atTheEnd.first().toStdString();
        // What the end leaves: the transaction is lost, or it was stored.
        ASSERT_TRUE(db()->inTransaction());
        if (c.stored) ASSERT_TRUE(db()->commit());
        else ASSERT_TRUE(db()->rollback());

        // This is the work a start does, run here in the same process.
        MovieEditing::restoreSetAsidePictures();
        EXPECT_TRUE(rec.messages.isEmpty()) << rec.messages.join("|").toStdString();
        if (c.stored) {
            EXPECT_TRUE(rowById(id).isEmpty());
            EXPECT_EQ(entries(playlistFolder()), QStringList());
        } else {
            EXPECT_EQ(rowById(id), before);
            EXPECT_EQ(entries(playlistFolder()), QStringList{"s.jpg"});
            EXPECT_EQ(content(shot), picture);
        }
        // The cases share one SetUp, so each pass clears the table and the folder for the next.
        ASSERT_TRUE(db()->execute("DELETE FROM DVDs"));
        QDir(playlistFolder()).removeRecursively();
    }
}

// What the start finds set aside, and what it makes of it. A name taken meanwhile is never
// replaced; a picture that cannot come back or go is named with the system's reason.
TEST_F(Catalogue, TheStartGivesSetAsidePicturesTheirNamesBackOnlyWhereThatIsSafe)
{
    const QString folder = playlistFolder();
    // The name has the set-aside pattern (see isSetAsideName) for the screenshot name "p.jpg".
    const QString aside = ".p.jpg.vistrelle-delete-0badcafe";
    enum class Row { None, Own, Shared };
    const struct {
        const char* what;
        Row row;
        const char* atTheName;   // "file", "folder" or "" for nothing
        bool frozen;             // the playlist's folder takes no changes
        QStringList after;       // the folder's entries afterwards
        const char* message;     // "putback", "delete" or ""
    } cases[] = {
        {"a row names it", Row::Own, "", false, {"p.jpg"}, ""},
        {"another row of the playlist names it", Row::Shared, "", false, {"p.jpg"}, ""},
        {"no row names it", Row::None, "", false, {}, ""},
        {"a file took the name", Row::Own, "file", false, {aside, "p.jpg"}, "putback"},
        {"a folder took the name", Row::Own, "folder", false, {aside, "p.jpg"}, "putback"},
        {"no row, a file took the name", Row::None, "file", false, {"p.jpg"}, ""},
        {"the folder takes no changes", Row::Own, "", true, {aside}, "putback"},
        {"no row, the folder takes no changes", Row::None, "", true, {aside}, "delete"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(db()->execute("DELETE FROM DVDs"));
        QDir(folder).removeRecursively();
        // makeShot creates the folder and a file under the set-aside name; the next line gives it
        // known content.
        makeShot(aside);
        writeFile(folder + "/" + aside, "the picture");
        if (c.row != Row::None) {
            // Own gives a row with this playlist and "p.jpg". Shared gives a row with another
            // title and a different dAddress that still names "p.jpg", and that is enough to
            // restore the picture.
            QStringList v = movieValues(c.row == Row::Own ? "Pi" : "Omicron", "p.jpg");
            if (c.row == Row::Shared) v[2] = "elsewhere.mkv";
            insertMovie(v);
        }
        if (QString(c.atTheName) == "file") writeFile(folder + "/p.jpg", "someone else's");
        if (QString(c.atTheName) == "folder") QDir().mkpath(folder + "/p.jpg");
        FrozenFolder frozen;
        if (c.frozen) frozen.freeze(folder);
        // continue, not GTEST_SKIP, so that one case that cannot be frozen does not drop the cases
        // after it.
        if (c.frozen && !frozen.frozen) {
            std::cout << "[ skipped  ] " << c.what << ": the folder cannot be frozen here\n";
            continue;
        }
        rec.messages.clear();
        MovieEditing::restoreSetAsidePictures();
        // Thawed before the checks, so the folder can be removed in the next pass.
        frozen.thaw();
        EXPECT_EQ(entries(folder), c.after);
        const QString m = c.message;
        // The frozen cases expect the system's reason; the taken-name cases expect the program's
        // own text.
        const QString reason = c.frozen ? frozen.reason() : "A file of this name exists already.";
        if (m == "putback")
            EXPECT_EQ(rec.messages, QStringList{notPutBack(folder + "/p.jpg", reason, folder + "/" + aside)});
        else if (m == "delete")
            EXPECT_EQ(rec.messages, QStringList{"An error has occured: The screenshot cannot be deleted.\n\n" + folder + "/"
                                                + aside + "\n" + reason});
        else
            EXPECT_TRUE(rec.messages.isEmpty()) << rec.messages.join("|").toStdString();
        // A picture left aside keeps its content. A taken name keeps the other file's content (or
        // a folder, read as empty). A picture put back has its own content.
        if (c.after.contains(aside)) EXPECT_EQ(content(folder + "/" + aside), "the picture");
        else if (c.after.contains("p.jpg") && !QString(c.atTheName).isEmpty()) EXPECT_NE(content(folder + "/p.jpg"), "the picture");
        else if (c.after.contains("p.jpg")) EXPECT_EQ(content(folder + "/p.jpg"), "the picture");
    }

    // Only what a delete sets aside, and only in the playlists' own folders: other names, links and
    // what a linked playlist folder leads to stay as they are.
    ASSERT_TRUE(db()->execute("DELETE FROM DVDs"));
    QDir(folder).removeRecursively();
    makeShot("q.jpg");
    // Near misses of the pattern must be left alone: uppercase hexadecimal, seven digits, no
    // leading dot, and an empty screenshot name.
    const QStringList others{".q.jpg.vistrelle-delete-0BADCAFE", ".q.jpg.vistrelle-delete-0badcaf", "q.jpg.vistrelle-delete-0badcafe",
                             "..vistrelle-delete-0badcafe"};
    for (const QString& n : others) writeFile(folder + "/" + n, "x");
    // A link that carries a set-aside name, pointing at a real picture.
    QFile::link(folder + "/q.jpg", folder + "/.r.jpg.vistrelle-delete-0badcafe");
    const QString away = home()->path("away-aside");
    QDir().mkpath(away);
    writeFile(away + "/.s.jpg.vistrelle-delete-0badcafe", "x");
    // A playlist folder that is a link to another folder; a set-aside name reachable only through
    // it must not be touched.
    ASSERT_TRUE(QFile::link(away, App::instance()->dFdr3 + "/linked-aside"));
    const QStringList before = entries(folder);
    rec.messages.clear();
    MovieEditing::restoreSetAsidePictures();
    EXPECT_EQ(entries(folder), before);
    EXPECT_EQ(entries(away), QStringList{".s.jpg.vistrelle-delete-0badcafe"});
    EXPECT_TRUE(rec.messages.isEmpty()) << rec.messages.join("|").toStdString();
    // Removes only the link, not the folder it points to.
    QFile::remove(App::instance()->dFdr3 + "/linked-aside");
}

// A commit refused after the picture went aside, and the picture cannot come back: the user is
// told where it is and why; the row stays, and the next start puts the picture back.
TEST_F(Catalogue, APutBackThatFailsAfterARefusedCommitIsToldAndDoneAtTheNextStart)
{
    const QString folder = playlistFolder();
    const struct {
        const char* what;
        bool frozen;   // else a folder takes the picture's name
    } cases[] = {{"a folder took the name", false}, {"the folder takes no changes", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(db()->execute("DELETE FROM DVDs"));
        QDir(folder).removeRecursively();
        const QString shot = makeShot("u.jpg");
        writeFile(shot, "the picture");
        const qint64 id = insertMovie(movieValues("Upsilon", "u.jpg"));
        const auto before = rowById(id);
        loadPanel(0);
        // Another program reads the catalogue when the commit comes: the commit is refused.
        Database reader;
        reader.setKey(App::databaseKey());
        reader.setFile(db()->file());
        ASSERT_TRUE(reader.connect());
        FrozenFolder frozen;
        QString aside;
        {
            StopBeforeCommit stop([&] {
                // At that moment the only entry is the set-aside picture. value(0) gives "" if the
                // folder were empty.
                aside = folder + "/" + entries(folder).value(0);
                EXPECT_TRUE(reader.begin());
                // The select is what takes the read lock; begin alone does not.
                EXPECT_FALSE(reader.select("SELECT count(*) FROM DVDs").isEmpty());
                if (c.frozen) frozen.freeze(folder);
                else QDir().mkpath(shot);
                // true lets the program try the commit, which the reader then refuses.
                return true;
            });
            rec.messages.clear();
            MovieEditing::DeleteButton1_Action(Window4::instance(), "Upsilon");
        }
        // Releases the read lock, so the row can be read and later writes can happen.
        reader.rollback();
        if (c.frozen && !frozen.frozen) {
            std::cout << "[ skipped  ] " << c.what << ": the folder cannot be frozen here\n";
            continue;
        }
        const QString reason = c.frozen ? frozen.reason() : "A file of this name exists already.";
        // Two messages in order: the refused commit, then the failed put-back with the reason and
        // where the picture is kept.
        EXPECT_EQ(rec.messages, QStringList({"database is locked", notPutBack(shot, reason, aside)}));
        EXPECT_FALSE(db()->inTransaction());
        EXPECT_EQ(rowById(id), before);
        EXPECT_EQ(content(aside), "the picture");

        // The next start, once the way is free.
        frozen.thaw();
        // Removing the folder that took the name clears the way for the restore.
        if (!c.frozen) QDir().rmdir(shot);
        rec.messages.clear();
        MovieEditing::restoreSetAsidePictures();
        EXPECT_TRUE(rec.messages.isEmpty()) << rec.messages.join("|").toStdString();
        EXPECT_EQ(entries(folder), QStringList{"u.jpg"});
        EXPECT_EQ(content(shot), "the picture");
    }
}

// The real program, started on what a delete cut short left: pictures set aside with and without
// their rows, and one whose name a folder took meanwhile.
TEST(DeleteCutShort, TheNextStartOfTheProgramPutsPicturesBackOrRemovesThem)
{
    TempHome other;
    const QString data = other.dataFolder();
    // VISTRELLE_MESSAGE_LOG makes the program write each message to a file instead of showing it;
    // each entry ends with "\n--\n", as the last check expects.
    const QStringList env{"HOME=" + other.home(), "VISTRELLE_DB_KEY=k", "VISTRELLE_MESSAGE_LOG=" + other.path("log")};
    const QString program = programPath();
    // Each start runs offscreen with stdin on the null device. It counts as up once the running
    // instance answers CatalogueLock::askToRaise, and is then killed.
    auto start = [&](QProcess& p) {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert("QT_QPA_PLATFORM", "offscreen");
        for (const QString& kv : env) e.insert(kv.section('=', 0, 0), kv.section('=', 1));
        p.setProcessEnvironment(e);
        p.setStandardInputFile(QProcess::nullDevice());
        p.start(program, {});
        // Answering a later start means the start-up is done.
        const bool up = p.waitForStarted(10000) && waitFor([&] { return CatalogueLock::askToRaise(data, 1000); }, 30000);
        // kill() ends the program with no clean shutdown, like a crash.
        p.kill();   // ended as a crash ends it
        p.waitForFinished(10000);
        return up;
    };
    {
        QProcess first;   // makes the catalogue
        ASSERT_TRUE(start(first));
    }
    // A first start that wrote no log showed no message.
    ASSERT_FALSE(QFile::exists(other.path("log"))) << readAll(other.path("log")).toStdString();
    Database cat;
    cat.setKey("k");
    cat.setFile(data + "/vistrelle");
    ASSERT_TRUE(cat.connect());
    // A playlist folder name with a quote and a "$(...)" sequence; the checks below expect it to
    // be used as a plain path.
    const QString folder = data + "/Playlists/P 'x' $(touch canary)";
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const char* shot : {"kept.jpg", "taken.jpg"}) {
        QStringList v = movieValues(shot, shot);
        // dPlayName is set to the folder's own name, so both rows belong to this playlist. There
        // are rows for kept.jpg and taken.jpg, none for gone.jpg.
        v[0] = QFileInfo(folder).fileName();
        ASSERT_TRUE(cat.insertRecord("DVDs", kColumns, v));
    }
    cat.close();
    const QString kept = folder + "/.kept.jpg.vistrelle-delete-0123abcd";
    const QString gone = folder + "/.gone.jpg.vistrelle-delete-89abcdef";
    const QString taken = folder + "/.taken.jpg.vistrelle-delete-deadbeef";
    for (const QString& p : {kept, gone, taken}) ASSERT_TRUE(writeFile(p, QFileInfo(p).fileName().toUtf8()));
    ASSERT_TRUE(QDir().mkpath(folder + "/taken.jpg"));

    QProcess second;
    ASSERT_TRUE(start(second));
    // After the second start, kept.jpg is back, the gone picture is removed, and taken stays aside
    // next to the folder that holds its name.
    EXPECT_EQ(entries(folder), QStringList({".taken.jpg.vistrelle-delete-deadbeef", "kept.jpg", "taken.jpg"}));
    // The restored file holds the set-aside file's own name as content, showing that it was
    // renamed, not recreated.
    EXPECT_EQ(content(folder + "/kept.jpg"), QFileInfo(kept).fileName().toUtf8());
    EXPECT_EQ(content(taken), QFileInfo(taken).fileName().toUtf8());
    EXPECT_EQ(readAll(other.path("log")),
              notPutBack(folder + "/taken.jpg", "A file of this name exists already.", taken) + "\n--\n");
}

TEST_F(Catalogue, DoneForAMovieGoneMeanwhileSaysSoAndChangesNoOtherRow)
{
    const qint64 gone = insertMovie(movieValues("Iota", "i.jpg"));
    // Same theDate and theTime as Iota. A save that fell back to the time would change this row
    // instead.
    const qint64 twin = insertMovie(movieValues("Kappa", "k.jpg"));   // same theDate and theTime
    const auto before = rowById(twin);
    loadPanel(0);
    MovieEditing::EditButton1_Action(Window4::instance());
    Window4a* d = Window4a::existing();
    ASSERT_NE(d, nullptr);
    // The row goes while the dialog is open, as if removed elsewhere.
    ASSERT_TRUE(db()->execute("DELETE FROM DVDs WHERE ID = ?", {gone}));
    Clicks update2(Window1::instance()->UpdateButton2);
    d->TextFieldA1->setText("lost");
    d->DoneButton1->click();
    settle();
    // The missing row gives only this message and no beep, closes the dialog and still refreshes
    // the main window once.
    EXPECT_EQ(rec.messages, QStringList{"This movie is no longer in the catalogue."});
    EXPECT_EQ(rec.beeps, 0);
    EXPECT_EQ(Window4a::existing(), nullptr);
    EXPECT_EQ(update2.count(), 1);
    EXPECT_EQ(rowById(twin), before);
}

TEST_F(Catalogue, DeleteNeverLeavesThePlaylistFolderAndAlwaysRefreshes)
{
    // Things the delete must never remove.
    const QString outside = home()->path("victim.jpg");
    // A file outside the playlist folder that a path in dShotname could reach.
    writeFile(outside, "mine");
    QDir().mkpath(playlistFolder());
    // A link named like a screenshot, pointing at that outside file.
    QFile::link(outside, playlistFolder() + "/link.jpg");
    QDir().mkpath(playlistFolder() + "/sub");
    const QString other = makeShot("other.jpg");

    // 0001 is the message for names that leave the playlist folder or name the folder itself. 0002
    // is for a link, a folder or a missing file.
    const struct { const char* shot; const char* message; } cases[] = {
        {"", "An error has occured. Error - 0001"},           // would name the playlist folder itself
        {"..", "An error has occured. Error - 0001"},         // the Playlists folder
        {"../../../victim.jpg", "An error has occured. Error - 0001"},
        {"link.jpg", "An error has occured. Error - 0002"},   // a link to a file elsewhere
        {"sub", "An error has occured. Error - 0002"},        // a folder
        {"gone.jpg", "An error has occured. Error - 0002"},   // already missing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shot);
        const qint64 id = insertMovie(movieValues("Epsilon", c.shot));
        loadPanel(0);
        Clicks update2(Window1::instance()->UpdateButton2);
        rec.messages.clear();
        MovieEditing::DeleteButton1_Action(Window4::instance(), "Epsilon");
        // The row is deleted in each case; only the picture is refused.
        EXPECT_TRUE(rowById(id).isEmpty());
        EXPECT_EQ(rec.messages, QStringList{c.message});
        // Each case has its own Clicks, so 1 means the lists were rebuilt once despite the
        // message.
        EXPECT_EQ(update2.count(), 1);   // the movie is gone: the lists are rebuilt
    }
    EXPECT_TRUE(QFile::exists(outside));
    EXPECT_TRUE(QFileInfo(playlistFolder() + "/link.jpg").isSymLink());
    EXPECT_TRUE(QFileInfo(playlistFolder() + "/sub").isDir());
    EXPECT_TRUE(QFile::exists(other));
    EXPECT_TRUE(QFileInfo(playlistFolder()).isDir());

    // A playlist folder that is a link to somewhere else is not followed.
    const QString away = home()->path("away");
    QDir().mkpath(away);
    writeFile(away + "/s.jpg", "mine");
    // The playlist "linked" is a link to a folder outside dFdr3.
    QFile::link(away, App::instance()->dFdr3 + "/linked");
    QStringList v = movieValues("Zeta", "s.jpg");
    v[0] = "linked";
    insertMovie(v);
    loadPanel(0);
    // No message is checked here; only that the file behind the link stays.
    MovieEditing::DeleteButton1_Action(Window4::instance(), "Zeta");
    EXPECT_TRUE(QFile::exists(away + "/s.jpg"));
    QFile::remove(App::instance()->dFdr3 + "/linked");
}

TEST_F(Catalogue, NothingHappensWithoutASelectionOrAfterCancel)
{
    // An empty list: the edit beeps, the delete does nothing.
    MovieEditing::EditButton1_Action(Window4::instance());
    // With an empty list, the edit beeps once, and the delete neither beeps nor asks.
    MovieEditing::DeleteButton1_Action(Window4::instance(), "x");
    EXPECT_EQ(rec.beeps, 1);
    EXPECT_EQ(Window4a::existing(), nullptr);
    EXPECT_TRUE(rec.confirms.isEmpty());

    const QString shot = makeShot("h.jpg");
    const qint64 id = insertMovie(movieValues("Eta", "h.jpg"));
    // Rows listed but none selected; the beep count still being 1 below shows that neither button
    // reacted.
    loadPanel(-1);
    MovieEditing::EditButton1_Action(Window4::instance());
    MovieEditing::DeleteButton1_Action(Window4::instance(), "Eta");
    EXPECT_EQ(rec.beeps, 1);
    EXPECT_EQ(Window4a::existing(), nullptr);
    EXPECT_TRUE(rec.confirms.isEmpty());

    MovieEditing::setListIndex(Window4::instance()->Listbox1, 0);
    // Answer 1 to the confirm is Cancel, so the confirm is shown once and the row and screenshot
    // are kept.
    rec.answers << 1;   // "Cancel"
    MovieEditing::DeleteButton1_Action(Window4::instance(), "Eta");
    EXPECT_EQ(rec.confirms.size(), 1);
    EXPECT_FALSE(rowById(id).isEmpty());
    EXPECT_TRUE(QFile::exists(shot));
}

TEST_F(Catalogue, EscapeCancelsAndReturnSaves)
{
    const qint64 id = insertMovie(movieValues("Theta", "t.jpg"));
    const auto before = rowById(id);
    loadPanel(0);
    // The key press goes to the dialog itself, not to a field.
    auto key = [](QWidget* w, int k) {
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &press);
    };
    MovieEditing::EditButton1_Action(Window4::instance());
    Window4a* d = Window4a::existing();
    ASSERT_NE(d, nullptr);
    d->TextFieldA1->setText("not saved");
    key(d, Qt::Key_Escape);
    // Escape closes without saving, and settle() completes the deferred deletion.
    settle();
    EXPECT_EQ(Window4a::existing(), nullptr);
    EXPECT_EQ(rowById(id), before);

    MovieEditing::EditButton1_Action(Window4::instance());
    d = Window4a::existing();
    ASSERT_NE(d, nullptr);
    d->TextFieldA1->setText("saved");
    // Return saves like Done and closes the dialog.
    key(d, Qt::Key_Return);
    settle();
    EXPECT_EQ(Window4a::existing(), nullptr);
    EXPECT_EQ(rowById(id).value("dTitle"), "saved");
}

TEST_F(Catalogue, TechnicalSearchTreatsTheTextAsData)
{
    // Only hours, minutes, seconds, width and height vary; the other cells keep their
    // "<column>-<title>" values.
    auto movie = [](const QString& title, const QString& h, const QString& m, const QString& s) {
        QStringList v = movieValues(title, "x.jpg");
        v[5] = h;
        v[6] = m;
        v[7] = s;
        v[8] = "720";
        v[9] = "480";
        insertMovie(v);
    };
    movie("Storm", "1", "5", "30");
    // Empty minutes and seconds; the hit list shows them as "00" (see "10:00:00" below).
    movie("Storm II", "10", "", "");
    movie("50% off", "21", "0", "0");
    movie("a_c", "2", "0", "0");
    movie("abc", "3", "0", "0");
    loadPanel(-1);

    // Both result lists are filled by each search and must always hold the same number of rows.
    ListModel hitsX(13), hits(7);
    auto titles = [&hits] {
        QStringList t;
        for (int i = 0; i < hits.ListCount(); ++i) t << hits.Cell(i, 0);
        return t;
    };
    // Item 1 searches titles without case: "%" and "_" match only themselves, and an empty text
    // lists all in insertion order. With item 3, the hours "1", "10" and "21" contain "1", while
    // "2" and "3" do not. With item 4, a backslash finds nothing and raises no error.
    const struct { int item; const char* text; QStringList expected; } cases[] = {
        {1, "' OR 1=1 --", {}},
        {1, "%", {"50% off"}},
        {1, "_", {"a_c"}},
        {1, "a_c", {"a_c"}},
        {1, "STORM", {"Storm", "Storm II"}},
        {1, "", {"Storm", "Storm II", "50% off", "a_c", "abc"}},
        {3, "1", {"Storm", "Storm II", "50% off"}},
        {4, "\\", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Every case returns true and leaves no message or beep, even for text shaped like SQL.
        EXPECT_TRUE(MovieEditing::SearchButton2_Action(&hitsX, &hits, c.item, c.text));
        EXPECT_EQ(titles(), c.expected);
        EXPECT_EQ(hitsX.ListCount(), hits.ListCount());
    }
    EXPECT_TRUE(rec.messages.isEmpty());
    EXPECT_EQ(rec.beeps, 0);

    // The shown rows.
    MovieEditing::SearchButton2_Action(&hitsX, &hits, 1, "Storm");
    // Shown times are zero-padded ("01:05:30"), unlike the panel's own unpadded list.
    EXPECT_EQ(hits.rowCells(0), (QStringList{"Storm", "dFormat-Storm", "01:05:30", "720 x 480", "dAspect-Storm",
                                             "dFPS-Storm", "dVBitrate-Storm"}));
    EXPECT_EQ(hits.Cell(1, 2), "10:00:00");

    // No column chosen: a beep, and both lists keep their rows.
    EXPECT_TRUE(MovieEditing::SearchButton2_Action(&hitsX, &hits, 0, "Storm"));
    EXPECT_EQ(rec.beeps, 1);
    EXPECT_EQ(hits.ListCount(), 2);
    EXPECT_EQ(hitsX.ListCount(), 2);

    // A click on the hit "Storm II" selects Storm II, not Storm whose title it contains.
    Window4* panel = Window4::instance();
    // Row 1 of hitsX is Storm II and selects panel row 1. Matching by title containment would have
    // found Storm first.
    MovieEditing::ListboxS1_Change(panel, &hitsX, 1);
    EXPECT_EQ(MovieEditing::listIndex(panel->Listbox1), 1);
    MovieEditing::ListboxS1_Change(panel, &hitsX, 0);
    EXPECT_EQ(MovieEditing::listIndex(panel->Listbox1), 0);
    MovieEditing::setListIndex(panel->Listbox1, -1);
    // A hit index of -1 changes nothing, so the cleared selection stays cleared.
    MovieEditing::ListboxS1_Change(panel, &hitsX, -1);
    EXPECT_EQ(MovieEditing::listIndex(panel->Listbox1), -1);
}

// Two movies catalogued in the same second may share one screenshot name: the picture goes with
// the last row that names it, never before.
TEST_F(Catalogue, AScreenshotSharedByTwoMoviesGoesOnlyWithTheLastOfThem)
{
    const QString shot = makeShot("shared.jpg");
    insertMovie(movieValues("Alpha", "shared.jpg"));
    insertMovie(movieValues("Beta", "shared.jpg"));
    Window4* panel = Window4::instance();
    // Row 1 is Beta; Alpha still names shared.jpg, so the file must stay.
    loadPanel(1);
    MovieEditing::DeleteButton1_Action(panel, "Beta");
    EXPECT_TRUE(QFile::exists(shot));
    ASSERT_EQ(db()->select("SELECT dTitle FROM DVDs"), (Rows{{"Alpha"}}));
    loadPanel(0);
    // Alpha is the last row naming the file, so its delete removes it.
    MovieEditing::DeleteButton1_Action(panel, "Alpha");
    EXPECT_FALSE(QFile::exists(shot));
    EXPECT_TRUE(rec.messages.isEmpty()) << rec.messages.join("|").toStdString();
}

// The database hands the freed ID of the last movie to the next one imported: a hit listed before
// the delete must select nothing then, on either search page.
TEST_F(Catalogue, AHitListedBeforeADeleteNeverSelectsAnotherMovie)
{
    insertMovie(movieValues("Storm", "s.jpg"));
    const qint64 calm = insertMovie(movieValues("Calm", "c.jpg"));
    loadPanel(-1);
    // Hits from both search pages are taken while Calm still exists.
    ListModel hitsX(13), hits(7), descriptive(7);
    ASSERT_TRUE(MovieEditing::SearchButton2_Action(&hitsX, &hits, 1, "Calm"));
    panel::descriptiveSearch(&descriptive, 1, "Calm");
    ASSERT_EQ(hitsX.ListCount(), 1);
    ASSERT_EQ(descriptive.ListCount(), 1);

    Window4* panel = Window4::instance();
    loadPanel(1);
    // Row 1 is Calm after the reload.
    MovieEditing::DeleteButton1_Action(panel, "Calm");
    const qint64 wave = insertMovie(movieValues("Wave", "w.jpg"));
    // SQLite gives a new row the largest ID plus one, so removing the newest row frees its ID for
    // Wave.
    ASSERT_EQ(wave, calm) << "the freed ID is handed on";
    // A second "Calm" with another screenshot. Neither the old ID (now Wave's) nor the title alone
    // may lead the stale hit to a row.
    insertMovie(movieValues("Calm", "c2.jpg"));
    loadPanel(-1);
    MovieEditing::ListboxS1_Change(panel, &hitsX, 0);
    // The stale hit of the technical search selects nothing.
    EXPECT_EQ(MovieEditing::listIndex(panel->Listbox1), -1);
    // hitRow gives -1 for the stale hit of the descriptive search too.
    EXPECT_EQ(panel::hitRow(&descriptive, 0, panel->Listbox1X), -1);
}

// A long value shows from its beginning, in the profile and in the edit window.
TEST_F(Catalogue, ALongValueShowsFromItsBeginning)
{
    // 5000 characters, far wider than the field, followed by SQL-shaped text that must be stored
    // and shown literally.
    const QString title = QString(5000, QLatin1Char('T')) + "; DROP TABLE DVDs; --";
    QStringList v = movieValues(title, "t.jpg");
    insertMovie(v);
    loadPanel(0);
    Window4* panel = Window4::instance();
    ASSERT_EQ(panel->TextFieldA1->text(), title);
    // Cursor position 0 keeps the beginning of the text in view in the panel's field.
    EXPECT_EQ(panel->TextFieldA1->cursorPosition(), 0);
    MovieEditing::EditButton1_Action(panel);
    Window4a* d = Window4a::existing();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->TextFieldA1->text(), title);
    EXPECT_EQ(d->TextFieldA1->cursorPosition(), 0);
    // TextFieldA7 holds "dFormat-" followed by the long title, so it also opens scrolled to its
    // beginning.
    EXPECT_EQ(d->TextFieldA7->cursorPosition(), 0);
}
