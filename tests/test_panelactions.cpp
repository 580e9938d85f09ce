// The movie-list panel's actions against a real catalogue, real pictures and real programs.
#include "core/App.h"
#include "core/WindowP.h"
#include "platform/ListModel.h"
#include "platform/Programs.h"
#include "profile/PanelActions.h"
#include "support/TestSupport.h"

#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QUrl>

using namespace testsupport;

// Lets gtest print a QStringList in a failed expectation as its items joined by "|" in brackets,
// so {"Alien", "Aliens"} shows as [Alien|Aliens] rather than as raw bytes.
void PrintTo(const QStringList& l, std::ostream* os) { *os << '[' << l.join(QStringLiteral("|")).toStdString() << ']'; }

namespace {

// One started program with its catalogue for the whole test program.
const auto* g_env = ::testing::AddGlobalTestEnvironment(new StartedProgram);

// The eleven DVDs columns the Search rows fill, in the order of each value list given to add();
// every other column is left to the database.
const QStringList kColumns{QStringLiteral("dPlayName"), QStringLiteral("dTitle"),    QStringLiteral("dAddress"),
                           QStringLiteral("dShotname"), QStringLiteral("dRelease"),  QStringLiteral("dGenre"),
                           QStringLiteral("dDirector"), QStringLiteral("dCast"),     QStringLiteral("dNotes"),
                           QStringLiteral("theDate"),   QStringLiteral("theTime")};

// The same 28 DVDs columns as the main list, in its order, with ID last, so a filled row has 29
// cells and ID sits at index 28.
const char kListSql[] = "SELECT dPlayName, dTitle, dAddress, dOrder, dFormat, dHour, dMin, dSec, dWidth, dHeight, "
                        "dAspect, dFPS, dVBitrate, dShotname, dRelease, dGenre, dDirector, dCast, dRate, dNotes, "
                        "dMore1, dMore2, dMore3, dMore4, dMore5, dMore6, theDate, theTime, ID FROM DVDs";

// Takes column 0 of every hit and sorts, so results compare without regard to the order the search
// returns them; duplicates stay, and both "Alien" movies count.
QStringList sortedTitles(const ListModel& m)
{
    QStringList t;
    for (int i = 0; i < m.ListCount(); ++i) t << m.Cell(i, 0);
    t.sort();
    return t;
}

// Builds a movie-list row with only the playlist, screenshot name and address set, as the panel
// actions read them through the panel:: column indexes.
QStringList rowWith(const QString& playlist, const QString& shot, const QString& address = QString())
{
    QStringList row;
    // 29 cells, the width of a row filled by kListSql, so any panel:: index up to the ID column
    // stays in range.
    for (int i = 0; i < 29; ++i) row << QString();
    row[panel::cPlayName] = playlist;
    row[panel::cShotname] = shot;
    row[panel::cAddress] = address;
    return row;
}

QImage solid(int w, int h, QColor c)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(c);
    return img;
}

// Gives an empty array when the file cannot be opened, so comparing bytes before and after also
// holds when the file is missing.
QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A folder whose name holds a blank, a quote and $(...), for every path that reaches a program.
QString oddFolder(const QString& under)
{
    // If any path under this folder reached a shell unquoted, the blank would split it and $(touch
    // canary) would run, leaving a "canary" file that the export and play tests check is absent.
    const QString d = under + QStringLiteral("/odd 'q' $(touch canary)");
    QDir().mkpath(d);
    return d;
}

} // namespace

// ---------------------------------------------------------------- descriptive search

