// The job runner and the progress windows on real programs and real small movies, through stand-in
// tool windows; the status-line parsers on output recorded from the real programs.
#include "tools/launch/HandOffs.h"
#include "jobs/Job.h"
#include "jobs/ProcessGuard.h"
#include "jobs/ProgressWindow.h"
#include "tools/encode/EncodeProgress.h"
#include "tools/shots_audio/ShotsProgress.h"
#include "tools/split/SplitProgress.h"
#include "tools/twopass/TwoPass.h"
#include "tools/twopass/TwoPassProgress.h"
#include "jobs/StatusText.h"
#include "platform/Programs.h"
#include "support/TestSupport.h"
#include "tools/common/OutputCheck.h"

#include <QApplication>
#include <QDir>
#include <QRegularExpression>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QPointer>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace testsupport;
using jobs::Outcome;
using jobs::ProgressKind;

namespace {

// A tool window as the progress windows see it: DoneField1, CancelField1 and Timer1.
class StandIn : public QWidget, public jobs::JobClient {
public:
    StandIn()
    {
        DoneField1 = new QLineEdit(this);
        DoneField1->setObjectName(QStringLiteral("DoneField1"));
        CancelField1 = new QLineEdit(this);
        CancelField1->setObjectName(QStringLiteral("CancelField1"));
        Timer1 = new QTimer(this);
        Timer1->setObjectName(QStringLiteral("Timer1"));
        Timer1->start(250);
        connect(DoneField1, &QLineEdit::textChanged, this, [this](const QString& t) {
            if (t == QLatin1String("1")) ++dones;
        });
    }
    void eventOpen() {}
    void jobDone() override
    {
        DoneField1->setText(QString());
        DoneField1->setText(QStringLiteral("1"));
    }
    void stopPolling() override { Timer1->stop(); }
    void cancelRequested() override { CancelField1->setText(QStringLiteral("1")); }
    QLineEdit* DoneField1;
    QLineEdit* CancelField1;
    QTimer* Timer1;
    int dones = 0;
};

template <int N>
class Tool : public StandIn, public SingleWindow<Tool<N>> {};

// The folder every test's files live in: its name holds a blank, a quote and a command.
class JobsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp_.isValid());
        dir_ = tmp_.path() + QStringLiteral("/it's a $(touch canary) dir");
        ASSERT_TRUE(QDir().mkpath(dir_));
        ProgressBar4E::link = jobs::linkTo<Tool<1>>();
        ProgressBar4F::link = jobs::linkTo<Tool<2>>();
        ProgressBar4D::link = jobs::linkTo<Tool<3>>();
        ProgressBar4J::link = jobs::linkTo<Tool<4>>();
        ProgressBar4Ia::link = jobs::linkTo<Tool<5>>();
        ProgressBar4Ib::link = jobs::linkTo<Tool<5>>();
        ProgressBar4B::link = jobs::linkTo<Tool<6>>();
        ProgressBar4L::link = jobs::linkTo<Tool<7>>();
    }
    void TearDown() override
    {
        EXPECT_FALSE(QFileInfo::exists(QDir::current().filePath(QStringLiteral("canary"))));
        EXPECT_FALSE(QFileInfo::exists(tmp_.path() + QStringLiteral("/canary")));
        for (QWidget* w : QApplication::topLevelWidgets()) w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QString path(const QString& name) const { return dir_ + QLatin1Char('/') + name; }
    QString movie(const QString& name, int seconds = 2, const QStringList& extra = {})
    {
        const QString p = path(name);
        if (!QFileInfo::exists(p)) EXPECT_TRUE(makeMovie(p, seconds, QStringLiteral("160x120"), extra));
        return p;
    }
    // Files of the folder other than the given ones (left-over temporaries show up here).
    QStringList others(const QStringList& known) const
    {
        QStringList l = QDir(dir_).entryList(QDir::Files | QDir::Hidden | QDir::System);
        for (const QString& k : known) l.removeAll(k);
        return l;
    }
    // Starts a command line in a shell window and waits until the window is gone.
    template <class W>
    bool runIn(W* w, const QStringList& words, int timeoutMs = 60000)
    {
        QPointer<W> p(w);
        w->InputField1->setText(programs::join(words));
        w->GoButton1->click();
        return waitFor([&] { return p.isNull(); }, timeoutMs);
    }

    QTemporaryDir tmp_;
    QString dir_;
    Recorder rec_;
};

} // namespace

TEST(JobEnd, DecidedByExitAndOutput)
{
    struct Case { const char* what; jobs::EndFacts f; Outcome expected; };
    auto facts = [](auto change) { jobs::EndFacts f; change(f); return f; };
    const Case cases[] = {
        {"clean run", jobs::EndFacts{}, Outcome::Success},
        {"cancelled wins", facts([](auto& f) { f.cancelled = true; }), Outcome::Cancelled},
        {"not started", facts([](auto& f) { f.started = false; }), Outcome::Failure},
        {"killed by a signal", facts([](auto& f) { f.normalExit = false; }), Outcome::Failure},
        {"exit 1", facts([](auto& f) { f.exitCode = 1; }), Outcome::Failure},
        {"exit 1 accepted", facts([](auto& f) { f.exitCode = 1; f.successCodes = {0, 1}; }), Outcome::Success},
        {"exit 0, no output", facts([](auto& f) { f.outputPresent = false; }), Outcome::Failure},
        {"exit 0, output left from before", facts([](auto& f) { f.writtenByJob = false; }), Outcome::Failure},
        {"exit 0, empty output", facts([](auto& f) { f.nonEmpty = false; }), Outcome::Failure},
    };
    for (const Case& c : cases) EXPECT_EQ(jobs::decideEnd(c.f), c.expected) << c.what;
}

TEST(JobNames, PartsTemporariesAndSameFile)
{
    EXPECT_EQ(jobs::partName(QStringLiteral("/a b/out-001.mkv"), 12), QStringLiteral("/a b/out-012.mkv"));
    EXPECT_EQ(jobs::partName(QStringLiteral("/x/2001-001.avi"), 2), QStringLiteral("/x/2001-002.avi"));
    EXPECT_TRUE(jobs::partName(QStringLiteral("/x/out.mkv"), 2).isEmpty());

    QTemporaryDir d;
    const QString dest = d.path() + QStringLiteral("/it's, a: movie.avi");
    const QString t = jobs::temporaryBeside(dest);
    EXPECT_EQ(QFileInfo(t).absolutePath(), d.path());
    EXPECT_TRUE(t.endsWith(QLatin1String(".avi")));
    EXPECT_FALSE(QFileInfo(t).fileName().contains(QRegularExpression(QStringLiteral("[^A-Za-z0-9._]"))));
    EXPECT_FALSE(QFileInfo::exists(t));

    ASSERT_TRUE(writeFile(d.path() + QStringLiteral("/m.avi"), "x"));
    ASSERT_TRUE(QDir().mkdir(d.path() + QStringLiteral("/sub")));
    ASSERT_TRUE(QFile::link(d.path() + QStringLiteral("/m.avi"), d.path() + QStringLiteral("/link.avi")));
    EXPECT_TRUE(jobs::sameFile(d.path() + QStringLiteral("/m.avi"), d.path() + QStringLiteral("/sub/../link.avi")));
    EXPECT_FALSE(jobs::sameFile(d.path() + QStringLiteral("/m.avi"), d.path() + QStringLiteral("/other.avi")));
}

// The one rule for the parts that exist: every number whose name is taken, gaps and all, up to the
// last asked or the first empty name; a link is a part of its own, dangling or not, never followed;
// a folder is no part and is told apart.
TEST(JobNames, ThePartsThatExist)
{
    QTemporaryDir d;
    const auto nameOf = [&](int n) { return n > 12 ? QString() : d.filePath(QStringLiteral("p-%1.mkv").arg(n, 3, 10, QLatin1Char('0'))); };
    ASSERT_TRUE(writeFile(nameOf(1), "1"));
    ASSERT_TRUE(writeFile(nameOf(2), "2"));
    ASSERT_TRUE(QFile::link(d.filePath(QStringLiteral("gone")), nameOf(4)));   // dangling
    ASSERT_TRUE(QDir().mkdir(d.filePath(QStringLiteral("sub"))));
    ASSERT_TRUE(QFile::link(d.filePath(QStringLiteral("sub")), nameOf(5)));   // a link to a folder
    ASSERT_TRUE(QDir().mkdir(nameOf(7)));
    ASSERT_TRUE(writeFile(nameOf(12), "12"));
    QStringList folders;
    EXPECT_EQ(jobs::existingParts(nameOf, jobs::kAllParts, &folders), (QStringList{nameOf(1), nameOf(2), nameOf(4), nameOf(5), nameOf(12)}));
    EXPECT_EQ(folders, QStringList{nameOf(7)});
    folders.clear();
    EXPECT_EQ(jobs::existingParts(nameOf, 4, &folders), (QStringList{nameOf(1), nameOf(2), nameOf(4)}));
    EXPECT_TRUE(folders.isEmpty());
    EXPECT_TRUE(jobs::existingParts(jobs::PartNames()).isEmpty());

    // A folder that may not be listed (0300; for root, whom no mode stops, the listing is refused
    // through the hook): its parts are looked up by name, 1 to the last number, or to the count
    // expected and on while the names are taken.
    ASSERT_EQ(::chmod(QFile::encodeName(d.path()).constData(), 0300), 0);
    jobs::setListingHook([&](const QString& folder) { return QDir(folder) == QDir(d.path()) ? EACCES : 0; });
    const auto open = qScopeGuard([&] {
        jobs::setListingHook({});
        ::chmod(QFile::encodeName(d.path()).constData(), 0700);
    });
    const struct { int last, expected; QStringList parts, folders; } unlisted[] = {
        {12, 0, {nameOf(1), nameOf(2), nameOf(4), nameOf(5), nameOf(12)}, {nameOf(7)}},
        {4, 0, {nameOf(1), nameOf(2), nameOf(4)}, {}},
        {jobs::kAllParts, 3, {nameOf(1), nameOf(2), nameOf(4), nameOf(5)}, {}},   // 3 is missing, 6 ends it
        {jobs::kAllParts, 7, {nameOf(1), nameOf(2), nameOf(4), nameOf(5)}, {nameOf(7)}},
        {jobs::kAllParts, 0, {nameOf(1), nameOf(2)}, {}},
    };
    for (const auto& u : unlisted) {
        folders.clear();
        EXPECT_EQ(jobs::existingParts(nameOf, u.last, &folders, u.expected), u.parts) << u.last << " " << u.expected;
        EXPECT_EQ(folders, u.folders) << u.last << " " << u.expected;
    }
}

