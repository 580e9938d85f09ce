// The screenshot and audio tools: their settings, checks and progress readings, and one real run of
// each on small movies in folders whose names a shell would misread.
#include "tools/launch/HandOffs.h"
#include "tools/shots_audio/ShotsProgress.h"
#include "jobs/StatusText.h"
#include "media/Media.h"
#include "platform/Text.h"
#include "support/TestSupport.h"
#include "tools/shots_audio/Shots.h"
#include "tools/shots_audio/TrackList.h"
#include "tools/shots_audio/Window4b.h"
#include "tools/shots_audio/Window4c.h"
#include "tools/shots_audio/Window4d.h"
#include "tools/shots_audio/Window4g.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QProcess>
#include <QRadioButton>
#include <QSlider>
#include <QTableView>
#include <QTest>

#include <cmath>
#include <sys/mount.h>
#include <unistd.h>

using namespace testsupport;

// Google Test calls a PrintTo overload it can find when a failed expectation prints a value; this
// one prints a QStringList as its items joined by "|" in brackets, so {"a", "b"} appears as [a|b].
void PrintTo(const QStringList& l, std::ostream* os) { *os << '[' << l.join(QStringLiteral("|")).toStdString() << ']'; }

namespace {

// The registration runs during static initialization, before main starts the tests; Google Test
// takes ownership of the StartedProgram and calls its SetUp before the first test, so
// StartedProgram::home() is ready in every test below.
const auto* g_env = ::testing::AddGlobalTestEnvironment(new StartedProgram);

// Folders with a blank, a quote, ":", "," and a command substitution in their names.
const QString kHostile = QStringLiteral("Out, 2: $(touch canary) it's");

// Returns the folder that StartedProgram::home() gives for kHostile, a blank and the tag, creating
// it and any parents; for the tag "audio" the last name is "Out, 2: $(touch canary) it's audio".
QString hostileFolder(const QString& tag)
{
    const QString dir = StartedProgram::home()->path(kHostile + QLatin1Char(' ') + tag);
    // The result of mkpath is not checked, and a folder that already exists counts as success, so
    // calling twice with one tag returns the same folder with whatever an earlier test left in it.
    QDir().mkpath(dir);
    return dir;
}

// Small real movies, made once: ffmpeg arguments after the two test sources.
QString movie(const QString& name, int seconds, const QStringList& args)
{
    // The cache is keyed by file name and lives for the whole test process, so each movie is
    // encoded at most once however many tests ask for it.
    static QHash<QString, QString> made;
    if (made.contains(name)) return made.value(name);
    const QString path = QDir(hostileFolder(QStringLiteral("movies"))).filePath(name);
    // A failed encoding is not cached and gives an empty string; the next call for the same name
    // tries again, and callers assert that the path is not empty.
    if (!makeMovie(path, seconds, QStringLiteral("160x120"), args)) return {};
    made.insert(name, path);
    return path;
}
// The length is part of the name, so mp4(4) and mp4(6) are separate cached files, each with an AAC
// sound track.
QString mp4(int seconds = 4) { return movie(QStringLiteral("clip %1 'a'.mp4").arg(seconds), seconds, {"-c:a", "aac"}); }
// Only the video stream of the first source is mapped, so the file has no sound track at all.
QString silentMp4() { return movie(QStringLiteral("silent, clip.mp4"), 2, {"-map", "0:v"}); }
QString mpegBoth()
{
    // The first source gives the video and the second gives the sound twice, as an MP2 track at
    // 192k and then an AC-3 track, in a DVD-style program stream; TrackList.RealReports expects
    // these as the 0xC0 and 0xBD-0x80 rows.
    return movie(QStringLiteral("both: tracks.mpg"), 2,
                 {"-map", "0:v", "-map", "1:a", "-map", "1:a", "-target", "pal-dvd", "-s", "160x120", "-c:a:0", "mp2",
                  "-b:a:0", "192k", "-c:a:1", "ac3"});
}
// The DVD target's default sound gives a single AC-3 track.
QString mpegAc3() { return movie(QStringLiteral("dvd.mpg"), 2, {"-target", "pal-dvd", "-s", "160x120"}); }
// MP3 sound in an MPEG-1 program stream; RealReports expects no rows for it.
QString mpegLayer3() { return movie(QStringLiteral("layer3.mpg"), 2, {"-c:v", "mpeg1video", "-c:a", "libmp3lame", "-f", "mpeg"}); }
QString mpegTwo()
{
    // Two MP2 tracks from the same sound source; only the first becomes a row in RealReports.
    return movie(QStringLiteral("two.mpg"), 2, {"-map", "0:v", "-map", "1:a", "-map", "1:a", "-c:v", "mpeg1video", "-c:a", "mp2", "-f", "mpeg"});
}
// Video only, so RealReports and the MPEG export both see no sound track.
QString mpegSilent() { return movie(QStringLiteral("silent.mpg"), 2, {"-map", "0:v", "-c:v", "mpeg1video", "-f", "mpeg"}); }

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened and an empty file both give an empty array, so a byte
    // comparison cannot tell the two apart.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool noCanary()
{
    // Every hostile folder name holds "$(touch canary)"; if a tool ever handed such a path to a
    // shell, the substitution would create a file named canary in the shell's working folder, so
    // the test home, the current folder and the temporary folder are all searched.
    for (const QString& dir : {StartedProgram::home()->home(), QDir::currentPath(), QDir::tempPath()})
        if (QFile::exists(QDir(dir).filePath(QStringLiteral("canary")))) return false;
    return true;
}

// Builds the row that the handOff functions take: the path, and the file's size in bytes as
// decimal text, e.g. "123456" for a 123456-byte file, or "0" when the file does not exist.
tools::Movie movieRow(const QString& path)
{
    tools::Movie m;
    m.path = path;
    m.sizeBytes = QString::number(QFileInfo(path).size());
    return m;
}

// Google Test builds a new fixture for each TEST_F, so every test starts with an empty Recorder
// and ends with its windows closed and the canary check made.
class Tools : public ::testing::Test {
protected:
    void TearDown() override
    {
        // existing() is null for a window that was never opened, and only the windows that exist
        // are closed.
        for (QWidget* w : std::initializer_list<QWidget*>{Window4b::existing(), Window4c::existing(), Window4d::existing(),
                                                          Window4g::existing()})
            if (w) w->close();
        // Carries out any deleteLater calls posted by the closes, so a closed window is really
        // gone before the next test asks for it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(noCanary());
    }
    // Collects the messages the tools show; the tests clear it before an action and compare it
    // with the one message they expect.
    Recorder rec;
};

// ---- Readings ----

// ffmpeg's output as xAudio runs it, captured from the real program: its status line ends in CR,
// the bar follows the time it has reached against the duration it prints first, and its closing
// lines are no reason.
TEST(DecodeProgress, BarFollowsTheDecodedSecondsOfRealFfmpegOutput)
{
    const QString film = mp4(4);
    ASSERT_FALSE(film.isEmpty());
    QTemporaryDir work;
    QProcess p;
    // ffmpeg writes its duration and status lines to standard error; merging the channels puts
    // them into the one buffer that readAll returns.
    p.setProcessChannelMode(QProcess::MergedChannels);
    // decoderWords gives the program followed by its arguments, so the first word is started and
    // the rest are passed as arguments without a shell.
    const QStringList words = Window4d::decoderWords(QStringLiteral("ffmpeg"), film, work.filePath(QStringLiteral("o.wav")));
    p.start(words.first(), words.mid(1));
    ASSERT_TRUE(p.waitForFinished(30000));
    const QByteArray out = p.readAll();
    // The parser needs the "Duration" line before any status line can become a percentage; for the
    // 4-second movie that line reads 00:00:04.
    ASSERT_TRUE(out.contains("Duration: 00:00:04")) << out.toStdString();
    // The last "size=" marks where the final status line begins, the one whose time equals the
    // duration.
    const qsizetype status = out.lastIndexOf("size=");
    ASSERT_GE(status, 0) << out.toStdString();
    // A chunk that ends inside the status line reads nothing of it yet.
    jobs::StatusText s(jobs::makeParser(jobs::ProgressKind::FfmpegStats));
    // Twenty bytes into that line it is not yet ended by its CR, so the reading stays at the
    // earlier status and below 100.
    s.feed(out.left(status + 20));
    EXPECT_LT(s.percent(), 100);
    // The rest of the output ends the line, and its time against the 4-second duration gives 100
    // within one point.
    s.feed(out.mid(status + 20));
    EXPECT_NEAR(s.percent(), 100, 1);
    EXPECT_EQ(s.lastLines(), QStringList());
}

// The track list on Debian's mediainfo reports of real movies.
TEST(TrackList, RealReports)
{
    // Each movie pairs with the rows trackList should build from mediainfo's report: identifier,
    // format, and two further columns that are empty for AC-3.
    struct Case { QString movie; QList<QStringList> rows; };
    const QList<Case> cases{
        {mpegBoth(), {{"192 (0xC0)", "MPEG Audio", "Version 1", "Layer 2"}, {"189 (0xBD)-128 (0x80)", "AC-3", "Audio Coding 3", ""}}},
        {mpegAc3(), {{"189 (0xBD)-128 (0x80)", "AC-3", "Audio Coding 3", ""}}},
        {mpegLayer3(), {}},
        {mpegTwo(), {{"192 (0xC0)", "MPEG Audio", "Version 1", "Layer 2"}}},   // the second is 0xC1
        {mpegSilent(), {}},
    };
    for (const Case& c : cases) {
        // An empty path means the encoding failed, and the whole test stops rather than running
        // mediainfo on nothing.
        ASSERT_FALSE(c.movie.isEmpty());
        QProcess p;
        p.start(QStringLiteral("mediainfo"), {c.movie});
        ASSERT_TRUE(p.waitForFinished(30000));
        // reportLines splits the UTF-8 output into lines; the movie path is printed when the rows
        // differ.
        EXPECT_EQ(tracks::trackList(tracks::reportLines(QString::fromUtf8(p.readAllStandardOutput()))), c.rows) << c.movie.toStdString();
    }
}

TEST(TrackList, EdgeRows)
{
    using L = QStringList;
    struct Case { L report; QList<L> rows; };
    // Each case pairs raw report lines with the expected rows; an empty report gives no rows, and
    // a row appears only when enough lines follow its identifier line.
    const QList<Case> cases{
        {{}, {}},
        // 0xC0 followed by AC-3: pattern 1 fails on the next row, 2 and 3 on this one.
        {{"ID : 1 (0xC0)", "Format : AC-3", "", ""}, {}},
        {{"ID : 2 (0xCF)", "Format : AC-3", "x", "y"}, {{"2 (0xCF)", "AC-3", "", ""}}},
        // Identifier in the last row but one, and in the last row.
        {{"a", "ID : 9 (0x80)", "Format : AC-3"}, {{"9 (0x80)", "AC-3", "", ""}}},
        {{"a", "ID : 9 (0x80)"}, {}},
        // MPEG audio needs three rows after its identifier.
        {{"ID : 7 (0xC0)", "Format : MPEG Audio", "Format version : Version 1"}, {}},
        // A format line without "Format" in its label; a second ":"; two blanks after the first ":".
        {{"ID : 9 (0x80)", "Codec : AC-3"}, {{"9 (0x80)", "", "", ""}}},
        {{"ID:  3 (0x80): x", "Format :AC-3", "Format note : a:b"}, {{" 3 (0x80)", "AC-3", "a", ""}}},
    };
    // Failures print the report joined by "/", since a case has no name of its own.
    for (const Case& c : cases) EXPECT_EQ(tracks::trackList(c.report), c.rows) << c.report.join('/').toStdString();
}

// ---- Windows ----

TEST_F(Tools, Shots2SettingsBox)
{
    Window4c* w = Window4c::instance();
    // Per case: the movie's total length, the seconds typed, and then the count, the count field's
    // enabled state, the clock label and the seconds text the window leaves behind.
    struct Case { QString total, seconds, count; bool countEnabled; QString clock, secondsAfter; };
    // Worked cases: 6.016 s every 2 s gives 3 pictures (6.016 / 2 = 3.008, cut to 3); 1234 s is
    // cut to 999, and the clock shows 999 s as 00:16:39; 125.4 s every 10 s gives 12; 2000 s every
    // 1 s is capped at 999 pictures; an empty or "0" interval disables the count, while "00"
    // leaves it enabled.
    const QList<Case> cases{
        {"6.016", "2", "3", true, "00:00:02", "2"},
        {"6.016", "7", "0", true, "00:00:07", "7"},
        {"6.016", "1234", "0", true, "00:16:39", "999"},
        {"6.016", "", "", false, "00:00:00", ""},
        {"6.016", "0", "", false, "00:00:00", "0"},
        {"6.016", "00", "", true, "00:00:00", "00"},
        {"125.4", "10", "12", true, "00:00:10", "10"},
        {"125.4", "75", "1", true, "00:01:15", "75"},
        {"2000", "1", "999", true, "00:00:01", "1"},
    };
    for (const Case& c : cases) {
        w->TotalField1->setText(c.total);
        // QLineEdit emits textChanged only when the text really changes, so setting "x" first
        // makes the window react even when a case repeats the previous interval.
        w->SecondsField1->setText(QStringLiteral("x"));   // a change every time
        w->SecondsField1->setText(c.seconds);
        EXPECT_EQ(w->SecondsField1->text(), c.secondsAfter) << c.seconds.toStdString();
        EXPECT_EQ(w->NumField1->text(), c.count) << c.seconds.toStdString();
        EXPECT_EQ(w->NumField1->isEnabled(), c.countEnabled) << c.seconds.toStdString();
        EXPECT_EQ(w->StaticText3c->text(), c.clock) << c.seconds.toStdString();
    }
    // Counts typed against a total of 120 and an interval of 10.
    w->TotalField1->setText(QStringLiteral("120"));
    w->SecondsField1->setText(QStringLiteral("10"));
    // With a total of 120 and an interval of 10 at most 12 pictures fit, so 12 and 5 stay, while
    // 13, 5000 and the non-number are cleared.
    for (const auto& [typed, kept] : QList<std::pair<QString, QString>>{{"12", "12"}, {"13", ""}, {"5000", ""}, {"abc", ""}, {"5", "5"}}) {
        w->NumField1->setText(typed);
        EXPECT_EQ(w->NumField1->text(), kept) << typed.toStdString();
    }
    // The slider reaches the count through the interval; beyond 999 it ends as 999.
    w->TotalField1->setText(QStringLiteral("2000"));
    w->Slider1->setMaximum(2000);
    // 1500 seconds is cut to 999, and 2000 / 999 = 2.002 gives a count of 2.
    w->Slider1->setValue(1500);
    EXPECT_EQ(w->SecondsField1->text(), QStringLiteral("999"));
    EXPECT_EQ(w->NumField1->text(), QStringLiteral("2"));
}

// Each action's checks, in order: the first unmet one speaks, once, and nothing starts.
TEST_F(Tools, CheckOrders)
{
    const QString film = mp4(4);
    const QString folder = hostileFolder(QStringLiteral("checks"));
    // This path is never created, so the movie check fails whenever a step reaches it.
    const QString gone = folder + QStringLiteral("/gone/x.mp4");
    struct Step { std::function<void()> set; QString message; };
    // The movie field is set to the missing file first; then each step adds one setting, clears
    // the messages and presses Return, and exactly one message, the next check in the order, must
    // have been shown.
    auto run = [&](tools::ToolWindow* w, const QList<Step>& steps) {
        w->InputField1->setText(gone);
        for (const Step& s : steps) {
            if (s.set) s.set();
            rec.messages.clear();
            QTest::keyClick(w, Qt::Key_Return);   // Return runs the action once
            EXPECT_EQ(rec.messages, QStringList{s.message}) << w->objectName().toStdString();
        }
    };
    Window4b* b = Window4b::instance();
    // Window4b's order: destination, count missing, count zero, count not an integer, no format,
    // then the movie.
    run(b, {{nullptr, "Please set the file destination."},
            {[&] { b->OutField1->setText(folder); }, "Please set the number of random movie screenshots to take."},
            {[&] { b->NumField1->setText("0"); }, "Please set the number of random movie screenshots to take."},
            {[&] { b->NumField1->setText("1x"); }, "Please enter an integer"},
            {[&] { b->NumField1->setText("3"); }, "Please select a graphic format."},
            {[&] { b->Shots->RadioButton1[1]->click(); }, "The selected movie does not exist."}});
    // Clicking the second format button sets the extension ".jpg".
    EXPECT_EQ(b->Shots->extType, QStringLiteral(".jpg"));
    EXPECT_FALSE(ProgressBar4B::existing());

    Window4c* c = Window4c::instance();
    // A total of 6 s makes an interval of 7 too long, so the count stays unset and the count
    // message repeats.
    c->TotalField1->setText("6");
    run(c, {{nullptr, "Please set the file destination."},
            {[&] { c->OutField1->setText(folder); }, "Please set the number of movie screenshots to take."},
            {[&] { c->SecondsField1->setText("7"); }, "Please set the number of movie screenshots to take."},
            {[&] { c->SecondsField1->setText("0"); c->NumField1->setText("2"); },
             "Please set the number of seconds to indicate the frequence of screenshots."},
            {[&] { c->SecondsField1->setText("2"); }, "Please select a graphic format."},
            {[&] { c->Shots->RadioButton1[2]->click(); }, "The selected movie does not exist."}});
    EXPECT_FALSE(ProgressBar4C::existing());

    Window4d* d = Window4d::instance();
    d->OutField1->clear();
    // Window4d's order: destination, then the movie, then a destination that is the movie itself.
    run(d, {{nullptr, "Please set the file destination."},
            {[&] { d->OutField1->setText(folder + "/Audio.wav"); }, "The selected movie cannot be found."},
            {[&] {
                 const QFileInfo f(film);   // the movie itself, spelt through its folder's parent
                 d->InputField1->setText(film);
                 // The destination names the movie's file through "/../" and its own folder, so
                 // the text differs from the movie's path while the file is the same, and only a
                 // comparison of the files and not of the text can catch it.
                 d->OutField1->setText(f.path() + "/../" + f.dir().dirName() + "/" + f.fileName());
             },
             "The destination cannot be the selected movie."}});
    EXPECT_FALSE(ProgressBar4D::existing());

    Window4g* g = Window4g::instance();
    g->OutField1->clear();
    // Window4g also checks that the export folder exists, and makes that check before looking for
    // the movie.
    run(g, {{nullptr, "Please set the file destination."},
            {[&] { g->OutField1->setText(folder + "/none/Audio"); }, "The selected export folder does not exist"},
            {[&] { g->OutField1->setText(folder + "/Audio"); }, "The selected movie does not exist."},
            {[&] { g->InputField1->setText(film); g->OutField1->setText(film); }, "The destination cannot be the selected movie."}});
    EXPECT_FALSE(ProgressBar4G::existing());
    EXPECT_EQ(fileBytes(film).size(), QFileInfo(film).size());

    // Escape closes the window as Close does.
    QTest::keyClick(g, Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(Window4g::existing());
}

// The WAV header: 16-bit PCM, and its length in seconds.
double wavSeconds(const QByteArray& wav, int* bits)
{
    // Anything shorter than the 44-byte header or not starting with "RIFF" gives -1, and *bits is
    // then left as the caller set it.
    if (wav.size() < 44 || !wav.startsWith("RIFF")) return -1;
    // The fields are little-endian; each char goes through quint8 first so that bytes of 0x80 and
    // above are not sign-extended.
    auto u16 = [&](int at) { return int(quint8(wav[at])) | int(quint8(wav[at + 1])) << 8; };
    auto u32 = [&](int at) { return quint32(u16(at)) | quint32(u16(at + 2)) << 16; };
    // The format tag at offset 20 must be 1; offset 34 holds the bits per sample and offset 28 the
    // bytes per second.
    if (u16(20) != 1) return -1;   // PCM
    *bits = u16(34);
    // Seconds are the bytes after the header divided by the byte rate: 4 s of 44100 Hz 16-bit
    // stereo is 705600 bytes at 176400 bytes per second, which gives 4.0.
    return double(wav.size() - 44) / u32(28);
}

TEST_F(Tools, AudioEndToEnd)
{
    const QString film = mp4(4);
    const QString folder = hostileFolder(QStringLiteral("audio"));
    // handOff3 opens Window4d with the movie already in its input field, as the next lines check.
    tools::handOff3(movieRow(film));
    Window4d* w = Window4d::existing();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->InputField1->text(), film);
    // The name starts with "-" and holds a comma, a colon and a quote, so a tool that built a
    // command line from it carelessly would read it as an option or split it.
    const QString dest = folder + QStringLiteral("/-sound, 1: it's.wav");
    w->OutField1->setText(dest);
    w->CreateButton1->click();
    ASSERT_TRUE(ProgressBar4D::existing());
    // The progress window closing marks the end of the run, successful or not; the empty message
    // list then tells which it was.
    ASSERT_TRUE(waitFor([&] { return !ProgressBar4D::existing(); }, 30000));
    EXPECT_EQ(rec.messages, QStringList());
    EXPECT_EQ(w->DoneField1->text(), QStringLiteral("1"));
    EXPECT_TRUE(w->OpenButton1->isEnabled());
    int bits = 0;
    // The WAV's length from its header must be within 0.1 s of the movie's duration, in 16-bit
    // samples.
    EXPECT_NEAR(wavSeconds(fileBytes(dest), &bits), media::duration(film), 0.1);
    EXPECT_EQ(bits, 16);
    // The folder holds only the WAV, with no hidden or temporary file left beside it.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(dest).fileName()});

    // A movie without sound: said before anything runs; the earlier WAV as it was.
    const QByteArray before = fileBytes(dest);
    w->InputField1->setText(silentMp4());
    w->DoneField1->clear();
    w->CreateButton1->click();
    // The missing sound is caught before any run starts, so no progress window opens and the
    // earlier WAV is left untouched.
    EXPECT_FALSE(ProgressBar4D::existing());
    EXPECT_EQ(rec.messages, QStringList{QStringLiteral("The selected movie has no sound track.")});
    EXPECT_EQ(w->DoneField1->text(), QString());
    EXPECT_EQ(fileBytes(dest), before);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 1);
    // Puts the sound movie back for the checks that follow.
    w->InputField1->setText(film);