class Search : public ::testing::Test {
protected:
    // Inserts the catalogue once for all Search tests; each test only reads it, and
    // TearDownTestSuite empties DVDs afterwards.
    static void SetUpTestSuite()
    {
        Database* db = App::instance()->myDB;
        auto add = [db](const QStringList& values) {
            // The failed insert's database error is shown with the assertion, so a schema mismatch
            // is visible at once.
            ASSERT_TRUE(db->insertRecord(QStringLiteral("DVDs"), kColumns, values)) << db->errorMessage().toStdString();
        };
        add({"p1", "Alien", "/m/alien.mp4", "a.jpg", "1979", "Horror", "Ridley Scott", "Sigourney Weaver",
             "In space no one can hear you scream", "2026-12-14", "10:00:00"});
        add({"p1", "Aliens", "/m/aliens.mp4", "b.jpg", "1986", "Action", "James Cameron",
             "Sigourney Weaver, Michael Biehn", "This time it's war", "2026-12-14", "10:00:00"});
        add({"p1", "Ocean's Eleven", "/m/oceans.mp4", "c.jpg", "2001", "Crime", "Steven Soderbergh",
             "George Clooney", "Eleven men, 100% sure", "2026-12-14", "10:00:01"});
        // "50% Off" and "A_B" against the lookalikes "50 Percent Off" and "AxB" show whether "%"
        // or "_" in the search text act as LIKE wildcards; "50%" must find only the first.
        add({"p2", "50% Off", "/m/50.mp4", "d.jpg", "2010", "Comedy", "A_B", "", "", "2026-12-14", "10:00:02"});
        add({"p2", "50 Percent Off", "/m/50p.mp4", "e.jpg", "2011", "Comedy", "AxB", "", "", "2026-12-14", "10:00:03"});
        // "Up_Side" against "UpXSide" does the same for "_": "p_S" must match "Up_Side" alone, not
        // "UpXSide".
        add({"p2", "Up_Side", "/m/up.mp4", "f.jpg", "2012", "Drama", "", "", "", "2026-12-14", "10:00:04"});
        add({"p2", "UpXSide", "/m/upx.mp4", "g.jpg", "2013", "Drama", "", "", "", "2026-12-14", "10:00:05"});
        add({"p2", "Back\\Slash", "/m/bs.mp4", "h.jpg", "2014", "Drama", "", "", "", "2026-12-14", "10:00:06"});
        // A second "Alien" in another playlist, catalogued in the same second as the first.
        add({"p3", "Alien", "/m/alien2.mp4", "i.jpg", "2003", "Horror", "Ridley Scott", "Sigourney Weaver",
             "Director's cut", "2026-12-14", "10:00:00"});
        // As the import leaves it: no descriptive columns at all.
        ASSERT_TRUE(db->insertRecord(QStringLiteral("DVDs"),
                                     {QStringLiteral("dPlayName"), QStringLiteral("dTitle"), QStringLiteral("dShotname")},
                                     {QStringLiteral("p3"), QStringLiteral("Bare"), QStringLiteral("j.jpg")}));
    }
    // Deletes every DVDs row so the next suite starts with an empty catalogue.
    static void TearDownTestSuite() { App::instance()->myDB->execute(QStringLiteral("DELETE FROM DVDs")); }
};

TEST_F(Search, EachColumnFindsExactlyWhatTheTextSays)
{
    // column 1 to 6 picks title, release, genre, director, cast and notes, the order the hit rows
    // hold them in.
    struct Case { int column; QString text; QStringList titles; };
    // Every title in the catalogue, "Bare" included: an empty text in the title column lists all
    // ten rows.
    const QStringList all{"50 Percent Off", "50% Off", "Alien", "Alien", "Aliens", "Back\\Slash", "Bare",
                          "Ocean's Eleven", "Up_Side", "UpXSide"};
    const QList<Case> cases{
        {1, "Alien", {"Alien", "Alien", "Aliens"}},
        {1, "Aliens", {"Aliens"}},
        {1, "alien", {"Alien", "Alien", "Aliens"}},          // the database's LIKE ignores ASCII case
        {1, "'", {"Ocean's Eleven"}},
        {1, "Ocean's", {"Ocean's Eleven"}},
        {1, "50%", {"50% Off"}},
        {1, "%", {"50% Off"}},
        {1, "p_S", {"Up_Side"}},
        {1, "_", {"Up_Side"}},
        {1, "\\", {"Back\\Slash"}},
        {1, "' OR 1=1 --", {}},
        {1, "Alien' OR '1'='1", {}},
        {1, "\"", {}},
        {1, " Alien", {}},                                    // a leading blank is part of the text
        {1, "", all},
        {2, "19", {"Alien", "Aliens"}},
        {2, "", {"50 Percent Off", "50% Off", "Alien", "Alien", "Aliens", "Back\\Slash", "Ocean's Eleven",
                 "Up_Side", "UpXSide"}},                     // a movie without a release is not found
        {3, "Horror", {"Alien", "Alien"}},
        {3, "'", {}},
        {4, "Cameron", {"Aliens"}},
        {4, "A_B", {"50% Off"}},
        {5, "Weaver", {"Alien", "Alien", "Aliens"}},
        {5, "Biehn", {"Aliens"}},
        {6, "it's", {"Aliens"}},
        {6, "100%", {"Ocean's Eleven"}},
        {6, "Director's", {"Alien"}},
    };
    // The recorder catches messages and beeps while it lives; they are checked once all cases have
    // run.
    Recorder rec;
    // One hit list is reused for every case, so each search must replace the earlier hits; after
    // "Alien" then "Aliens", only "Aliens" may remain.
    ListModel hits(6);
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("column %1, text [%2]").arg(c.column).arg(c.text).toStdString());
        // Every case is Listed, even with no hit; texts full of quotes, such as "' OR 1=1 --",
        // must find nothing rather than every row, so the text is matched as it stands.
        EXPECT_EQ(panel::descriptiveSearch(&hits, c.column, c.text), panel::SearchOutcome::Listed);
        QStringList expected = c.titles;
        expected.sort();
        EXPECT_EQ(sortedTitles(hits), expected);
    }
    EXPECT_TRUE(rec.messages.isEmpty()) << rec.messages.join('|').toStdString();
    EXPECT_EQ(rec.beeps, 0);
    // Each hit carries its six columns in order.
    panel::descriptiveSearch(&hits, 4, QStringLiteral("Cameron"));
    ASSERT_EQ(hits.ListCount(), 1);
    // The first six cells are the descriptive columns in search-column order; a seventh cell holds
    // the ID, used below.
    EXPECT_EQ(hits.rowCells(0).mid(0, 6),
              (QStringList{"Aliens", "1986", "Action", "James Cameron", "Sigourney Weaver, Michael Biehn",
                           "This time it's war"}));
}