// The parts that exist have no last number: a split writes as many as it needs (1,100 clips and
// more). Each kind of name the splits give, with parts far past 999 and names that only look like
// parts (another number's spelling, a padding of their own, other text around the number).
TEST(JobNames, ThePartsThatExistHaveNoLastNumber)
{
    struct Case {
        const char* what;
        std::function<QString(int)> name;   // the name of part n, in the folder
        QStringList parts, others;          // files that are parts, in order, and files that are not
        QStringList folders;                // folders named like parts, in order
    };
    auto padded = [](const char* before, int width, QChar fill, const char* after) {
        return [=](int n) { return QString::fromUtf8(before) + QString::number(n).rightJustified(width, fill) + QString::fromUtf8(after); };
    };
    const Case cases[] = {
        {"clips", padded("x_", 0, QLatin1Char('0'), ".mov"), {"x_1.mov", "x_999.mov", "x_1000.mov", "x_1050.mov", "x_123456.mov"},
         {"x_01.mov", "x_1050.mov.bak", "y_3.mov", "x_.mov", "x_-2.mov", "x_ 2.mov", "x_2x.mov", "x_0.mov", "x_99999999999.mov"}, {"x_1100.mov"}},
        {"three digits", padded("x-", 3, QLatin1Char('0'), ".mkv"), {"x-001.mkv", "x-040.mkv", "x-1000.mkv", "x-2047.mkv"},
         {"x-0002.mkv", "x-1.mkv", "x-01.mkv", "x-002.mkv.part"}, {"x-003.mkv", "x-1500.mkv"}},
        {"a digit after the number", padded("take", 0, QLatin1Char('0'), "1.mkv"), {"take11.mkv", "take51.mkv", "take10001.mkv"},
         {"take5.mkv", "take1.mkv", "take051.mkv"}, {}},
        {"blanks before the number", padded("a", 4, QLatin1Char(' '), ".mkv"), {"a   7.mkv", "a1234.mkv", "a12345.mkv"},
         {"a7.mkv", "a0007.mkv", "a  7.mkv"}, {}},
        {"the number first", padded("", 0, QLatin1Char('0'), " part.avi"), {"3 part.avi", "1200 part.avi"}, {"03 part.avi", "part.avi"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir d;
        const auto nameOf = [&](int n) { return d.filePath(c.name(n)); };
        for (const QString& f : c.parts + c.others) ASSERT_TRUE(writeFile(d.filePath(f), "x"));
        for (const QString& f : c.folders) ASSERT_TRUE(QDir().mkdir(d.filePath(f)));
        QStringList expected, expectedFolders, folders;
        for (const QString& f : c.parts) expected << d.filePath(f);
        for (const QString& f : c.folders) expectedFolders << d.filePath(f);
        EXPECT_EQ(jobs::existingParts(nameOf, jobs::kAllParts, &folders), expected);
        EXPECT_EQ(folders, expectedFolders);
        EXPECT_EQ(jobs::existingParts(nameOf), expected);
        // Up to a last number: those past it are left out.
        QStringList upTo999;
        for (int n = 1; n <= 999; ++n)
            if (expected.contains(nameOf(n))) upTo999 << nameOf(n);
        EXPECT_EQ(jobs::existingParts(nameOf, 999), upTo999);
        EXPECT_EQ(jobs::existingParts(nameOf, 1), expected.contains(nameOf(1)) ? QStringList{nameOf(1)} : QStringList());
    }
}

TEST(StatusLines, ReadFromTheNewestCompleteLine)
{
    struct Case { ProgressKind kind; double duration; QByteArray bytes; double expected; };
    const Case cases[] = {
        {ProgressKind::FfmpegStats, 0,
         "  Duration: 00:00:10.00, start: 0.000000, bitrate: 90 kb/s\nframe=  96 fps=0.0 q=2.0 size=     256kB time=00:00:04.08 bitrate= 513.6kbits/s speed=8.1x\r",
         40.8},
        {ProgressKind::FfmpegStats, 20, "frame=  10 fps=0.0 q=2.0 size=  256kB time=00:00:05.00 bitrate=1 speed=1x\r", 25},
        {ProgressKind::FfmpegProgress, 8, "frame=10\nout_time_us=2000000\nprogress=continue\n", 25},
        // An unfinished line is not read yet.
        {ProgressKind::FfmpegProgress, 8, "out_time_us=1000000\nprogress=continue\nout_time_us=4000", 12.5},
        {ProgressKind::FfmpegStats, 4, "frame=  25 fps=0.0 q=2.0 size=  64kB time=00:00:01.00 bitrate=1 speed=1x\rframe=  50 fps=0.0 q=2.0 size=  128kB time=00:00:02.0", 25},
        {ProgressKind::MplayerDecode, 10, "A:   5.0 V:   5.0 A-V:  0.024 ct:  0.394   0/  0  0%  0%  0.3% 81 0 \x1b[J\r", 50},
        {ProgressKind::MplayerDecode, 0, "A:   3.0 (03.0) of 6.0 (06.0)  0.1% \x1b[J\r", 50},
        {ProgressKind::Mkvmerge, 0, "The file 'o-001.mkv' has been opened for writing.\nProgress: 8%\rProgress: 86%\r", 86},
    };
    for (const Case& c : cases) {
        jobs::StatusText s(jobs::makeParser(c.kind, c.duration));
        s.feed(c.bytes);
        EXPECT_NEAR(s.percent(), c.expected, 0.01) << c.bytes.constData();
    }
    jobs::StatusText fail(jobs::makeParser(ProgressKind::FfmpegStats, 4));
    fail.feed("frame=    3 fps=0.0 q=2.0 size=  1kB time=00:00:00.12 bitrate=1 speed=1x\r"
              "[h264 @ 0x55d0] error while decoding MB 4 7, bytestream -5\n\n");
    EXPECT_EQ(fail.lastLine(), QStringLiteral("[h264 @ 0x55d0] error while decoding MB 4 7, bytestream -5"));
}

// What a failure's message may give as the program's reason: of the lines recorded from the real
// programs as they failed, neither a status line nor a note on how the work went (mkvmerge's index
// being written, ffmpeg's totals and its encoders' figures), nor a usual line ("Last message
// repeated"), which the programs print on the way to a failure as to a success. What says why stays, in order.
TEST(StatusLines, AFailuresReasonsAreNeitherStatusLinesNorNotes)
{
    struct Case { const char* what; ProgressKind kind; QByteArray bytes; QStringList reasons; };
    const Case cases[] = {
        {"mkvmerge, a full drive", ProgressKind::Mkvmerge,
         "mkvmerge v74.0.0 ('You Oughta Know') 64-bit\n'big.mkv': Using the demultiplexer for the format 'Matroska'.\n"
         "'big.mkv' track 0: Using the output module for the format 'MPEG-4'.\n'big.mkv' track 1: Using the output module for the "
         "format 'AAC'.\nThe file 'full/x-001.mkv' has been opened for writing.\nProgress: 5%\rThe cue entries (the index) are being "
         "written...\nError: An exception occurred when writing the destination file. The drive may be full. Exception details: "
         "reading from/writing to the file error; No space left to write to\n",
         {"Error: An exception occurred when writing the destination file. The drive may be full. Exception details: reading "
          "from/writing to the file error; No space left to write to"}},
        {"mkvmerge, a warning and an error", ProgressKind::Mkvmerge,
         "Timestamp used in split decision: 00:00:00.803000000\nThe file 'x-002.mkv' has been opened for writing.\n"
         "Warning: 'a.mkv' track 1: Unknown track type.\nProgress: 40%\rError: The file 'b.mkv' could not be opened for reading: "
         "open file error.\nMultiplexing took 1 second.\n",
         {"Warning: 'a.mkv' track 1: Unknown track type.", "Error: The file 'b.mkv' could not be opened for reading: open file error."}},
        {"ffmpeg -progress, a full drive", ProgressKind::FfmpegProgress,
         "frame=72\nfps=0.00\nbitrate=   1.0kbits/s\nout_time_us=3150000\nprogress=continue\n"
         "av_interleaved_write_frame(): No space left on device\n    Last message repeated 53 times\n"
         "Error writing trailer of full/o.mov: No space left on device\n"
         "frame=   72 fps=0.0 q=-1.0 Lsize=     256kB time=00:00:03.15 bitrate= 664.2kbits/s dup=1 drop=0 speed=5.77x    \n"
         "bitrate= 664.2kbits/s\nprogress=end\n"
         "video:1843kB audio:27kB subtitle:0kB other streams:0kB global headers:0kB muxing overhead: unknown\n"
         "Error closing file full/o.mov: No space left on device\n"
         "[libx264 @ 0x562b231eabc0] frame I:2     Avg QP:28.88  size: 33920\n"
         "[libx264 @ 0x562b231eabc0] consecutive B-frames:  4.2%  2.8%  4.2% 88.9%\n"
         "[libx264 @ 0x562b231eabc0] mb P  I16..4:  0.0% 79.8%  7.4%  P16..4:  2.4%  5.9%  4.6%  0.0%  0.0%    skip: 0.0%\n"
         "[libx264 @ 0x562b231eabc0] 8x8 transform intra:90.8% inter:33.1%\n"
         "[libx264 @ 0x562b231eabc0] coded y,uvDC,uvAC intra: 100.0% 100.0% 100.0% inter: 92.3% 92.7% 92.7%\n"
         "[libx264 @ 0x562b231eabc0] i8 v,h,dc,ddl,ddr,vr,hd,vl,hu: 10%  4% 56%  6%  4%  4%  5%  5%  6%\n"
         "[libx264 @ 0x562b231eabc0] Weighted P-Frames: Y:0.0% UV:0.0%\n[libx264 @ 0x562b231eabc0] ref B L1: 88.9% 11.1%\n"
         "[libx264 @ 0x562b231eabc0] kb/s:5238.99\n[aac @ 0x562b231bab80] Qavg: 113.743\nConversion failed!\n",
         {"av_interleaved_write_frame(): No space left on device", "Error writing trailer of full/o.mov: No space left on device", "Error closing file full/o.mov: No space left on device",
          "Conversion failed!"}},
        {"ffmpeg's statistics, a full drive", ProgressKind::FfmpegStats,
         "frame=    1 fps=0.0 q=4.1 size=      57kB time=00:00:00.23 bitrate=1988.2kbits/s speed=10.9x    \r"
         "av_interleaved_write_frame(): No space left on device\nError writing trailer of full/o.flv: No space left on device\n"
         "frame=   52 fps=0.0 q=31.0 Lsize=     256kB time=00:00:02.37 bitrate= 881.9kbits/s speed=22.7x    \n"
         "video:493kB audio:19kB subtitle:0kB other streams:0kB global headers:0kB muxing overhead: unknown\n"
         "Error closing file full/o.flv: No space left on device\nConversion failed!\n",
         {"av_interleaved_write_frame(): No space left on device", "Error writing trailer of full/o.flv: No space left on device",
          "Error closing file full/o.flv: No space left on device", "Conversion failed!"}},
        {"ffmpeg, an encoder's own reason", ProgressKind::FfmpegProgress,
         "[libx264 @ 0x55fd164d3a40] using cpu capabilities: MMX2 SSE2Fast SSSE3 SSE4.2 AVX FMA3 BMI2 AVX2\n"
         "[libx264 @ 0x55fd164d3a40] width not divisible by 2 (161x121)\n"
         "Error initializing output stream 0:0 -- Error while opening encoder for output stream #0:0\nConversion failed!\n",
         {"[libx264 @ 0x55fd164d3a40] width not divisible by 2 (161x121)",
          "Error initializing output stream 0:0 -- Error while opening encoder for output stream #0:0", "Conversion failed!"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        jobs::StatusText s(jobs::makeParser(c.kind, 10));
        s.feed(c.bytes);
        EXPECT_EQ(s.lastLines(), c.reasons);
    }
}

// Each program's real output, read whole and in random chunks, gives the same bar and last line,
// and the bar never goes back.
TEST_F(JobsTest, ParsersReadRecordedOutputInRandomChunks)
{
    const QString mkv = movie(QStringLiteral("m.mkv"), 4);
    struct Run { ProgressKind kind; double duration; QStringList args; double atLeast; };
    const Run runs[] = {
        {ProgressKind::FfmpegStats, 0, {"ffmpeg", "-nostdin", "-y", "-i", mkv, "-f", "flv", path("o.flv")}, 90},
        {ProgressKind::FfmpegProgress, 4, {"ffmpeg", "-nostdin", "-y", "-nostats", "-progress", "pipe:1", "-i", mkv, path("o.mov")}, 90},
        {ProgressKind::MplayerDecode, 4, {"mplayer", "-vo", "null", "-benchmark", "-ao", "pcm:fast:file=o.wav", mkv}, 90},
        {ProgressKind::Mkvmerge, 0, {"mkvmerge", "-o", path("p.mkv"), mkv, "--split", "size:100k"}, 100},
    };
    QRandomGenerator rng(7);
    for (const Run& r : runs) {
        QProcess p;
        p.setWorkingDirectory(dir_);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.setStandardInputFile(QProcess::nullDevice());
        p.start(r.args.first(), r.args.mid(1));
        ASSERT_TRUE(p.waitForFinished(60000)) << r.args.first().toStdString();
        const QByteArray out = p.readAll();
        jobs::StatusText whole(jobs::makeParser(r.kind, r.duration));
        whole.feed(out);
        EXPECT_GE(whole.percent(), r.atLeast) << r.args.first().toStdString();
        jobs::StatusText chunked(jobs::makeParser(r.kind, r.duration));
        double last = -1;
        for (int at = 0; at < out.size();) {
            const int n = 1 + int(rng.bounded(200));
            chunked.feed(out.mid(at, n));
            at += n;
            EXPECT_GE(chunked.percent(), last);
            last = chunked.percent();
        }
        EXPECT_DOUBLE_EQ(chunked.percent(), whole.percent());
        EXPECT_EQ(chunked.lastLine(), whole.lastLine());
    }
}

TEST_F(JobsTest, EncoderJobEndsOnExitAndMovesItsOutputIntoPlace)
{
    const QString src = movie(QStringLiteral("movie.mkv"));
    const QString dest = path(QStringLiteral("-o it's.avi"));
    const QString tmp = jobs::temporaryBeside(dest);
    auto* w = ProgressBar4E::instance();
    EXPECT_EQ(w->Maximum(), 0);
    w->expectOutput(tmp, dest);
    ASSERT_TRUE(runIn(w, {"ffmpeg", "-nostdin", "-i", src, "-c:v", "mpeg4", "-vtag", "FMP4", "-b:v", "1500k", "-c:a", "libmp3lame",
                          "-b:a", "128k", "-abr", "1", "-f", "avi", tmp}));
    EXPECT_TRUE(rec_.messages.isEmpty()) << rec_.messages.join(QStringLiteral("|")).toStdString();
    EXPECT_GT(QFileInfo(dest).size(), 1000);
    EXPECT_EQ(others({"movie.mkv", "-o it's.avi"}), QStringList());
    ASSERT_TRUE(Tool<1>::existing());
    EXPECT_EQ(Tool<1>::existing()->dones, 1);

    // The tool window was closed meanwhile: the end brings it back to show it.
    Tool<1>::existing()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    auto* again = ProgressBar4E::instance();
    const QString tmp2 = jobs::temporaryBeside(dest);
    again->expectOutput(tmp2, dest);
    ASSERT_TRUE(runIn(again, {"ffmpeg", "-nostdin", "-i", src, "-f", "avi", tmp2}));
    ASSERT_TRUE(Tool<1>::existing());
    EXPECT_EQ(Tool<1>::existing()->DoneField1->text(), QStringLiteral("1"));
}

TEST_F(JobsTest, FailuresSayWhyAndLeaveNothingOfTheirs)
{
    const QString src = movie(QStringLiteral("movie.mkv"));
    Tool<1>::instance();
    Tool<2>::instance();

    // A program that exits 0 without writing its output (here ffmpeg writing nowhere).
    const QString avi = path(QStringLiteral("out.avi"));
    const QString t1 = jobs::temporaryBeside(avi);
    ProgressBar4E::instance()->expectOutput(t1, avi);
    ASSERT_TRUE(runIn(ProgressBar4E::instance(), {"ffmpeg", "-nostdin", "-i", src, "-f", "null", "-"}));
    ASSERT_EQ(rec_.messages.size(), 1);
    EXPECT_TRUE(rec_.messages[0].startsWith(QLatin1String("ffmpeg ended without writing \"out.avi\".")))
        << rec_.messages[0].toStdString();
    EXPECT_EQ(Tool<1>::existing()->dones, 0);

    // FLV at 8000 Hz: ffmpeg fails and leaves a 0-byte file, which goes.
    const QString flv = path(QStringLiteral("out.flv"));
    const QString t2 = jobs::temporaryBeside(flv);
    ProgressBar4F::instance()->expectOutput(t2, flv);
    ASSERT_TRUE(runIn(ProgressBar4F::instance(), {"ffmpeg", "-nostdin", "-i", src, "-ar", "8000", "-f", "flv", t2}));
    ASSERT_EQ(rec_.messages.size(), 2);
    EXPECT_TRUE(rec_.messages[1].startsWith(QLatin1String("ffmpeg has failed (exit status 1).")));

    // A destination that was there before is never removed by a failed run.
    ASSERT_TRUE(writeFile(flv, "the user's own"));
    ProgressBar4F::instance()->expectOutput(flv, QString());
    ASSERT_TRUE(runIn(ProgressBar4F::instance(), {"ffmpeg", "-nostdin", "-i", src, "-f", "flv", flv}));
    EXPECT_EQ(readAll(flv), QStringLiteral("the user's own"));
    ASSERT_EQ(rec_.messages.size(), 3);

    // A program that is not there.
    ASSERT_TRUE(runIn(ProgressBar4E::instance(), {path(QStringLiteral("ffmpeg")), src}));
    ASSERT_EQ(rec_.messages.size(), 4);
    EXPECT_EQ(rec_.messages[3], QStringLiteral("The program ffmpeg cannot be found."));
    EXPECT_EQ(others({"movie.mkv", "out.flv"}), QStringList());
    EXPECT_EQ(Tool<2>::existing()->dones, 0);
}

TEST_F(JobsTest, CancelEndsTheProcessGroupAndRemovesThePartialOutput)
{
    const QString src = path(QStringLiteral("long.mkv"));
    ASSERT_TRUE(makeMovie(src, 30, QStringLiteral("640x360")));
    const QString dest = path(QStringLiteral("Audio.wav"));
    ASSERT_TRUE(writeFile(dest, "earlier"));
    const QString tmp = jobs::temporaryBeside(dest);
    QPointer<ProgressBar4D> w = ProgressBar4D::instance();
    w->setWorkingDirectory(dir_);
    w->setProgressKind(ProgressKind::MplayerDecode, 30);
    w->expectOutput(tmp, dest, 45);
    // Real time, so the job is still running when we cancel.
    w->InputField1->setText(programs::join({"mplayer", "-vo", "null", "-ao", "pcm:file=" + QFileInfo(tmp).fileName(), src}));
    w->GoButton1->click();
    ASSERT_TRUE(waitFor([&] { return QFileInfo(tmp).size() > 44; }, 10000));
    ASSERT_TRUE(waitFor([&] { return w->Value() > 0; }, 5000));   // the bar follows the decoded seconds
    const qint64 pid = w->job()->pid();
    ASSERT_GT(pid, 0);
    w->cancel();
    EXPECT_TRUE(w.isNull() || !w->isVisible());
    ASSERT_TRUE(waitFor([&] { return ::kill(pid_t(pid), 0) != 0 && !QFileInfo::exists(tmp); }, 5000));
    EXPECT_EQ(readAll(dest), QStringLiteral("earlier"));
    EXPECT_TRUE(rec_.messages.isEmpty());
    EXPECT_FALSE(Tool<3>::existing() && Tool<3>::existing()->dones > 0);
}

TEST_F(JobsTest, DecoderAndSplitJobs)
{
    const QString src = movie(QStringLiteral("k.mkv"), 4, {"-g", "25"});   // a key frame each second
    const QString wav = path(QStringLiteral("a:b, c.wav"));
    const QString tmp = jobs::temporaryBeside(wav);
    auto* d = ProgressBar4D::instance();
    d->setWorkingDirectory(dir_);
    d->setProgressKind(ProgressKind::MplayerDecode, 4);
    d->expectOutput(tmp, wav, 45);
    ASSERT_TRUE(runIn(d, {"mplayer", "-vo", "null", "-benchmark", "-af", "format=s16le", "-ao",
                          "pcm:fast:file=" + QFileInfo(tmp).fileName(), src}));
    EXPECT_GT(QFileInfo(wav).size(), 44 + 4 * 44100);
    EXPECT_EQ(Tool<3>::existing()->dones, 1);

    // mkvmerge: parts named as it names them, exit 1 (warnings) counts.
    auto* j = ProgressBar4J::instance();
    j->setSuccessExitCodes({0, 1});
    j->expectParts(path(QStringLiteral("parts-001.mkv")));
    ASSERT_TRUE(runIn(j, {"mkvmerge", "-o", path(QStringLiteral("parts.mkv")), src, "--split", "size:20k"}));
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("parts-002.mkv"))));
    EXPECT_EQ(Tool<4>::existing()->dones, 1);

    // A split that fails removes the parts it made, never the ones that were there.
    ASSERT_TRUE(writeFile(path(QStringLiteral("bad-002.mkv")), "mine"));
    auto* j2 = ProgressBar4J::instance();
    j2->setSuccessExitCodes({0, 1});
    j2->expectParts(path(QStringLiteral("bad-001.mkv")));
    ASSERT_TRUE(runIn(j2, {"mkvmerge", "-o", path(QStringLiteral("bad.mkv")), path(QStringLiteral("missing.mkv")),
                           "--split", "size:100k"}));
    ASSERT_EQ(rec_.messages.size(), 1);
    EXPECT_TRUE(rec_.messages[0].startsWith(QLatin1String("mkvmerge has failed (exit status 2).")));
    EXPECT_EQ(readAll(path(QStringLiteral("bad-002.mkv"))), QStringLiteral("mine"));
    EXPECT_EQ(Tool<4>::existing()->dones, 1);
}

TEST_F(JobsTest, TwoPassChainStartsPassTwoOnlyAfterPassOneSucceeded)
{
    const QString src = movie(QStringLiteral("m.avi"), 2, {"-c:v", "mpeg4"});
    const QString dest = path(QStringLiteral("xvid.avi"));
    const QString tmp = jobs::temporaryBeside(dest);
    // xXvid's two passes: libxvid at 800 kbit/s, MP3 sound.
    twopass::Form f;
    f.rate = twopass::Rate::Bitrate;
    f.bitrate = QStringLiteral("800");
    f.fps = QStringLiteral("25");
    f.audio = twopass::Audio::Mp3;
    f.mp3Mode = tools::Mp3Mode::Average;
    f.audioBitrate = QStringLiteral("128");
    const twopass::Lines lines = twopass::buildLines(f, QStringLiteral("ffmpeg"), src, tmp, 2);
    QPointer<ProgressBar4Ia> a = ProgressBar4Ia::instance();
    a->setStatsFile(lines.statsFile);
    a->StaticText1->setText(QStringLiteral("1-Pass: Work in progress..."));
    a->InputField2->setText(programs::join(lines.pass2));
    a->expectPass2Output(tmp, dest);
    a->InputField1->setText(programs::join(lines.pass1));
    a->GoButton1->click();
    ASSERT_TRUE(waitFor([&] { return a.isNull(); }, 60000));
    QPointer<ProgressBar4Ib> b = ProgressBar4Ib::existing();
    ASSERT_TRUE(b);
    EXPECT_EQ(b->StaticText1->text(), QStringLiteral("2-Pass: Work in progress..."));
    const QString privateDir = b->job()->privateDirPath();
    EXPECT_TRUE(QFileInfo::exists(privateDir + QLatin1Char('/') + lines.statsFile));
    ASSERT_TRUE(waitFor([&] { return b.isNull(); }, 60000));
    EXPECT_TRUE(rec_.messages.isEmpty()) << rec_.messages.join(QStringLiteral("|")).toStdString();
    EXPECT_GT(QFileInfo(dest).size(), 1000);
    EXPECT_EQ(Tool<5>::existing()->dones, 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(QFileInfo::exists(privateDir));
    EXPECT_EQ(others({"m.avi", "xvid.avi"}), QStringList());

    // Pass 1 fails (a text file named .avi): no pass 2, a message.
    ASSERT_TRUE(writeFile(path(QStringLiteral("text.avi")), "no movie"));
    QPointer<ProgressBar4Ia> a2 = ProgressBar4Ia::instance();
    a2->setStatsFile(lines.statsFile);
    a2->InputField2->setText(programs::join(lines.pass2));
    a2->InputField1->setText(programs::join(twopass::buildLines(f, QStringLiteral("ffmpeg"), path(QStringLiteral("text.avi")), tmp, 2).pass1));
    a2->GoButton1->click();
    ASSERT_TRUE(waitFor([&] { return a2.isNull(); }, 60000));
    EXPECT_FALSE(ProgressBar4Ib::existing());
    EXPECT_EQ(rec_.messages.size(), 1);
    EXPECT_EQ(Tool<5>::existing()->dones, 1);
}

TEST_F(JobsTest, ScreenshotWindowsFollowTheCountAndCancelThroughTheTool)
{
    Tool<6>* tool = Tool<6>::instance();
    QPointer<ProgressBar4B> w = ProgressBar4B::instance();
    EXPECT_FALSE(w->windowFlags() & Qt::WindowCloseButtonHint);
    w->MaxField1->setText(QStringLiteral("3"));
    w->ValueField1->setText(QStringLiteral("1"));
    w->Timer1_Action();
    EXPECT_EQ(w->Maximum(), 3);
    EXPECT_EQ(w->Value(), 1);
    // Every picture taken: the worker's own end reports it; the window waits for it.
    w->ValueField1->setText(QStringLiteral("3"));
    w->Timer1_Action();
    EXPECT_FALSE(w.isNull());
    EXPECT_TRUE(tool->CancelField1->text().isEmpty());
    // The cancel icon asks the tool to stop.
    w->cancel();
    EXPECT_EQ(tool->CancelField1->text(), QStringLiteral("1"));
    // Nothing to take: the tool is told to stop its timer and worker.
    tool->CancelField1->clear();
    w->MaxField1->clear();
    w->Timer1_Action();
    EXPECT_FALSE(tool->Timer1->isActive());
    EXPECT_EQ(tool->CancelField1->text(), QStringLiteral("1"));
}

TEST(Launcher, ExtensionTestsOfTheTwelveButtons)
{
    // Buttons: 1 xShots1, 2 xShots2, 3 xAudio, 4 xQTime, 5 xAVI, 6 xFLV, 7 xMPEGa, 8 xWMV, 9 xXvid,
    // 10 sQTime, 11 sMKV, 12 sAVI. Each row: extension, then which buttons go on.
    struct Case { const char* ext; QList<int> accepted; };
    const Case cases[] = {
        {"MOV", {1, 2, 3, 4, 6, 8, 10}},
        {"mov", {1, 2, 3, 4, 6, 8, 10}},
        {"3G2", {1, 2, 3, 4, 6, 8, 9, 10}},
        {"MKV", {5, 6, 8, 9, 11}},
        {"mkv", {5, 6, 8, 9, 11}},
        {"", {3, 5, 6, 8, 9}},
        {"mov ", {3, 5, 6, 8, 9}},
        {"wmv", {3, 5, 6, 9}},
        {"asf", {3, 5, 6, 9}},
        {"mpeg", {3, 5, 6, 7, 8, 9}},
        {"avi", {3, 5, 6, 8, 9, 12}},
    };
    for (const Case& c : cases)
        for (int b = 1; b <= 12; ++b)
            EXPECT_EQ(tools::extensionAccepted(b, QString::fromLatin1(c.ext)), c.accepted.contains(b))
                << "extension '" << c.ext << "', button " << b;
}

// ---- Programs that live and die with us, in a locale that exists ----

TEST(JobLocale, ChildrenRunInAnEnglishLocaleThatExists)
{
    // A German LANG that is not installed here (mkvmerge aborts under it), and a German LANGUAGE.
    const QByteArray lang = qgetenv("LANG"), all = qgetenv("LC_ALL"), language = qgetenv("LANGUAGE");
    qputenv("LANG", "de_DE.UTF-8");
    qputenv("LANGUAGE", "de");
    qunsetenv("LC_ALL");
    auto restore = qScopeGuard([&] {
        auto put = [](const char* name, const QByteArray& value) { value.isNull() ? qunsetenv(name) : qputenv(name, value); };
        put("LANG", lang);
        put("LC_ALL", all);
        put("LANGUAGE", language);
    });
    auto runJob = [](const QStringList& words, QByteArray* out) {
        QObject owner;
        auto* job = new jobs::Job(words, &owner);
        Outcome outcome = Outcome::Cancelled;
        bool ended = false;
        QObject::connect(job, &jobs::Job::ended, [&](Outcome o, const QString&) { outcome = o; ended = true; });
        job->start();
        EXPECT_TRUE(waitFor([&] { return ended; }, 30000));
        *out = job->readNew();
        return outcome;
    };
    QByteArray out;
    EXPECT_EQ(runJob({"sh", "-c", "echo \"LC_ALL=$LC_ALL LANGUAGE=${LANGUAGE-unset}\"; locale 2>&1"}, &out), Outcome::Success);
    EXPECT_TRUE(out.startsWith("LC_ALL=C.UTF-8 LANGUAGE=unset\n")) << out.constData();
    EXPECT_FALSE(out.contains("Cannot set")) << out.constData();
    EXPECT_EQ(runJob({"mkvmerge", "--version"}, &out), Outcome::Success) << out.constData();
    EXPECT_TRUE(out.startsWith("mkvmerge v")) << out.constData();
    const programs::Result r = programs::run(QStringLiteral("sh"), {"-c", "echo \"$LC_ALL ${LANGUAGE-unset}\""});
    EXPECT_EQ(r.out, QByteArray("C.UTF-8 unset\n"));
}

TEST_F(JobsTest, ProgramEndedBySignalIsReportedAsSuch)
{
    Tool<7>::instance();
    ASSERT_TRUE(runIn(ProgressBar4L::instance(), {"sh", "-c", "echo last words; kill -ABRT $$"}));
    ASSERT_EQ(rec_.messages.size(), 1);
    EXPECT_EQ(rec_.messages[0], QStringLiteral("sh stopped on signal 6 (Aborted).\n\nlast words"));
    ASSERT_TRUE(runIn(ProgressBar4L::instance(), {"sh", "-c", "exit 6"}));
    ASSERT_EQ(rec_.messages.size(), 2);
    EXPECT_EQ(rec_.messages[1], QStringLiteral("sh has failed (exit status 6)."));
}

// A program that ends well but leaves its output unwritten (missing, empty, or only the file that
// was there before) says so, naming the file as the user knows it: the destination's name, never
// the temporary's; the output's own name where it has no destination; a split's first part.
TEST_F(JobsTest, AProgramThatEndsWellWithoutItsFileSaysSo)
{
    Tool<1>::instance();
    Tool<4>::instance();
    struct Case { const char* what; const char* script; bool destination; QList<int> codes; const char* said; };
    const Case cases[] = {
        {"nothing written", "exit 0", true, {0}, "sh ended without writing \"it's done.avi\"."},
        {"an empty file", ": > \"$1\"", true, {0}, "sh ended without writing \"it's done.avi\"."},
        {"too small", "printf x > \"$1\"", true, {0}, "sh ended without writing \"it's done.avi\"."},
        {"no destination", "exit 0", false, {0}, nullptr},   // the temporary's own name
        {"exit 1 accepted", "exit 1", true, {0, 1}, "sh ended without writing \"it's done.avi\"."},
        {"exit 1 refused", "exit 1", true, {0}, "sh has failed (exit status 1)."},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString dest = path(QStringLiteral("it's done.avi"));
        const QString tmp = jobs::temporaryBeside(dest);
        auto* w = ProgressBar4E::instance();
        w->expectOutput(tmp, c.destination ? dest : QString(), 2);
        w->setSuccessExitCodes(c.codes);
        ASSERT_TRUE(runIn(w, {"sh", "-c", c.script, "sh", tmp}));
        ASSERT_EQ(rec_.messages.size(), ++n);
        const QString said = c.said ? QString::fromUtf8(c.said) : QStringLiteral("sh ended without writing \"%1\".").arg(QFileInfo(tmp).fileName());
        EXPECT_EQ(rec_.messages.last(), said);
        EXPECT_EQ(others({}), QStringList());
    }

    // A split that writes no part: its first part is named.
    auto* j = ProgressBar4J::instance();
    j->expectParts(path(QStringLiteral("Movie-001.mkv")));
    ASSERT_TRUE(runIn(j, {"sh", "-c", "echo no parts today"}));
    ASSERT_EQ(rec_.messages.size(), ++n);
    EXPECT_EQ(rec_.messages.last(), QStringLiteral("sh ended without writing \"Movie-001.mkv\".\n\nno parts today"));
}

// A split whose part names hold the number anywhere ("take%d.mkv" gives take1.mkv, take2.mkv, ...):
// a run that fails after writing parts removes those it made; a part that was there stays.
TEST_F(JobsTest, PartsNamedByPatternGoWhenTheSplitFails)
{
    const QString src = movie(QStringLiteral("k.mkv"), 4, {"-g", "25"});
    const QString mine = path(QStringLiteral("take40.mkv"));
    ASSERT_TRUE(writeFile(mine, "mine"));
    Tool<4>::instance();
    auto* j = ProgressBar4J::instance();
    j->setSuccessExitCodes({0, 1});
    j->expectParts([this](int n) { return path(QStringLiteral("take%1.mkv").arg(n)); });
    bool checked = false;
    j->setOutputCheck([&](const std::atomic_bool*) {
        checked = true;
        EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("take2.mkv"))));
        return QStringLiteral("The parts do not play.");
    });
    ASSERT_TRUE(runIn(j, {"mkvmerge", "-o", path(QStringLiteral("take%d.mkv")), src, "--split", "size:20k"}));
    EXPECT_TRUE(checked);
    ASSERT_EQ(rec_.messages.size(), 1);
    EXPECT_EQ(rec_.messages[0], QStringLiteral("The parts do not play."));
    EXPECT_EQ(others({"k.mkv", "take40.mkv"}), QStringList());
    EXPECT_EQ(readAll(mine), QStringLiteral("mine"));
}