    // ffmpeg nowhere to be found.
    rec.messages.clear();
    const QByteArray path = qgetenv("PATH");
    // PATH points nowhere only for the click and is restored straight after, so the program is
    // looked up during the click itself.
    qputenv("PATH", "/nonexistent");
    w->CreateButton1->click();
    qputenv("PATH", path);
    ASSERT_TRUE(waitFor([&] { return !ProgressBar4D::existing(); }, 10000));
    EXPECT_EQ(rec.messages, QStringList{QStringLiteral("The program ffmpeg cannot be found.")});

    // A destination folder that has gone is no missing program.
    rec.messages.clear();
    // With ffmpeg reachable again, the missing folder must be named as the cause rather than being
    // reported as a missing program.
    w->OutField1->setText(folder + QStringLiteral("/gone/Audio.wav"));
    w->CreateButton1->click();
    ASSERT_TRUE(waitFor([&] { return !ProgressBar4D::existing(); }, 10000));
    EXPECT_EQ(rec.messages, QStringList{QStringLiteral("The folder %1/gone does not exist.").arg(folder)});
}

// Causes known before anything runs are said in words: a folder that takes no file, a movie the
// media layer cannot read.
TEST_F(Tools, MessagesSayWhyBeforeAnythingRuns)
{
    const QString film = mp4(4);
    // A folder that refuses new files: its permission bits do, except for the super-user, for whom
    // /sys does.
    QString locked = hostileFolder(QStringLiteral("locked"));
    // The super-user ignores permission bits, so /sys, where new files cannot be created, stands
    // in as the folder that refuses them.
    if (::geteuid() == 0) locked = QStringLiteral("/sys");
    else QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner);
    const QString junk = QDir(hostileFolder(QStringLiteral("junk"))).filePath(QStringLiteral("gone bad.mp4"));
    // 8192 bytes of 'x' under a movie name give a file that exists but that the media layer cannot
    // read.
    ASSERT_TRUE(writeFile(junk, QByteArray(8192, 'x')));
    const QString writable = hostileFolder(QStringLiteral("shots"));

    Window4d* d = Window4d::instance();
    Window4c* c = Window4c::instance();
    struct Row { tools::ToolWindow* tool; std::function<void()> set; QString message; };
    // Each row sets one tool's fields, clicks Create and expects one message and no progress
    // window: an unwritable folder and an unreadable movie, for Window4d and for Window4c.
    const Row rows[] = {
        {d, [&] { d->InputField1->setText(film); d->OutField1->setText(locked + "/Audio.wav"); },
         QStringLiteral("The folder \"%1\" cannot be written: Permission denied.").arg(locked)},
        {d, [&] { d->InputField1->setText(junk); d->OutField1->setText(writable + "/Audio.wav"); },
         QStringLiteral("The selected movie cannot be read.")},
        {c, [&] {
             c->InputField1->setText(junk);   // catalogued once, unreadable now: no length, no count
             c->TotalField1->clear();
             c->OutField1->setText(writable);
             c->SecondsField1->setText("2");
         },
         QStringLiteral("The selected movie cannot be read.")},
        {c, [&] { c->InputField1->setText(film); c->OutField1->setText(locked); c->TotalField1->setText("4");
                  // Every other check passes here (a 4 s movie, an interval of 1, a count of 2, a
                  // format), so only the locked folder can be the cause.
                  c->SecondsField1->setText("1"); c->NumField1->setText("2"); c->Shots->RadioButton1[2]->click(); },
         QStringLiteral("The folder \"%1\" cannot be written: Permission denied.").arg(locked)},
    };
    for (const Row& r : rows) {
        r.set();
        rec.messages.clear();
        r.tool->CreateButton1->click();
        EXPECT_EQ(rec.messages, QStringList{r.message}) << r.tool->objectName().toStdString();
        EXPECT_FALSE(ProgressBar4D::existing());
        EXPECT_FALSE(ProgressBar4C::existing());
    }
    // The writable folder must still be empty: none of the rows wrote anything before giving up.
    EXPECT_TRUE(QDir(writable).entryList(QDir::Files | QDir::Hidden).isEmpty());
    // Write permission is given back so that later runs, which reuse this folder name, can use it
    // again.
    if (::geteuid() != 0) QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST_F(Tools, MpegAudioEndToEnd)
{
    const QString film = mpegBoth();
    const QString folder = hostileFolder(QStringLiteral("mpeg"));
    // handOff7 opens Window4g and fills the track list from the movie's report.
    tools::handOff7(movieRow(film));
    Window4g* w = Window4g::existing();
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->Listbox1Model->ListCount(), 2);
    EXPECT_EQ(w->FormatField1->text(), QStringLiteral("MPEG Audio"));
    // The save filter reads "audio/mpeg2;audio/mpeg2" for the first track, whose format is MPEG
    // Audio.
    EXPECT_EQ(w->saveFilter(), QStringLiteral("audio/mpeg2;audio/mpeg2"));
    EXPECT_EQ(w->OutputListbox1->Cell(0, 0), QStringLiteral("General"));
    const QString dest = folder + QStringLiteral("/track, 1: it's.mp2");
    w->OutField1->setText(dest);
    w->CreateButton1->click();
    // Timer1 runs while the export runs, and the test checks below that it stops at the end.
    EXPECT_TRUE(w->Timer1->isActive());
    ASSERT_TRUE(waitFor([&] { return !ProgressBar4G::existing(); }, 30000));
    EXPECT_EQ(rec.messages, QStringList());
    EXPECT_EQ(w->DoneField1->text(), QStringLiteral("1"));
    EXPECT_FALSE(w->Timer1->isActive());
    QTemporaryDir ref;
    const QString copy = ref.filePath(QStringLiteral("ref.mp2"));
    // ffmpeg copies the same stream, chosen by its stream id, unchanged into a reference file; the
    // tool's output must equal it byte for byte.
    QProcess::execute(QStringLiteral("ffmpeg"), {"-loglevel", "error", "-i", film, "-map", "0:i:0x1c0", "-c", "copy", "-f", "mp2", copy});
    EXPECT_FALSE(fileBytes(dest).isEmpty());
    EXPECT_EQ(fileBytes(dest), fileBytes(copy));

    // The second row chosen: its AC-3 track, as it is.
    const QString ac3 = folder + QStringLiteral("/track, 2: it's.ac3");
    // Choosing the second row exports the AC-3 track, compared against ffmpeg's copy of that
    // stream.
    w->Listbox1->selectRow(1);
    w->OutField1->setText(ac3);
    w->CreateButton1->click();
    ASSERT_TRUE(waitFor([&] { return !ProgressBar4G::existing(); }, 30000));
    EXPECT_EQ(rec.messages, QStringList());
    const QString refAc3 = ref.filePath(QStringLiteral("ref.ac3"));
    QProcess::execute(QStringLiteral("ffmpeg"), {"-loglevel", "error", "-i", film, "-map", "0:i:0x80", "-c", "copy", "-f", "ac3", refAc3});
    EXPECT_FALSE(fileBytes(ac3).isEmpty());
    EXPECT_EQ(fileBytes(ac3), fileBytes(refAc3));
    // Removed so that the folder again holds only the first dump when the files are counted below.
    QFile::remove(ac3);
    w->Listbox1->clearSelection();

    // Cancel (the close box does the same): the timer stops for good, the earlier dump stays.
    const QByteArray before = fileBytes(dest);
    w->CreateButton1->click();
    // Cancelling right after the click stops the run before it can finish; the timer must stay
    // stopped and the earlier dump unchanged.
    ProgressBar4G::existing()->cancel();
    QTest::qWait(600);
    EXPECT_FALSE(ProgressBar4G::existing());
    EXPECT_FALSE(w->Timer1->isActive());
    EXPECT_EQ(fileBytes(dest), before);
    // Within 5 s the folder must be back to the single earlier dump, with no partial file of the
    // cancelled run left in it.
    ASSERT_TRUE(waitFor([&] { return QDir(folder).entryList(QDir::Files | QDir::Hidden).size() == 1; }, 5000));

    // No sound: an empty list, and Export ends in a message with nothing written.
    tools::handOff7(movieRow(mpegSilent()));
    EXPECT_EQ(w->Listbox1Model->ListCount(), 0);
    w->OutField1->setText(folder + QStringLiteral("/none.mp2"));
    w->CreateButton1->click();
    EXPECT_FALSE(ProgressBar4G::existing());
    EXPECT_EQ(rec.messages, QStringList{QStringLiteral("The selected movie has no sound track.")});
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/none.mp2")));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