// Column numbers 0 and 7 lie outside 1 to 6.
TEST_F(Search, NoColumnChosenOnlyBeepsAndKeepsTheHits)
{
    Recorder rec;
    ListModel hits(6);
    panel::descriptiveSearch(&hits, 1, QStringLiteral("Alien"));
    ASSERT_EQ(hits.ListCount(), 3);
    // Each out-of-range column beeps once and returns NoColumn without touching the three "Alien"
    // hits from the search before.
    EXPECT_EQ(panel::descriptiveSearch(&hits, 0, QStringLiteral("Ocean")), panel::SearchOutcome::NoColumn);
    EXPECT_EQ(panel::descriptiveSearch(&hits, 7, QStringLiteral("Ocean")), panel::SearchOutcome::NoColumn);
    EXPECT_EQ(rec.beeps, 2);
    EXPECT_EQ(hits.ListCount(), 3);
}

TEST_F(Search, EveryHitSelectsItsOwnMovie)
{
    // A movie list filled by the same query as the main window, 29 cells a row, for hitRow to
    // search.
    ListModel listbox1X(29);
    ASSERT_TRUE(PopulateListBox(&listbox1X, App::instance()->myDB, QString::fromLatin1(kListSql)));
    ListModel hits(6);
    Recorder rec;
    // "Alien" stands before "Aliens" in the movie list, and two movies are called "Alien".
    panel::descriptiveSearch(&hits, 1, QString());
    ASSERT_EQ(hits.ListCount(), listbox1X.ListCount());
    QSet<int> chosen;
    for (int i = 0; i < hits.ListCount(); ++i) {
        // Maps hit i to its row in the movie list, or -1.
        const int r = panel::hitRow(&hits, i, &listbox1X);
        ASSERT_GE(r, 0);
        EXPECT_EQ(listbox1X.Cell(r, panel::cTitle), hits.Cell(i, 0));
        // The row found must carry the hit's own ID (hit cell 6 against cID), not merely the same
        // title.
        EXPECT_EQ(listbox1X.Cell(r, panel::cID), hits.rowCells(i).value(6));
        chosen << r;
    }
    // As many distinct rows as hits: the two "Alien" hits land on two different rows, not both on
    // the first.
    EXPECT_EQ(chosen.size(), listbox1X.ListCount());

    // "Aliens" must not land on either "Alien" row, which stand before it in the list.
    panel::descriptiveSearch(&hits, 1, QStringLiteral("Aliens"));
    const int aliens = panel::hitRow(&hits, 0, &listbox1X);
    EXPECT_EQ(listbox1X.Cell(aliens, panel::cAddress), "/m/aliens.mp4");
    // The notes "Director's cut" belong to the second "Alien" (playlist p3), so its hit must
    // select /m/alien2.mp4, not the first "Alien".
    panel::descriptiveSearch(&hits, 6, QStringLiteral("Director's cut"));
    EXPECT_EQ(listbox1X.Cell(panel::hitRow(&hits, 0, &listbox1X), panel::cAddress), "/m/alien2.mp4");

    // No selection, no hits, an empty movie list, or a hit of a movie no longer listed: nothing.
    EXPECT_EQ(panel::hitRow(&hits, -1, &listbox1X), -1);
    ListModel empty(29);
    EXPECT_EQ(panel::hitRow(&hits, 0, &empty), -1);
    ListModel none(6);
    EXPECT_EQ(panel::hitRow(&none, 0, &listbox1X), -1);
    // Removes the movie the hit points to; the same hit must then give -1 rather than a
    // neighbouring row.
    listbox1X.RemoveRow(panel::hitRow(&hits, 0, &listbox1X));
    EXPECT_EQ(panel::hitRow(&hits, 0, &listbox1X), -1);
}

// ---------------------------------------------------------------- web link

class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // Every URL handed to the catcher, in order.
    QList<QUrl> urls;
public slots:
    // Called by name through QDesktopServices for the registered schemes, in place of any browser;
    // it must be a slot, hence Q_OBJECT and the moc include at the end of the file.
    void open(const QUrl& url) { urls << url; }
};