namespace {
// An output check that waits until it is let go, and tells on which thread it ran and when it has
// answered. Shared with the check, which may outlive the job and the test's scope.
struct Gate {
    QSemaphore entered, open;
    std::atomic<QThread*> thread{nullptr};
    std::atomic_bool answered{false};
    jobs::OutputCheck check(const QString& answer)
    {
        return [this, answer](const std::atomic_bool*) {
            thread = QThread::currentThread();
            entered.release();
            // Let go by the test; the time limit only keeps a check on the wrong thread from
            // hanging the test, which then fails on the answer.
            const QString said = open.tryAcquire(1, 30000) ? answer : QStringLiteral("The check was never let go.");
            answered = true;
            return said;
        };
    }
};
} // namespace

// The output check runs on a worker while the event loop goes on; the job ends, once, when the
// check has answered. A cancel during the check ends the job at once as Cancelled and removes its
// output; killAll and the job's deletion do the same silently; the check's later answer changes
// nothing.
TEST_F(JobsTest, OutputCheckRunsOffTheEventLoopAndACancelDuringItCleansUp)
{
    struct Run {
        std::shared_ptr<Gate> gate = std::make_shared<Gate>();
        QString dest, tmp;
        QPointer<jobs::Job> job;
        QList<Outcome> outcomes;
        QStringList texts;
    };
    // A job whose program writes its temporary, beside a destination that holds "earlier".
    auto start = [&](Run& r, const QString& name, const QString& answer, QObject* parent) {
        r.dest = path(name);
        ASSERT_TRUE(writeFile(r.dest, "earlier"));
        r.tmp = jobs::temporaryBeside(r.dest);
        r.job = new jobs::Job({"sh", "-c", "printf made > \"$1\"", "sh", r.tmp}, parent);
        r.job->expectOutput(r.tmp, r.dest);
        std::shared_ptr<Gate> gate = r.gate;
        r.job->setOutputCheck([gate, check = gate->check(answer)](const std::atomic_bool* stop) { return check(stop); });
        QObject::connect(r.job, &jobs::Job::ended, [&r](Outcome o, const QString& why) {
            r.outcomes << o;
            r.texts << why;
        });
        r.job->start();
        // The event loop turns while the check waits: only the loop lets it go.
        ASSERT_TRUE(waitFor([&] { return r.gate->entered.available() > 0; }, 30000));
        EXPECT_NE(r.gate->thread.load(), QCoreApplication::instance()->thread());
        ASSERT_FALSE(r.job.isNull());
        EXPECT_FALSE(r.job->running());
        EXPECT_FALSE(r.job->hasEnded());
        EXPECT_TRUE(r.outcomes.isEmpty());
        EXPECT_TRUE(QFileInfo::exists(r.tmp));
    };
    auto letGo = [](Run& r) {
        QTimer::singleShot(0, [gate = r.gate] { gate->open.release(); });
        ASSERT_TRUE(waitFor([&] { return r.gate->answered.load(); }, 30000));
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    };

    // Good, then refused: the answer decides.
    Run good, refused;
    start(good, QStringLiteral("good 'x'.avi"), QString(), nullptr);
    letGo(good);
    ASSERT_TRUE(waitFor([&] { return !good.outcomes.isEmpty(); }, 10000));
    EXPECT_EQ(good.outcomes, QList<Outcome>{Outcome::Success});
    EXPECT_EQ(readAll(good.dest), QStringLiteral("made"));
    start(refused, QStringLiteral("refused.avi"), QStringLiteral("The new file holds no sound."), nullptr);
    letGo(refused);
    ASSERT_TRUE(waitFor([&] { return !refused.outcomes.isEmpty(); }, 10000));
    EXPECT_EQ(refused.outcomes, QList<Outcome>{Outcome::Failure});
    EXPECT_EQ(refused.texts, QStringList{QStringLiteral("\"%1\" was not written. The new file holds no sound.").arg(refused.dest)});
    EXPECT_EQ(readAll(refused.dest), QStringLiteral("earlier"));

    // Cancelled during the check: ended at once, the output gone; the job goes by itself.
    Run cancelled;
    start(cancelled, QStringLiteral("cancelled.avi"), QString(), nullptr);
    cancelled.job->cancel();
    EXPECT_EQ(cancelled.outcomes, QList<Outcome>{Outcome::Cancelled});
    EXPECT_FALSE(QFileInfo::exists(cancelled.tmp));
    letGo(cancelled);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(cancelled.job.isNull());

    // killAll during the check (the program quits): no end reported, the output gone.
    QObject owner;
    Run killed, deleted;
    start(killed, QStringLiteral("killed.avi"), QString(), &owner);
    jobs::Job::killAll();
    EXPECT_TRUE(killed.job->hasEnded());
    EXPECT_FALSE(QFileInfo::exists(killed.tmp));
    letGo(killed);

    // Deleted during the check: the output goes with it.
    start(deleted, QStringLiteral("deleted.avi"), QString(), &owner);
    delete deleted.job.data();
    EXPECT_FALSE(QFileInfo::exists(deleted.tmp));
    letGo(deleted);

    for (const Run* r : {&cancelled, &killed, &deleted}) EXPECT_EQ(readAll(r->dest), QStringLiteral("earlier"));
    EXPECT_EQ(cancelled.outcomes.size(), 1);
    EXPECT_TRUE(killed.outcomes.isEmpty());
    EXPECT_TRUE(deleted.outcomes.isEmpty());
    EXPECT_EQ(good.outcomes.size() + refused.outcomes.size(), 2);
    EXPECT_EQ(others({"good 'x'.avi", "refused.avi", "cancelled.avi", "killed.avi", "deleted.avi"}), QStringList());
}