QSize pictureSize(const QString& path)
{
    QImageReader r(path);
    const QImage img = r.read();
    // An unreadable or missing file gives an empty QSize, which never equals an expected size.
    return img.isNull() ? QSize() : img.size();
}

TEST_F(Tools, ShotsEndToEnd)
{
    const QString film = mp4(6);
    const QString folder = hostileFolder(QStringLiteral("shots"));

    tools::handOff1(movieRow(film));
    Window4b* b = Window4b::existing();
    ASSERT_TRUE(b);
    b->OutField1->setText(folder);
    b->NumField1->setText(QStringLiteral("5"));
    b->Shots->RadioButton1[1]->click();
    b->CreateButton1->click();
    // The progress window's maximum shows the requested count of 5.
    EXPECT_EQ(ProgressBar4B::existing()->MaxField1->text(), QStringLiteral("5"));
    ASSERT_TRUE(waitFor([&] { return !ProgressBar4B::existing(); }, 30000));
    EXPECT_EQ(rec.messages, QStringList());
    EXPECT_EQ(b->DoneField1->text(), QStringLiteral("1"));
    EXPECT_FALSE(b->Timer1->isActive());
    // QDir sorts the listing by name, and the names are three-digit numbers from 001, so the five
    // pictures appear in order.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden),
              (QStringList{"001.jpg", "002.jpg", "003.jpg", "004.jpg", "005.jpg"}));
    for (int i = 1; i <= 5; ++i) EXPECT_EQ(pictureSize(folder + "/" + shots::pictureName(i, ".jpg")), QSize(160, 120));

    // A count of 00 takes nothing and is done.
    b->DoneField1->clear();
    // "00" passes the count check even though its value is zero; the run then takes no picture and
    // still reports that it is done.
    b->NumField1->setText(QStringLiteral("00"));
    b->CreateButton1->click();
    ASSERT_TRUE(waitFor([&] { return !ProgressBar4B::existing(); }, 5000));
    EXPECT_EQ(b->DoneField1->text(), QStringLiteral("1"));

    // xShots2 every 2 s of 6 s: the third picture is the movie's last frame.
    const QString folder2 = hostileFolder(QStringLiteral("shots2"));
    tools::handOff2(movieRow(film));
    Window4c* c = Window4c::existing();
    ASSERT_TRUE(c);
    // The total is read from the movie, about 6 s; the label, the tooltip and the slider's maximum
    // of 6 all follow from it.
    EXPECT_NEAR(text::Val(c->TotalField1->text()), 6.0, 0.1);
    EXPECT_EQ(c->StaticText3b->text(), c->TotalField1->text());
    EXPECT_EQ(c->SecondsField1->toolTip(), QStringLiteral("It must be smaller than ") + c->TotalField1->text());
    EXPECT_EQ(c->Slider1->maximum(), 6);
    c->OutField1->setText(folder2);
    c->SecondsField1->setText(QStringLiteral("2"));
    // Every 2 s over about 6 s gives 3 pictures.
    EXPECT_EQ(c->NumField1->text(), QStringLiteral("3"));
    c->Shots->RadioButton1[2]->click();
    c->CreateButton1->click();
    ASSERT_TRUE(waitFor([&] { return !ProgressBar4C::existing(); }, 30000));
    EXPECT_EQ(rec.messages, QStringList());
    EXPECT_EQ(c->DoneField1->text(), QStringLiteral("1"));
    EXPECT_EQ(QDir(folder2).entryList(QDir::Files | QDir::Hidden), (QStringList{"001.png", "002.png", "003.png"}));
    // The reference frame is taken at a time past the movie's end, so it is the last frame; it is
    // converted to the PNG's pixel format so that only the pixels are compared.
    EXPECT_EQ(QImage(folder2 + "/003.png"), media::frameAt(film, 1e6).convertToFormat(QImage(folder2 + "/003.png").format()));

    // A folder that cannot take the pictures stops the run with a message; no end is reported.
    c->DoneField1->clear();
    // This folder was never created, so writing the first picture fails.
    c->OutField1->setText(folder2 + QStringLiteral("/missing"));
    c->CreateButton1->click();
    ASSERT_TRUE(waitFor([&] { return !ProgressBar4C::existing(); }, 30000));
    ASSERT_EQ(rec.messages.size(), 1);
    // The message names the full path of the first picture, 001.png, on its own line before the
    // reason.
    EXPECT_TRUE(rec.messages.first().startsWith(QStringLiteral("The screenshot could not be written:\n%1/missing/001.png\n").arg(folder2)))
        << rec.messages.first().toStdString();
    EXPECT_EQ(c->DoneField1->text(), QString());
    EXPECT_FALSE(c->Timer1->isActive());
}