TEST(WebLink, TheFourTestsAndOnlyWebAddressesOpen)
{
    UrlCatcher catcher;
    // Catching http, https, file, javascript and the empty scheme means any URL openWebLink tries
    // to open is seen here, whether or not it should have been opened.
    for (const char* scheme : {"http", "https", "file", "javascript", ""})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &catcher, "open");
    struct Case { QString text; bool passes; QString opened; };
    const QList<Case> cases{
        {"", false, ""},
        {"http://", false, ""},                               // what an empty link shows
        {"http://a.b.c", false, ""},                          // 12 characters
        {"http://a.b.cd", true, "http://a.b.cd"},             // 13
        {"   http://a.b.c \t", false, ""},                    // blanks do not count
        {"  http://example.org/a b ", true, "http://example.org/a%20b"},
        {"HTTP://EXAMPLE.ORG", true, "http://example.org"},
        {"https://example.org/page", true, "https://example.org/page"},
        {"https://a.b.", false, ""},                          // 12 characters
        {"https://a.bc", false, ""},                          // 12 characters
        {"https://a.b.c", true, "https://a.b.c"},             // 13
        {" HTTPS://EXAMPLE.ORG/a b ", true, "https://example.org/a%20b"},
        {"https://localhost/a", false, ""},                   // no "."
        {"https:/example.org/page", false, ""},               // neither "http://" nor "https://"
        {"see https://example.org", true, ""},                // passes, but is no web address
        {"file:///etc/passwd?https://x.y", true, ""},
        {"https://example.org/?from=http://x.y", true, "https://example.org/?from=http://x.y"},
        {"http://localhost", false, ""},                      // no "."
        {"see http://example.org", true, ""},                 // passes, but is no web address
        {"file:///etc/passwd?http://x.y", true, ""},
        {"javascript:alert(1)//http://x.yz", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        catcher.urls.clear();
        EXPECT_EQ(panel::linkPasses(c.text), c.passes);
        EXPECT_EQ(panel::openWebLink(c.text), !c.opened.isEmpty());
        if (c.opened.isEmpty()) {
            EXPECT_TRUE(catcher.urls.isEmpty());
        } else {
            ASSERT_EQ(catcher.urls.size(), 1);
            // FullyEncoded shows how the URL was opened: the blank in "a b" becomes %20 and an
            // upper-case scheme and host come out lower case.
            EXPECT_EQ(catcher.urls.first().toString(QUrl::FullyEncoded), c.opened);
        }
    }
    // The handlers point at the local catcher, so they are removed before it is destroyed at the
    // end of the test.
    for (const char* scheme : {"http", "https", "file", "javascript", ""})
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
}

// ---------------------------------------------------------------- screenshot page

class Screenshot : public ::testing::Test {
protected:
    // Each test starts with a playlist folder under dFdr3 holding a single 120x90 blue JPEG, and
    // an empty work folder under the started program's home.
    void SetUp() override
    {
        playlist = QStringLiteral("20261214359123");
        folder = App::instance()->dFdr3 + QLatin1Char('/') + playlist;
        QDir(folder).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(folder));
        // The screenshot file, named as a movie row's screenshot column would name it.
        shot = folder + QStringLiteral("/20261214359.jpg");
        ASSERT_TRUE(solid(120, 90, Qt::blue).save(shot, "JPEG"));
        work = StartedProgram::home()->path(QStringLiteral("work"));
        QDir(work).removeRecursively();
        QDir().mkpath(work);
    }
    QString playlist, folder, shot, work;
};

TEST_F(Screenshot, DropTakesPicturesOfAtLeast64Pixels)
{
    Recorder rec;
    struct Case { int w, h; bool accepted; };
    // 64x64 is the smallest accepted size; 63 in either dimension is refused with the size
    // message.
    for (const Case& c : QList<Case>{{64, 64, true}, {63, 500, false}, {500, 63, false}, {300, 300, true}}) {
        const QString p = work + QStringLiteral("/%1x%2.png").arg(c.w).arg(c.h);
        ASSERT_TRUE(solid(c.w, c.h, Qt::red).save(p));
        rec.messages.clear();
        const panel::DropOutcome d = panel::takeDroppedPicture(p);
        EXPECT_EQ(d.accepted, c.accepted) << c.w << "x" << c.h;
        EXPECT_EQ(rec.messages, c.accepted ? QStringList()
                                           : QStringList{"A snapshot must have at least 64 pixels in width and height."});
        // Even a 300x300 picture yields a 64x64 thumbnail.
        if (c.accepted) EXPECT_EQ(d.thumbnail.size(), QSize(64, 64));
    }
    // A picture type by name that is no picture: refused with a beep alone.
    const QString fake = work + QStringLiteral("/fake.jpg");
    ASSERT_TRUE(writeFile(fake, "not a picture at all"));
    rec.messages.clear();
    EXPECT_FALSE(panel::takeDroppedPicture(fake).accepted);
    EXPECT_EQ(rec.beeps, 1);
    EXPECT_TRUE(rec.messages.isEmpty());
}