namespace {
// The answer of a real output check, given on its worker; shared with it, as it may outlive the job.
struct Answer {
    std::atomic_bool given{false};
    QString text;
};

// A job whose program ends well at once and whose check reads the movie `source` and the new file
// `output`; `answer` gets what the check says, and with `print` it goes to standard output too.
jobs::Job* jobChecking(const QString& source, const QString& output, const std::shared_ptr<Answer>& answer, QObject* parent,
                       bool print = false)
{
    auto* job = new jobs::Job({QStringLiteral("true")}, parent);
    job->setOutputCheck([answer, print, check = tools::outputCheck(source, output, tools::Makes::Movie)](const std::atomic_bool* stop) {
        answer->text = check(stop);
        answer->given = true;
        if (print) {
            std::printf("answer \"%s\"\n", answer->text.toUtf8().constData());
            std::fflush(stdout);
        }
        return answer->text;
    });
    return job;
}
} // namespace

// A real check reading a 2-hour movie whose sound stops early (the whole movie is read, here from a
// pipe that has given it half the movie) against a new file of 2 s: read to its end, the check
// finds the lengths apart and the job fails. A cancel, killAll (the program quits) and the job's
// deletion stop its reading in the middle: it reads no further and finds the movie unreadable (an
// answer nobody takes), and the cancelled job has ended at once as Cancelled.
TEST_F(JobsTest, ACheckReadingALongFileStopsWithItsJob)
{
    const QString longMovie = path(QStringLiteral("two hours.avi"));
    ASSERT_TRUE(makeLongMovie(longMovie, 120, 10));
    const QString made = movie(QStringLiteral("made.avi"), 2, {"-c:v", "mpeg4", "-c:a", "libmp3lame"});

    enum class End { Read, Cancel, KillAll, Delete };
    for (const End end : {End::Read, End::Cancel, End::KillAll, End::Delete}) {
        SCOPED_TRACE(int(end));
        const QString pipe = path(QStringLiteral("pipe %1.avi").arg(int(end)));
        PipeFeeder feeder(longMovie, pipe, QFileInfo(longMovie).size() / 2);
        ASSERT_TRUE(feeder.made());
        auto answer = std::make_shared<Answer>();
        QObject owner;
        QPointer<jobs::Job> job = jobChecking(pipe, made, answer, end == End::Cancel ? nullptr : &owner);
        QList<Outcome> outcomes;
        QObject::connect(job, &jobs::Job::ended, [&](Outcome o, const QString&) { outcomes << o; });
        job->start();
        ASSERT_TRUE(waitFor([&] { return feeder.held(); }, 60000));
        EXPECT_FALSE(answer->given);
        // The check's answer comes back to its job through a watcher, the job's own handler first:
        // once this one has run, or the watcher has gone with its job, the job has taken or dropped it.
        QPointer<QFutureWatcherBase> watcher = job->findChild<QFutureWatcherBase*>();
        ASSERT_TRUE(watcher);
        bool delivered = false;
        QObject::connect(watcher, &QFutureWatcherBase::finished, &owner, [&] { delivered = true; });
        switch (end) {
        case End::Read:
            break;
        case End::Cancel:
            job->cancel();
            EXPECT_EQ(outcomes, QList<Outcome>{Outcome::Cancelled});
            break;
        case End::KillAll:
            jobs::Job::killAll();
            EXPECT_TRUE(job->hasEnded());
            break;
        case End::Delete:
            delete job.data();
            break;
        }
        feeder.letGo();
        // On a busy machine the answer may reach the job well after the worker has given it.
        ASSERT_TRUE(waitFor([&] { return answer->given && feeder.ended() && (delivered || !watcher); }, 60000));
        EXPECT_EQ(feeder.cutOff(), end != End::Read);
        if (end == End::Read) {
            EXPECT_TRUE(answer->text.startsWith(QLatin1String("The new file's sound lasts 2.0 s, its picture 2.0 s. "
                                                              "The selected movie's sound lasts 10.0 s, its picture 7200.0 s.")))
                << answer->text.toStdString();
            EXPECT_EQ(outcomes, QList<Outcome>{Outcome::Failure});
        } else {
            EXPECT_EQ(answer->text, QStringLiteral("The new file cannot be read."));
            EXPECT_EQ(outcomes.size(), end == End::Cancel ? 1 : 0);
        }
    }
}