TEST_F(Tools, ShotsCancelKeepsWholePictures)
{
    const QString folder = hostileFolder(QStringLiteral("cancel"));
    tools::handOff1(movieRow(mp4(6)));
    Window4b* b = Window4b::existing();
    b->OutField1->setText(folder);
    // With 999 random pictures the run is still under way when the cancel comes.
    b->NumField1->setText(QStringLiteral("999"));
    b->Shots->RadioButton1[0]->click();
    b->CreateButton1->click();
    // Waits until at least three pictures have been taken, so that some whole pictures exist
    // before the cancel.
    ASSERT_TRUE(waitFor([&] { return b->Shots->itr() >= 3; }, 30000));
    ProgressBar4B::existing()->cancel();   // the cancel icon
    EXPECT_TRUE(waitFor([] { return !ProgressBar4B::existing(); }, 1000));
    EXPECT_FALSE(b->Timer1->isActive());
    QTest::qWait(1500);   // the picture under way is finished, no further one begins
    const QStringList files = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    ASSERT_GE(files.size(), 3);
    EXPECT_LT(files.size(), 999);
    // The pictures kept are numbered without gaps from 001, and each is a whole picture at the
    // movie's full size.
    for (int i = 1; i <= files.size(); ++i) {
        EXPECT_EQ(files.at(i - 1), shots::pictureName(i, ".bmp"));
        EXPECT_EQ(pictureSize(folder + "/" + files.at(i - 1)), QSize(160, 120));
    }
    EXPECT_EQ(b->DoneField1->text(), QString());
}