TEST(Thumbnail, KeepsTheAspectRatioFromTheTopLeftCorner)
{
    // A 200x100 picture scales to 64 wide and about 32 high at the top: pixel (63,31) is red,
    // while (10,40) lies below the picture and stays transparent.
    const QImage wide = panel::thumbnail(solid(200, 100, Qt::red));
    EXPECT_EQ(wide.pixel(63, 31), qRgb(255, 0, 0));
    EXPECT_EQ(qAlpha(wide.pixel(10, 40)), 0);    // below the picture: transparent
    // The tall case mirrors it: red down the left, transparent from column 40 on.
    const QImage high = panel::thumbnail(solid(100, 200, Qt::red));
    EXPECT_EQ(high.pixel(31, 63), qRgb(255, 0, 0));
    EXPECT_EQ(qAlpha(high.pixel(40, 10)), 0);
    const QImage square = panel::thumbnail(solid(300, 300, Qt::red));
    EXPECT_EQ(square.pixel(63, 63), qRgb(255, 0, 0));
}

TEST_F(Screenshot, ChangeReplacesTheSelectedMoviesScreenshot)
{
    Recorder rec;
    const QStringList row = rowWith(playlist, QStringLiteral("20261214359.jpg"));
    // The pending picture sits in the odd folder and is a PNG, while the stored screenshot is a
    // .jpg.
    const QString pending = oddFolder(work) + QStringLiteral("/new shot.png");
    ASSERT_TRUE(solid(200, 100, Qt::red).save(pending));

    EXPECT_EQ(panel::changeScreenshot(pending, row), panel::ChangeOutcome::Changed);
    EXPECT_TRUE(rec.messages.isEmpty());
    // The new content must be stored as JPEG under the old .jpg name, at its full 200x100 size,
    // not as a thumbnail.
    QImageReader r(shot);
    EXPECT_EQ(r.format(), "jpeg");
    const QImage stored = r.read();
    EXPECT_EQ(stored.size(), QSize(200, 100));
    // Tolerances rather than exact red, because JPEG is lossy.
    EXPECT_GT(qRed(stored.pixel(100, 50)), 200);
    EXPECT_LT(qBlue(stored.pixel(100, 50)), 60);
    // No temporary or extra file is left beside the screenshot.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{"20261214359.jpg"});   // nothing left behind
    // The pending picture is copied, not moved.
    EXPECT_TRUE(QFile::exists(pending));

    // A movie without a screenshot file gets one at its own place.
    const QStringList bare = rowWith(playlist, QStringLiteral("missing.jpg"));
    // A row naming a screenshot file that does not exist yet gets the file created under that
    // name.
    EXPECT_EQ(panel::changeScreenshot(pending, bare), panel::ChangeOutcome::Changed);
    EXPECT_EQ(QImage(folder + QStringLiteral("/missing.jpg")).size(), QSize(200, 100));
}

TEST_F(Screenshot, ChangeRefusesAndReportsLeavingTheOldScreenshot)
{
    Recorder rec;
    // The old screenshot's bytes, compared after every refused or failed case.
    const QByteArray before = bytesOf(shot);
    const QStringList row = rowWith(playlist, QStringLiteral("20261214359.jpg"));
    const QString good = work + QStringLiteral("/good.png");
    ASSERT_TRUE(solid(100, 100, Qt::green).save(good));
    const QString broken = work + QStringLiteral("/broken.png");
    // A file that begins like a PNG but cannot be decoded.
    ASSERT_TRUE(writeFile(broken, QByteArray("\x89PNG\r\n\x1a\n garbage", 17)));

    const QString failed = QStringLiteral("An error has occured. The new screenshot could not be saved.");
    struct Case { QString pending; QStringList row; panel::ChangeOutcome outcome; QString message; };
    // Missing inputs report Error - 0001 and a vanished pending file Error - 0002; a row whose
    // playlist is ".." is refused as NoMovie, not followed.
    const QList<Case> cases{
        {QString(), row, panel::ChangeOutcome::NothingPending, "An error has occured. Error - 0001"},
        {work + QStringLiteral("/gone.png"), row, panel::ChangeOutcome::PendingGone, "An error has occured. Error - 0002"},
        {good, QStringList(), panel::ChangeOutcome::NoMovie, "An error has occured. Error - 0001"},   // none selected
        {good, rowWith(QStringLiteral(".."), QStringLiteral("vistrelle")), panel::ChangeOutcome::NoMovie,
         "An error has occured. Error - 0001"},
        {broken, row, panel::ChangeOutcome::Failed, failed},
        {good, rowWith(QStringLiteral("no such playlist"), QStringLiteral("x.jpg")), panel::ChangeOutcome::Failed, failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pending.toStdString());
        rec.messages.clear();
        EXPECT_EQ(panel::changeScreenshot(c.pending, c.row), c.outcome);
        // Each case shows exactly one message and leaves the old screenshot as it was.
        EXPECT_EQ(rec.messages, QStringList{c.message});
        EXPECT_EQ(bytesOf(shot), before);
    }
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{"20261214359.jpg"});
    // The file the ".." row names must still be there after the refusal.
    EXPECT_TRUE(QFile::exists(App::instance()->dFdr + QStringLiteral("/vistrelle")));
}