// The helper: a job whose check reads VISTRELLE_TEST_LONG_MOVIE through a pipe against
// VISTRELLE_TEST_MADE, until the program quits on a signal. Prints "reading" once the pipe has
// given half the movie, "cut off" or "read whole" once the quit let the pipe go on, and the check's
// answer when it has given it (the program waits for its workers as it ends).
TEST(JobHelper, DISABLED_QuitsWhileACheckReads)
{
    const QString longMovie = qEnvironmentVariable("VISTRELLE_TEST_LONG_MOVIE");
    const QString made = qEnvironmentVariable("VISTRELLE_TEST_MADE");
    if (longMovie.isEmpty() || made.isEmpty()) GTEST_SKIP();
    jobs::quitOnSignals();
    const QString pipe = longMovie + QStringLiteral(".pipe");
    PipeFeeder feeder(longMovie, pipe, QFileInfo(longMovie).size() / 2);
    ASSERT_TRUE(feeder.made());
    jobChecking(pipe, made, std::make_shared<Answer>(), nullptr, true)->start();
    ASSERT_TRUE(waitFor([&] { return feeder.held(); }, 60000));
    std::printf("reading\n");
    std::fflush(stdout);
    QCoreApplication::exec();   // until the signal; then the program has quit as Quit does
    feeder.letGo();
    ASSERT_TRUE(waitFor([&] { return feeder.ended(); }, 60000));
    std::printf("%s\n", feeder.cutOff() ? "cut off" : "read whole");
    std::fflush(stdout);
}