// The folders of PNG pictures that xShots1 (`count` random pictures) and xShots2 (one every second)
// take of `film` through their windows.
QStringList pngsFromBothTools(const QString& film, const QString& label, int count)
{
    // The folders are named from the label, so each case gets its own pair, reused if the same
    // label comes again.
    const QString folder = hostileFolder(label + QStringLiteral(" 1"));
    tools::handOff1(movieRow(film));
    Window4b* b = Window4b::existing();
    EXPECT_TRUE(b);
    // A missing window gives no folders, and a missing second window gives only the first, so the
    // caller's loop checks just what was made.
    if (!b) return {};
    b->OutField1->setText(folder);
    b->NumField1->setText(QString::number(count));
    b->Shots->RadioButton1[2]->click();
    b->CreateButton1->click();
    EXPECT_TRUE(waitFor([&] { return !ProgressBar4B::existing(); }, 30000));
    EXPECT_EQ(b->DoneField1->text(), QStringLiteral("1"));
    // Closing the window lets the next hand-off start it again with the next movie.
    b->close();

    const QString folder2 = hostileFolder(label + QStringLiteral(" 2"));
    tools::handOff2(movieRow(film));
    Window4c* w = Window4c::existing();
    EXPECT_TRUE(w);
    if (!w) return {folder};
    w->OutField1->setText(folder2);
    w->SecondsField1->setText(QStringLiteral("1"));
    w->Shots->RadioButton1[2]->click();
    w->CreateButton1->click();
    EXPECT_TRUE(waitFor([&] { return !ProgressBar4C::existing(); }, 30000));
    EXPECT_EQ(w->DoneField1->text(), QStringLiteral("1"));
    w->close();
    return {folder, folder2};
}