// Also notes what the save dialog was asked with.
struct DialogRecorder : Recorder {
    QString title, suggested;
    QStringList filters;
    QString saveFile(const QString& t, const QString& s, const QStringList& f) override
    {
        title = t, suggested = s, filters = f;
        return Recorder::saveFile(t, s, f);
    }
};

TEST_F(Screenshot, ExportWritesEachFormatReadableByImageMagick)
{
    DialogRecorder rec;
    const QByteArray before = bytesOf(shot);
    const QString out = oddFolder(work);
    struct Case { QString name; QString format; };
    // Each extension picks the format it is written in; "SHOT.PNG" shows that an upper-case
    // extension still counts.
    for (const Case& c : QList<Case>{{"shot.bmp", "BMP"}, {"shot.jpg", "JPEG"}, {"shot.png", "PNG"},
                                     {"shot.tif", "TIFF"}, {"SHOT.PNG", "PNG"}}) {
        SCOPED_TRACE(c.name.toStdString());
        const QString target = out + QLatin1Char('/') + c.name;
        rec.files << target;
        EXPECT_EQ(panel::exportScreenshot(QStringLiteral("Picture"), shot), panel::ExportOutcome::Exported);
        // ImageMagick's identify reads each written file and prints format, width and height, so
        // the files are checked by a reader other than Qt.
        QProcess identify;
        identify.start(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%m %w %h"), target});
        ASSERT_TRUE(identify.waitForFinished(20000));
        EXPECT_EQ(identify.exitCode(), 0);
        const QStringList seen = QString::fromUtf8(identify.readAllStandardOutput()).split(QLatin1Char(' '));
        ASSERT_EQ(seen.size(), 3);
        // identify may name a BMP "BMP3", so only the start of the format is compared.
        EXPECT_TRUE(seen.at(0).startsWith(c.format)) << seen.at(0).toStdString();   // "BMP3" for BMP
        // The export keeps the source's 120x90.
        EXPECT_EQ(seen.mid(1), (QStringList{"120", "90"}));
    }
    EXPECT_TRUE(rec.messages.isEmpty()) << rec.messages.join('|').toStdString();
    EXPECT_EQ(bytesOf(shot), before);
    // The odd output folder was never read by a shell, or "canary" would exist.
    EXPECT_FALSE(QFile::exists(QDir::current().filePath(QStringLiteral("canary"))));
    EXPECT_EQ(rec.title, "Save");
    // The dialog suggests the field's text under the home's Desktop folder.
    EXPECT_EQ(rec.suggested, StartedProgram::home()->path(QStringLiteral("Desktop/Picture")));
    EXPECT_EQ(rec.filters, (QStringList{"image/x-bmp (*.bmp *.dib)", "image/jpeg (*.jpg *.jfif *.jpe *.jpeg)",
                                        "image/png (*.png)", "image/tiff (*.tif *.jfx *.tiff)"}));
}

TEST_F(Screenshot, ExportRefusalsAndFailuresAreReported)
{
    Recorder rec;
    const QString broken = work + QStringLiteral("/broken.jpg");
    ASSERT_TRUE(writeFile(broken, "no picture"));
    const QString failed = QStringLiteral("An error has occured. The picture could not be exported.");
    struct Case { QString name, source, answer; panel::ExportOutcome outcome; QStringList messages; int beeps; };
    // An empty name beeps and asks for a name; " " counts as a name, and with no queued answer the
    // dialog gives nothing, which is Cancelled without a message.
    const QList<Case> cases{
        {"", shot, "", panel::ExportOutcome::NoName, {"Set a file name."}, 1},
        {" ", shot, "", panel::ExportOutcome::Cancelled, {}, 0},          // blanks are a name; then cancelled
        {"Picture", "", "", panel::ExportOutcome::NoSource, {"An error has occured. Error - 0001"}, 0},
        {"Picture", work + "/none.jpg", "", panel::ExportOutcome::SourceMissing, {"An error has occured. Error - 0002"}, 0},
        {"Picture", shot, work + "/Picture", panel::ExportOutcome::UnknownType, {"An error has occured. Error - 2225"}, 0},
        {"Picture", shot, work + "/p.jpeg", panel::ExportOutcome::UnknownType, {"An error has occured. Error - 2225"}, 0},
        {"Picture", broken, work + "/p.png", panel::ExportOutcome::Failed, {failed}, 0},
        {"Picture", shot, work + "/no folder/p.png", panel::ExportOutcome::Failed, {failed}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.name + " " + c.source + " " + c.answer).toStdString());
        rec.messages.clear();
        rec.beeps = 0;
        rec.files.clear();
        // Only a non-empty answer is queued, so cases without one see the dialog return nothing.
        if (!c.answer.isEmpty()) rec.files << c.answer;
        EXPECT_EQ(panel::exportScreenshot(c.name, c.source), c.outcome);
        EXPECT_EQ(rec.messages, c.messages);
        EXPECT_EQ(rec.beeps, c.beeps);
    }
    // No failed or refused export left a file in the work folder.
    EXPECT_EQ(QDir(work).entryList(QDir::Files), QStringList{"broken.jpg"});
}