// Quit while a check reads a long movie: the program stops the check's reading on its way out
// instead of waiting for it to read to the end.
TEST_F(JobsTest, QuitStopsACheckThatReads)
{
    const QString longMovie = path(QStringLiteral("two hours.avi"));
    ASSERT_TRUE(makeLongMovie(longMovie, 120, 10));
    QProcess helper;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VISTRELLE_TEST_LONG_MOVIE"), longMovie);
    env.insert(QStringLiteral("VISTRELLE_TEST_MADE"), movie(QStringLiteral("made.avi"), 2, {"-c:v", "mpeg4", "-c:a", "libmp3lame"}));
    helper.setProcessEnvironment(env);
    helper.start(QCoreApplication::applicationFilePath(),
                 {"--gtest_also_run_disabled_tests", "--gtest_filter=JobHelper.DISABLED_QuitsWhileACheckReads"});
    QByteArray out;
    while (!out.contains("\nreading\n") && helper.waitForReadyRead(60000)) out += helper.readAllStandardOutput();
    ASSERT_TRUE(out.contains("\nreading\n")) << out.constData();
    ::kill(pid_t(helper.processId()), SIGTERM);
    ASSERT_TRUE(helper.waitForFinished(60000));
    out += helper.readAllStandardOutput();
    EXPECT_EQ(helper.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(helper.exitCode(), 0) << out.constData();
    EXPECT_TRUE(out.contains("\ncut off\n")) << out.constData();
    EXPECT_TRUE(out.contains("\nanswer \"The new file cannot be read.\"\n")) << out.constData();
}

namespace {

// Whether a process is gone: no such PID, or a zombie nobody has reaped yet.
bool processGone(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return true;
    const QByteArray s = stat.readAll();
    const int close = int(s.lastIndexOf(')'));
    return close > 0 && s.mid(close + 2, 1) == "Z";
}

// What the helper below tells about its job: the program's PID, the job folder, the temporary.
struct HelperJob {
    ~HelperJob()
    {
        if (process.state() == QProcess::NotRunning) return;
        process.kill();
        process.waitForFinished(5000);
    }
    QProcess process;
    qint64 childPid = 0;
    QString jobDir, temporary;
};

// Starts this test program again, running only JobHelper.DISABLED_RunsAJobUntilEnded, with its
// temporary folder in tempDir and its destination in destDir, and the quit signals at their default
// actions but `ignored`, which it starts with ignored; returns once the job's temporary is there.
bool startHelper(HelperJob* h, const QString& tempDir, const QString& destDir, int ignored = 0)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), tempDir);
    env.insert(QStringLiteral("VISTRELLE_TEST_JOB_DESTINATION"), destDir + QStringLiteral("/live.avi"));
    h->process.setProcessEnvironment(env);
    h->process.setChildProcessModifier([ignored] {
        for (int sig : jobs::kQuitSignals) ::signal(sig, sig == ignored ? SIG_IGN : SIG_DFL);
    });
    h->process.start(QCoreApplication::applicationFilePath(),
                     {"--gtest_also_run_disabled_tests", "--gtest_filter=JobHelper.DISABLED_RunsAJobUntilEnded"});
    if (!h->process.waitForStarted(10000)) return false;
    QByteArray out;
    while (!out.contains("\ntemporary ") && h->process.waitForReadyRead(20000)) out += h->process.readAllStandardOutput();
    while (!out.endsWith('\n') && h->process.waitForReadyRead(5000)) out += h->process.readAllStandardOutput();
    for (const QByteArray& l : out.split('\n')) {
        if (l.startsWith("child ")) h->childPid = l.mid(6).toLongLong();
        if (l.startsWith("folder ")) h->jobDir = QString::fromUtf8(l.mid(7));
        if (l.startsWith("temporary ")) h->temporary = QString::fromUtf8(l.mid(10));
    }
    if (h->childPid <= 0 || h->jobDir.isEmpty() || h->temporary.isEmpty()) return false;
    return waitFor([&] { return QFileInfo::exists(h->temporary); }, 20000);
}

} // namespace