// Pictures of a movie whose track's matrix turns it (a phone's portrait movie, a mirrored one) come
// out as players show it, from both tools.
TEST_F(Tools, ShotsOfTurnedMoviesAreUpright)
{
    // Each matrix turns or mirrors the 160x120 corner movie; a quarter turn swaps the picture to
    // 120x160, and the corner colours are listed as corners() reports them.
    struct Case { const char* name; Matrix matrix; QSize size; const char* corners; } cases[] = {
        {"clockwise.mov", {0, 1, -1, 0}, {120, 160}, "white red blue green"},
        {"upside down.mp4", {-1, 0, 0, -1}, {160, 120}, "blue white green red"},
        {"anticlockwise.mp4", {0, -1, 1, 0}, {120, 160}, "green blue red white"},
        {"mirrored.mov", {-1, 0, 0, 1}, {160, 120}, "green red blue white"},
    };
    for (const Case& c : cases) {
        const QString film = QDir(hostileFolder(QStringLiteral("movies"))).filePath(QString::fromLatin1(c.name));
        ASSERT_TRUE(makeCornerMovie(film, QStringLiteral("160x120"), c.matrix)) << c.name;
        SCOPED_TRACE(c.name);
        // Each folder from both tools is checked, two random pictures from the first tool and one
        // per second from the second.
        for (const QString& f : pngsFromBothTools(film, QStringLiteral("turned ") + QString::fromLatin1(c.name), 2)) {
            const QStringList files = QDir(f).entryList(QDir::Files);
            ASSERT_FALSE(files.isEmpty()) << c.name;
            for (const QString& file : files) {
                const QImage picture(f + QLatin1Char('/') + file);
                EXPECT_EQ(picture.size(), c.size) << c.name << " " << file.toStdString();
                EXPECT_EQ(corners(picture), c.corners) << c.name << " " << file.toStdString();
            }
        }
    }
    EXPECT_EQ(rec.messages, QStringList());
}