TEST(UniqueName, DateMinuteSecondAndThreeTickDigits)
{
    // 10:03:07 with tick 1234567 gives "2026121437567": the date, minute 3 and second 7 unpadded,
    // then the tick's last three digits "567".
    const QDateTime at(QDate(2026, 12, 14), QTime(10, 3, 7));
    EXPECT_EQ(panel::uniqueExportName(at, 1234567), "2026121437567");
    // A tick of 42 has only two digits, so it stays "42"; a tick of 1000 gives "000", its last
    // three characters.
    EXPECT_EQ(panel::uniqueExportName(at, 42), "202612143742");
    EXPECT_EQ(panel::uniqueExportName(QDateTime(QDate(2026, 1, 2), QTime(23, 59, 58)), 1000), "202601025958000");
    EXPECT_EQ(panel::exportFieldText(false), "Picture");
    // 8 date digits plus 1 to 2 for minute, 1 to 2 for second and 1 to 3 for the tick give 11 to
    // 15 digits.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{11,15}$")).match(panel::exportFieldText(true)).hasMatch());
}

// ---------------------------------------------------------------- playing

class Play : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The movie file sits in an odd folder and has a quote and $(touch canary2) in its own
        // name; all five player fields are cleared so slots from earlier tests do not carry over.
        dir = oddFolder(StartedProgram::home()->path(QStringLiteral("play")));
        movie = dir + QStringLiteral("/my movie's $(touch canary2).mp4");
        ASSERT_TRUE(writeFile(movie, "movie"));
        for (QLineEdit* f : fields()) f->setText(QString());
    }
    // The five player-path fields; index i holds slot i+1.
    static QList<QLineEdit*> fields()
    {
        WindowP* p = WindowP::instance();
        return {p->PlayerField1, p->PlayerField2, p->PlayerField3, p->PlayerField4, p->PlayerField5};
    }
    // A player that writes its argument count and arguments, one a line, into record.
    QString recorder(const QString& name, const QString& record)
    {
        // The script writes its argument count and then each argument on its own line into the
        // record file, whose path is quoted for the shell.
        const QString script = dir + QLatin1Char('/') + name;
        // The closing "sleep 2" makes any wait for the player show as a call of two seconds or
        // more.
        writeFile(script, ("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > " + programs::quote(record) + "\nsleep 2\n").toUtf8());
        // Sets the owner's execute bit so the script can be run as a program.
        QFile::setPermissions(script, QFile::permissions(script) | QFileDevice::ExeOwner);
        return script;
    }
    QString dir, movie;
};

TEST_F(Play, ThePlayerGetsTheMovieAsOneArgumentWithoutWaiting)
{
    Recorder rec;
    const QString record = dir + QStringLiteral("/record.txt");
    // Slot 3 holds the recording player, and names[2] is "Recorder", so that entry picks slot 3.
    fields()[2]->setText(recorder(QStringLiteral("player one's $(x).sh"), record));
    const QStringList names{"mplayer", "", "Recorder", "", ""};
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(panel::playMovie(rowWith("p", "s", movie), QStringLiteral("Recorder"), names), panel::PlayOutcome::Started);
    // Well under the script's two-second sleep, so playMovie returned without waiting for the
    // player.
    EXPECT_LT(t.elapsed(), 1500);
    // Two lines, "1" and the full path: the movie arrived as one argument despite its blanks,
    // quote and $(...).
    ASSERT_TRUE(waitFor([&] { return readAll(record).count('\n') == 2; }));
    EXPECT_EQ(readAll(record), QStringLiteral("1\n") + movie + QStringLiteral("\n"));
    EXPECT_EQ(rec.beeps, 0);
    EXPECT_TRUE(rec.messages.isEmpty());
    // Neither canary appears in the working folder or the movie's folder, so no name was run by a
    // shell.
    for (const QString& c : {QStringLiteral("canary"), QStringLiteral("canary2")})
        EXPECT_FALSE(QFile::exists(c) || QFile::exists(dir + QLatin1Char('/') + c));
}