// The helper: a real encoder (ffmpeg at the speed of real time) writing to a temporary beside a
// destination in the xAVI progress window, until the program is killed or quits.
TEST(JobHelper, DISABLED_RunsAJobUntilEnded)
{
    const QString dest = qEnvironmentVariable("VISTRELLE_TEST_JOB_DESTINATION");
    if (dest.isEmpty()) GTEST_SKIP();
    jobs::quitOnSignals();
    ProgressBar4E::link = jobs::linkTo<Tool<1>>();
    Tool<1>::instance()->show();
    const QString tmp = jobs::temporaryBeside(dest);
    ProgressBar4E* w = ProgressBar4E::instance();
    w->expectOutput(tmp, dest);
    w->InputField1->setText(programs::join({"ffmpeg", "-nostdin", "-re", "-f", "lavfi", "-i",
                                            "testsrc=duration=120:size=320x240:rate=25", "-c:v", "mpeg4", "-f", "avi", tmp}));
    w->GoButton1->click();
    std::printf("child %lld\nfolder %s\ntemporary %s\n", w->job()->pid(), w->job()->privateDirPath().toUtf8().constData(),
                tmp.toUtf8().constData());
    std::fflush(stdout);
    QCoreApplication::exec();
}

// kill -9 of the program: its encoder goes with it at once; the next start removes the job folder
// and the temporary the dead run left, and no folder of a living program.
TEST(JobLifetime, KilledProgramTakesItsProgramsAlongAndTheNextStartClearsItsFiles)
{
    QTemporaryDir temp, dest;
    HelperJob h;
    ASSERT_TRUE(startHelper(&h, temp.path(), dest.path()));
    ASSERT_FALSE(processGone(h.childPid));
    const jobs::PrivateDir living = jobs::makePrivateDir();   // ours, in the real temporary folder
    ::kill(pid_t(h.process.processId()), SIGKILL);
    ASSERT_TRUE(h.process.waitForFinished(5000));
    EXPECT_TRUE(waitFor([&] { return processGone(h.childPid); }, 2000));
    EXPECT_TRUE(QFileInfo::exists(h.jobDir));
    EXPECT_TRUE(QFileInfo::exists(h.temporary));

    // Another living program's folder in the same place stays.
    const QString otherLiving = temp.path() + QStringLiteral("/vistrelle-job-living");
    ASSERT_TRUE(QDir().mkpath(otherLiving));
    jobs::recordOwner(otherLiving);
    EXPECT_EQ(jobs::removeLeftovers(temp.path()), 1);
    EXPECT_FALSE(QFileInfo::exists(h.jobDir));
    EXPECT_FALSE(QFileInfo::exists(h.temporary));
    EXPECT_TRUE(QFileInfo::exists(otherLiving));
    EXPECT_TRUE(QDir(dest.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    jobs::removeLeftovers();   // the real temporary folder: never a living program's folder
    EXPECT_TRUE(QFileInfo::exists(living->path()));
}

// The start-up clean-up removes only real folders of this user's whose owner has gone, and a folder
// without an owner note once nothing in it changed for a day. A link named like a job folder is
// never followed: what it points at stays whole.
TEST(JobLifetime, TheCleanUpRemovesOnlyTheUsersOwnFoldersOfGoneOwners)
{
    QTemporaryDir temp, elsewhere;
    const QString gone = QStringLiteral("999999999 1\n");   // no process has this number
    const QString precious = elsewhere.path() + QStringLiteral("/precious");
    ASSERT_TRUE(writeFile(elsewhere.path() + QStringLiteral("/owner"), gone.toUtf8()));
    ASSERT_TRUE(writeFile(precious, "keep me"));
    const QString link = temp.path() + QStringLiteral("/vistrelle-job-link");
    ASSERT_TRUE(QFile::link(elsewhere.path(), link));

    // Sets the time of the last change of a folder and of everything in it.
    auto age = [](const QString& path, int days) {
        const timespec t[2] = {{::time(nullptr) - days * 86400, 0}, {::time(nullptr) - days * 86400, 0}};
        for (const QString& name : QDir(path).entryList(QDir::Files | QDir::Hidden))
            ::utimensat(AT_FDCWD, QFile::encodeName(path + QLatin1Char('/') + name).constData(), t, AT_SYMLINK_NOFOLLOW);
        return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), t, AT_SYMLINK_NOFOLLOW) == 0;
    };
    struct Case { const char* name; const char* owner; int days; bool removed; };
    QList<Case> cases{
        {"vistrelle-job-gone", "gone", 0, true},
        {"vistrelle-job-ownerless-old", nullptr, 2, true},
        {"vistrelle-job-ownerless-new", nullptr, 0, false},
        {"vistrelle-job-ownerless-busy", nullptr, -1, false},   // old folder, a log written just now
        {"vistrelle-job-living", "living", 2, false},
    };
    const bool root = ::geteuid() == 0;
    if (root) cases.append({"vistrelle-job-others", "gone", 2, false});   // another user's
    int expected = 0;
    for (const Case& c : cases) {
        const QString dir = temp.path() + QLatin1Char('/') + QLatin1String(c.name);
        ASSERT_TRUE(QDir().mkpath(dir));
        ASSERT_TRUE(writeFile(dir + QStringLiteral("/log"), "frame=1"));
        if (c.owner && QLatin1String(c.owner) == QLatin1String("gone")) ASSERT_TRUE(writeFile(dir + QStringLiteral("/owner"), gone.toUtf8()));
        if (c.owner && QLatin1String(c.owner) == QLatin1String("living")) jobs::recordOwner(dir);
        ASSERT_TRUE(age(dir, c.days < 0 ? 2 : c.days));
        if (c.days < 0) ASSERT_TRUE(writeFile(dir + QStringLiteral("/log"), "frame=2"));
        if (QLatin1String(c.name) == QLatin1String("vistrelle-job-others"))
            ASSERT_EQ(::lchown(QFile::encodeName(dir).constData(), 65534, 65534), 0);
        expected += c.removed;
    }
    const QString plainFile = temp.path() + QStringLiteral("/vistrelle-job-file");
    ASSERT_TRUE(writeFile(plainFile, "a file, not a folder"));

    EXPECT_EQ(jobs::removeLeftovers(temp.path()), expected);
    for (const Case& c : cases) {
        const QString dir = temp.path() + QLatin1Char('/') + QLatin1String(c.name);
        EXPECT_EQ(QFileInfo::exists(dir), !c.removed) << c.name;
    }
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(readAll(precious), QStringLiteral("keep me"));
    EXPECT_TRUE(QFileInfo::exists(elsewhere.path() + QStringLiteral("/owner")));
    EXPECT_TRUE(QFileInfo(plainFile).isFile());
}