// Movies whose pixels are not square come out of both tools at the shape players show them: the
// stored height kept and the width scaled by the pixels' shape, then turned (a turn of 70 degrees
// counts as 90); the red block of the corner movie a quarter of each side, where the turn puts it.
TEST_F(Tools, ShotsAtTheShapePlayersShow)
{
    // The cosine and sine of 70 degrees build a matrix that turns 70 degrees, which the tools are
    // expected to treat as a quarter turn.
    const double c70 = std::cos(70 * M_PI / 180), s70 = std::sin(70 * M_PI / 180);
    // Worked shapes: 160x120 with 2:1 pixels is shown as 320x120, and turned as 120x320; 720x576
    // at 4:3 keeps a height of 576 and a width of 576 * 4 / 3 = 768, and the transposing matrix
    // then makes it 576x768.
    struct Case { const char* name; const char* size; QStringList args; double a, b, c, d; QSize shown; const char* corners; } cases[] = {
        {"eight by three.mp4", "160x120", {"-vf", "setsar=2/1"}, 1, 0, 0, 1, {320, 120}, "red green white blue"},
        {"eight by three clockwise.mov", "160x120", {"-vf", "setsar=2/1"}, 0, 1, -1, 0, {120, 320}, "white red blue green"},
        {"eight by three seventy.mov", "160x120", {"-vf", "setsar=2/1"}, c70, s70, -s70, c70, {120, 320}, "white red blue green"},
        {"pal 4:3 transposed.mov", "720x576", {"-c:v", "mpeg2video", "-q:v", "4", "-aspect", "4:3"}, 0, 1, 1, 0, {576, 768},
         "red white green blue"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString film = QDir(hostileFolder(QStringLiteral("movies"))).filePath(QString::fromLatin1(c.name));
        ASSERT_TRUE(makeCornerMovie(film, QLatin1String(c.size), {}, c.args));
        // The display matrix is written into the file after encoding, replacing whatever the
        // encoder stored.
        ASSERT_TRUE(setPictureMatrix(film, c.a, c.b, c.c, c.d));

        for (const QString& f : pngsFromBothTools(film, QStringLiteral("shaped ") + QString::fromLatin1(c.name), 1)) {
            const QStringList files = QDir(f).entryList(QDir::Files);
            ASSERT_FALSE(files.isEmpty());
            for (const QString& file : files) {
                SCOPED_TRACE(file.toStdString());
                const QImage picture(f + QLatin1Char('/') + file);
                EXPECT_EQ(picture.size(), c.shown);
                EXPECT_EQ(corners(picture), c.corners);
                const QRect red = redBlock(picture);
                // The red block is a quarter of each shown side, within 4 pixels; in the 320x120
                // case that is about 80 by 30.
                EXPECT_NEAR(red.width(), c.shown.width() / 4, 4);
                EXPECT_NEAR(red.height(), c.shown.height() / 4, 4);
            }
        }
    }
    EXPECT_EQ(rec.messages, QStringList());
}

} // namespace