TEST_F(Play, ChoosingTheSlot)
{
    Recorder rec;
    const QString recA = dir + QStringLiteral("/a.txt"), recB = dir + QStringLiteral("/b.txt");
    const QString playerA = recorder(QStringLiteral("a.sh"), recA), playerB = recorder(QStringLiteral("b.sh"), recB);
    const QStringList row = rowWith("p", "s", movie);

    // Two slots of the same name: the lower one plays.
    fields()[0]->setText(playerA);
    fields()[1]->setText(playerB);
    QString used;
    // Slots 1 and 2 are both named "Same"; the lower one, slot 1, plays, and used receives its
    // path.
    EXPECT_EQ(panel::playMovie(row, "Same", {"Same", "Same", "", "", ""}, &used), panel::PlayOutcome::Started);
    EXPECT_EQ(used, playerA);
    // An empty entry is the lowest slot without a name; a player located there since start-up plays.
    EXPECT_EQ(panel::playMovie(row, "", {"Same", "", "", "", ""}, &used), panel::PlayOutcome::Started);
    EXPECT_EQ(used, playerB);
    ASSERT_TRUE(waitFor([&] { return QFile::exists(recA) && QFile::exists(recB); }));

    const QString plain = dir + QStringLiteral("/not executable");
    writeFile(plain, "x");
    struct Case { QString field; QString entry; panel::PlayOutcome outcome; };
    // A name matching no slot gives NoSlot; an empty, "0", missing, relative or non-executable
    // path in the chosen slot gives NoPlayer, and neither beeps nor shows a message.
    for (const Case& c : QList<Case>{{playerA, "Other", panel::PlayOutcome::NoSlot},
                                     {"", "Same", panel::PlayOutcome::NoPlayer},
                                     {"0", "Same", panel::PlayOutcome::NoPlayer},
                                     {dir + "/gone", "Same", panel::PlayOutcome::NoPlayer},
                                     {"relative/player", "Same", panel::PlayOutcome::NoPlayer},
                                     {plain, "Same", panel::PlayOutcome::NoPlayer}}) {
        SCOPED_TRACE(c.field.toStdString());
        fields()[0]->setText(c.field);
        EXPECT_EQ(panel::playMovie(row, c.entry, {"Same", "B", "", "", ""}), c.outcome);
    }
    EXPECT_EQ(rec.beeps, 0);
    EXPECT_TRUE(rec.messages.isEmpty());
}

TEST_F(Play, AMissingMovieBeepsWhateverTheEntry)
{
    Recorder rec;
    const QString record = dir + QStringLiteral("/never.txt");
    fields()[0]->setText(recorder(QStringLiteral("p.sh"), record));
    // An empty row and an address whose file is gone both give MovieMissing, even when the entry
    // names no slot at all.
    EXPECT_EQ(panel::playMovie(QStringList(), "P", {"P", "", "", "", ""}), panel::PlayOutcome::MovieMissing);
    EXPECT_EQ(panel::playMovie(rowWith("p", "s", dir + "/moved.mp4"), "P", {"P", "", "", "", ""}),
              panel::PlayOutcome::MovieMissing);
    EXPECT_EQ(panel::playMovie(rowWith("p", "s", dir + "/moved.mp4"), "none", {"P", "", "", "", ""}),
              panel::PlayOutcome::MovieMissing);
    EXPECT_EQ(rec.beeps, 3);
    // Waits 300 ms so a player started in error would have had time to write its record.
    waitFor([] { return false; }, 300);
    EXPECT_FALSE(QFile::exists(record));
}

TEST_F(Play, ADesktopFileStartsThroughGio)
{
    // The desktop-file path needs the gio tool, so the test is skipped where it cannot be found.
    if (programs::find(QStringLiteral("gio")).isEmpty()) GTEST_SKIP() << "gio is not installed";
    Recorder rec;
    const QString plainDir = StartedProgram::home()->path(QStringLiteral("apps"));
    QDir().mkpath(plainDir);
    const QString record = dir + QStringLiteral("/desktop.txt");
    // The script sits in a plain folder, so the Exec line holds a path without blanks, quotes or
    // $.
    const QString script = plainDir + QStringLiteral("/rec.sh");
    writeFile(script, ("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > " + programs::quote(record) + "\n").toUtf8());
    QFile::setPermissions(script, QFile::permissions(script) | QFileDevice::ExeOwner);
    const QString desktop = dir + QStringLiteral("/Player.desktop");
    writeFile(desktop, ("[Desktop Entry]\nType=Application\nName=Player\nExec=" + script + " %f\n").toUtf8());
    fields()[0]->setText(desktop);
    EXPECT_EQ(panel::playMovie(rowWith("p", "s", movie), "Player", {"Player", "", "", "", ""}),
              panel::PlayOutcome::Started);
    // Launching through gio can be slow, so up to ten seconds are allowed before the record must
    // show one argument, the movie.
    ASSERT_TRUE(waitFor([&] { return readAll(record).count('\n') == 2; }, 10000));
    EXPECT_EQ(readAll(record), QStringLiteral("1\n") + movie + QStringLiteral("\n"));
    EXPECT_FALSE(QFile::exists(QStringLiteral("canary2")));
}

#include "test_panelactions.moc"