// SIGTERM (a plain kill), SIGHUP (a logout) and SIGINT (Ctrl+C in the terminal) quit the program as
// Quit does: no encoder, no temporary, no job folder.
TEST(JobLifetime, TerminatedProgramQuitsCleanly)
{
    for (int sig : jobs::kQuitSignals) {
        QTemporaryDir temp, dest;
        HelperJob h;
        ASSERT_TRUE(startHelper(&h, temp.path(), dest.path())) << sig;
        ::kill(pid_t(h.process.processId()), sig);
        ASSERT_TRUE(h.process.waitForFinished(10000)) << sig;
        EXPECT_EQ(h.process.exitStatus(), QProcess::NormalExit) << sig;
        EXPECT_TRUE(waitFor([&] { return processGone(h.childPid); }, 2000)) << sig;
        EXPECT_FALSE(QFileInfo::exists(h.temporary)) << sig;
        EXPECT_FALSE(QFileInfo::exists(h.jobDir)) << sig;
        EXPECT_TRUE(QDir(temp.path()).entryList({QStringLiteral("vistrelle-job-*")}, QDir::Dirs | QDir::Hidden).isEmpty()) << sig;
        EXPECT_TRUE(QDir(dest.path()).entryList(QDir::Files | QDir::Hidden).isEmpty()) << sig;
    }
}

namespace {
// The signals a process ignores and those it catches, as the system tells (/proc/PID/status).
struct SignalMasks {
    QSet<int> ignored, caught;
};
SignalMasks signalMasks(qint64 pid)
{
    SignalMasks m;
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return m;
    for (const QByteArray& line : f.readAll().split('\n')) {
        QSet<int>* set = line.startsWith("SigIgn:") ? &m.ignored : line.startsWith("SigCgt:") ? &m.caught : nullptr;
        if (!set) continue;
        const quint64 bits = line.mid(7).trimmed().toULongLong(nullptr, 16);
        for (int sig = 1; sig <= 64; ++sig)
            if (bits >> (sig - 1) & 1) set->insert(sig);
    }
    return m;
}
} // namespace

// A quit signal the program was started with ignored (nohup, a command a script put in the
// background) stays ignored, by the program and by its job's program; the others it catches, and
// its job's program starts with their default actions (ffmpeg, the job here, catches SIGINT and
// SIGTERM itself and leaves SIGHUP as it finds it).
TEST(JobLifetime, AQuitSignalIgnoredFromTheStartStaysIgnored)
{
    for (int ignored : {0, SIGHUP, SIGINT}) {
        SCOPED_TRACE(ignored);
        QTemporaryDir temp, dest;
        HelperJob h;
        ASSERT_TRUE(startHelper(&h, temp.path(), dest.path(), ignored));
        const SignalMasks program = signalMasks(h.process.processId());
        for (int sig : jobs::kQuitSignals) {
            EXPECT_EQ(program.ignored.contains(sig), sig == ignored) << sig;
            EXPECT_EQ(program.caught.contains(sig), sig != ignored) << sig;
        }
        EXPECT_EQ(signalMasks(h.childPid).ignored.contains(SIGHUP), ignored == SIGHUP);
        ::kill(pid_t(h.process.processId()), SIGTERM);
        ASSERT_TRUE(h.process.waitForFinished(10000));
        EXPECT_EQ(h.process.exitStatus(), QProcess::NormalExit);
        EXPECT_TRUE(waitFor([&] { return processGone(h.childPid); }, 2000));
        EXPECT_FALSE(QFileInfo::exists(h.temporary));
    }
}

// The helper: jobs started and cancelled at once, hundreds of times, while each child waits between
// its set-up and its program (VISTRELLE_TEST_EXEC_DELAY_MS). Our thread is suspended until the child
// runs its program (Qt starts children with vfork), so a second thread stands for the signals that
// can reach a child in that moment (a cancel's SIGTERM to the group, a terminal's signals): it sends
// SIGTERM to every new child of ours it sees. Prints how many jobs ended and how many quit signals
// reached the program.
TEST(JobHelper, DISABLED_CancelsJobsAtOnce)
{
    jobs::quitOnSignals();
    std::atomic_bool stop{false};
    std::atomic_int hit{0};
    const QString children = QStringLiteral("/proc/self/task/%1/children").arg(::getpid());
    std::thread watcher([&] {
        QSet<qint64> seen;
        while (!stop) {
            QFile f(children);
            if (f.open(QIODevice::ReadOnly))
                for (const QByteArray& w : f.readAll().split(' '))
                    if (const qint64 pid = w.trimmed().toLongLong(); pid > 0 && !seen.contains(pid)) {
                        seen.insert(pid);
                        if (::kill(-pid_t(pid), SIGTERM) != 0) ::kill(pid_t(pid), SIGTERM);
                        ++hit;
                    }
            ::usleep(100);
        }
    });
    int ended = 0;
    for (int i = 0; i < 300; ++i) {
        auto* job = new jobs::Job({QStringLiteral("sleep"), QStringLiteral("30")});
        bool done = false;
        QObject::connect(job, &jobs::Job::ended, [&](Outcome, const QString&) { done = true; });
        job->start();
        job->cancel();
        if (!waitFor([&] { return done; }, 10000)) break;
        ++ended;
    }
    stop = true;
    watcher.join();
    waitFor([] { return false; }, 300);   // a quit signal still on its way is counted too
    std::printf("ended %d\nchildren signalled %d\nquit signals %d\n", ended, int(hit), jobs::signalsReceived());
    std::fflush(stdout);
}

// A signal that reaches a job's child before it runs its program (our signal handler and socket are
// still the child's then) ends the child alone, never the program, however often it happens.
TEST(JobLifetime, CancelInTheFirstInstantNeverQuitsTheProgram)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VISTRELLE_TEST_EXEC_DELAY_MS"), QStringLiteral("5"));
    p.setProcessEnvironment(env);
    p.start(QCoreApplication::applicationFilePath(),
            {"--gtest_also_run_disabled_tests", "--gtest_filter=JobHelper.DISABLED_CancelsJobsAtOnce"});
    ASSERT_TRUE(p.waitForFinished(300000));
    const QByteArray out = p.readAllStandardOutput();
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0) << out.constData();
    EXPECT_TRUE(out.contains("ended 300\n")) << out.constData();
    EXPECT_FALSE(out.contains("children signalled 0\n")) << out.constData();
    EXPECT_TRUE(out.contains("quit signals 0\n")) << out.constData();
}