// Screenshots into a drive that fills up, from both tools: the picture that no longer fits is told by
// the drive's reason, and no empty picture is left under a screenshot's name. A small picture fails
// in the file's last flush, one larger than the file's buffer within the image writer, whose own
// word for it is "Unknown error". (The super-user mounts a small drive of its own.)
TEST_F(Tools, ShotsOnAFullDriveAreToldByTheFullDrive)
{
    // Mounting a tmpfs needs root, so without it the test is skipped and not failed.
    if (::geteuid() != 0) GTEST_SKIP() << "a full drive needs a tmpfs mount, which only the super-user may make";
    struct Row { bool periodic; const char* size; };
    // Both tools, each with a small and a large picture size: the small picture fails at the
    // file's last flush, the large one inside the image writer.
    for (const Row r : {Row{false, "160x120"}, Row{false, "640x480"}, Row{true, "160x120"}, Row{true, "640x480"}}) {
        const QString label = QStringLiteral("%1 %2").arg(r.periodic ? "xShots2" : "xShots1", QLatin1String(r.size));
        SCOPED_TRACE(label.toStdString());
        const QString drive = hostileFolder(QStringLiteral("small drive ") + label);
        // A 12 KiB tmpfs over the folder fills up after a few pictures.
        ASSERT_EQ(::mount("vistrelle-test", QFile::encodeName(drive).constData(), "tmpfs", 0, "size=12k"), 0);
        // The destructor detaches the mount even when an ASSERT leaves the loop body early, so no
        // mount outlives its row.
        struct Unmount {
            QByteArray at;
            ~Unmount() { ::umount2(at.constData(), MNT_DETACH); }
        } unmount{QFile::encodeName(drive)};
        // The movie is encoded at the row's size, so the 640x480 rows write pictures larger than
        // the small ones.
        const QString film = movie(QStringLiteral("clip %1.mp4").arg(QLatin1String(r.size)), 4, {"-s", r.size, "-c:a", "aac"});
        rec.messages.clear();
        tools::ToolWindow* w = nullptr;
        if (r.periodic) {
            tools::handOff2(movieRow(film));
            Window4c* c = Window4c::existing();
            ASSERT_TRUE(c);
            c->OutField1->setText(drive);
            c->SecondsField1->setText(QStringLiteral("1"));
            c->Shots->RadioButton1[2]->click();
            w = c;
        } else {
            tools::handOff1(movieRow(film));
            Window4b* b = Window4b::existing();
            ASSERT_TRUE(b);
            b->OutField1->setText(drive);
            b->NumField1->setText(QStringLiteral("20"));
            b->Shots->RadioButton1[2]->click();
            w = b;
        }
        w->CreateButton1->click();
        // Only one of the two tools runs in a row, so waiting for both progress windows to be gone
        // covers either case.
        ASSERT_TRUE(waitFor([&] { return !ProgressBar4B::existing() && !ProgressBar4C::existing(); }, 30000));
        ASSERT_EQ(rec.messages.size(), 1);
        // The message must end with the system's text for a full drive, whichever of the two paths
        // failed.
        EXPECT_TRUE(rec.messages.first().endsWith(QStringLiteral("No space left on device"))) << rec.messages.first().toStdString();
        EXPECT_NE(w->DoneField1->text(), QStringLiteral("1"));
        const QFileInfoList left = QDir(drive).entryInfoList(QDir::Files | QDir::Hidden);
        // A 4 s movie at one picture per second gives 4 pictures, and the random tool was asked
        // for 20; fewer than these shows the run stopped.
        EXPECT_LT(left.size(), r.periodic ? 4 : 20);
        // Every file left in the drive must load as an image, so no empty or partial picture
        // remains under a screenshot's name.
        for (const QFileInfo& f : left) EXPECT_FALSE(QImage(f.filePath()).isNull()) << f.fileName().toStdString();
        w->close();
        // Deletes the closed window before the drive is unmounted and the next row opens a fresh
        // one.
        flushDeletes();
    }
}
