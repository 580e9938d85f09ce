// What a failed job's message gives as its reason: never the programs' usual lines, never the job's
// hidden temporary, and a full drive in the system's words where an output ran out of room. On
// real programs and small movies made here; a full drive is a small tmpfs (mounted as root).
#include "jobs/Job.h"
#include "jobs/ProgressWindow.h"
#include "jobs/Reasons.h"
#include "jobs/StatusText.h"
#include "platform/Programs.h"
#include "support/TestSupport.h"
#include "tools/encode/EncodeProgress.h"
#include "tools/encode/Window4e.h"
#include "tools/qtime/QTimeExport.h"
#include "tools/shots_audio/ShotsProgress.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <sys/mount.h>
#include <unistd.h>

using namespace testsupport;
using jobs::ProgressKind;

namespace {

const auto* g_env = ::testing::AddGlobalTestEnvironment(new StartedProgram);

const QString kFull = QStringLiteral("No space left on device");

// Runs a program to its end: what it printed (standard output and error together) and its exit code.
QByteArray printed(const QStringList& args, const QString& workDir, int* code = nullptr)
{
    QProcess p;
    p.setWorkingDirectory(workDir);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.setStandardInputFile(QProcess::nullDevice());
    p.setProcessEnvironment(programs::childEnvironment());
    p.start(args.first(), args.mid(1));
    if (!p.waitForFinished(120000)) ADD_FAILURE() << args.join(' ').toStdString();
    if (code) *code = p.exitCode();
    return p.readAll();
}

// A movie with MP3 sound and the metadata ffmpeg writes (handler names, vendor, encoder): what the
// tools read and what ffmpeg describes at length.
QString mp3Movie(const QString& path, int seconds)
{
    if (!QFileInfo::exists(path))
        EXPECT_TRUE(makeMovie(path, seconds, QStringLiteral("320x240"), {"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "libmp3lame"}));
    return path;
}

template <class W>
bool runIn(W* w, const QStringList& words, int timeoutMs = 120000)
{
    QPointer<W> p(w);
    w->InputField1->setText(programs::join(words));
    w->GoButton1->click();
    return waitFor([&] { return p.isNull(); }, timeoutMs);
}

// A folder that holds a small file system of its own (tmpfs), unmounted at the end; none where
// this user may not mount one.
class SmallDrive {
public:
    SmallDrive(const QString& at, qint64 kilobytes) : at_(at)
    {
        QDir().mkpath(at);
        const QByteArray options = "size=" + QByteArray::number(kilobytes) + "k";
        mounted_ = ::geteuid() == 0 && ::mount("vistrelle-test", QFile::encodeName(at).constData(), "tmpfs", 0, options.constData()) == 0;
    }
    ~SmallDrive()
    {
        if (mounted_) ::umount2(QFile::encodeName(at_).constData(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }
    QString path(const QString& name) const { return at_ + QLatin1Char('/') + name; }
    // Every file in it, hidden ones too.
    QStringList files() const { return QDir(at_).entryList(QDir::Files | QDir::Hidden | QDir::System); }

private:
    QString at_;
    bool mounted_ = false;
};

#define SKIP_WITHOUT(drive)                                                                              \
    if (!(drive).mounted()) {                                                                            \
        std::printf("[ SKIPPED  ] a full drive needs a tmpfs mount, which only the super-user may make\n"); \
        GTEST_SKIP();                                                                                    \
    }

class Reasons : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp_.isValid());
        dir_ = tmp_.path() + QStringLiteral("/it's a dir");
        ASSERT_TRUE(QDir().mkpath(dir_));
    }
    void TearDown() override
    {
        for (QWidget* w : QApplication::topLevelWidgets()) w->close();
        flushDeletes();
    }
    QString path(const QString& name) const { return dir_ + QLatin1Char('/') + name; }

    QTemporaryDir tmp_;
    QString dir_;
    Recorder rec_;
};

} // namespace

// Every line the programs print on a run that ends well, run as the tools run them on a movie with
// MP3 sound and metadata, is a status line, a note or a usual line: none would stand as a reason.
TEST_F(Reasons, RunsThatEndWellLeaveNothingToGiveAsAReason)
{
    const QString mkv = mp3Movie(path(QStringLiteral("m.mkv")), 3);
    const QString mp4 = mp3Movie(path(QStringLiteral("m.mp4")), 3);
    struct Run { ProgressKind kind; QStringList args; };
    const Run runs[] = {
        {ProgressKind::Mencoder, {"mencoder", "-oac", "mp3lame", "-lameopts", "abr:br=128", "-mc", "0", "-ovc", "lavc", "-lavcopts",
                                  "vbitrate=800", "-ofps", "25", mkv, "-o", path("a.avi")}},
        {ProgressKind::Mencoder, {"mencoder", "-oac", "mp3lame", "-lameopts", "cbr:br=128", "-mc", "0", "-srate", "44100", "-af",
                                  "lavcresample=44100", "-ovc", "xvid", "-xvidencopts", "bitrate=800", "-vf", "rotate=1", "-ofps", "25",
                                  "-demuxer", "lavf", path("a.avi"), "-o", path("b.avi")}},
        {ProgressKind::FfmpegProgress, {"ffmpeg", "-nostdin", "-nostats", "-progress", "pipe:1", "-i", mp4, "-map", "0", "-c", "copy",
                                        path("c.mov")}},
        {ProgressKind::FfmpegStats, {"ffmpeg", "-nostdin", "-i", mkv, "-c:v", "flv", "-c:a", "libmp3lame", "-ar", "44100", "-f", "flv",
                                     path("d.flv")}},
        {ProgressKind::MplayerDecode, {"mplayer", "-vo", "null", "-benchmark", "-af", "format=s16le", "-ao", "pcm:fast:file=e.wav", mkv}},
        {ProgressKind::None, {"mplayer", "-dumpaudio", "-dumpfile", path("f.mp3"), mkv}},
        {ProgressKind::Mkvmerge, {"mkvmerge", "--ui-language", "en_US", "-o", path("g.mkv"), mkv, "--split", "size:100k"}},
    };
    for (const Run& r : runs) {
        SCOPED_TRACE(r.args.join(' ').toStdString());
        int code = -1;
        const QByteArray out = printed(r.args, dir_, &code);
        ASSERT_TRUE(code == 0 || (r.kind == ProgressKind::Mkvmerge && code == 1)) << out.right(2000).constData();
        jobs::StatusText s(jobs::makeParser(r.kind, 3));
        s.feed(out);
        EXPECT_EQ(s.lastLines(), QStringList());
    }
}

// Of what the programs printed as they failed, the usual lines go and what says why stays, in
// order: a full drive that ffmpeg's "Last message repeated" and stream list would push out, its
// encoder's reason, mencoder's and mkvmerge's errors. Only usual lines: nothing.
TEST(UsualLines, GoFromTheReasonsWhileErrorsStay)
{
    struct Case { const char* what; ProgressKind kind; QByteArray bytes; QStringList reasons; };
    const Case cases[] = {
        {"ffmpeg's stream copy onto a full drive", ProgressKind::FfmpegProgress,
         "Input #0, mov,mp4,m4a,3gp,3g2,mj2, from 'm.mp4':\n  Metadata:\n    major_brand     : isom\n"
         "    compatible_brands: isomiso2avc1mp41\n  Duration: 00:00:30.00, start: 0.000000, bitrate: 218 kb/s\n"
         "  Stream #0:1[0x2](und): Audio: mp3 (mp4a / 0x6134706D), 44100 Hz, mono, fltp, 64 kb/s (default)\n    Metadata:\n"
         "      handler_name    : SoundHandler\n      vendor_id       : [0][0][0][0]\n"
         "Could not write header for output file #0 (incorrect codec parameters ?): No space left on device\n"
         "Error initializing output stream 0:1 -- \nStream mapping:\n  Stream #0:0 -> #0:0 (copy)\n  Stream #0:1 -> #0:1 (copy)\n"
         "    Last message repeated 1 times\n",
         {"Could not write header for output file #0 (incorrect codec parameters ?): No space left on device",
          "Error initializing output stream 0:1 --"}},
        {"ffmpeg's encoding onto a full drive", ProgressKind::FfmpegStats,
         "Output #0, mov, to 'full/o.mov':\n  Stream #0:1(und): Audio: aac (LC) (mp4a / 0x6134706D), 44100 Hz, mono, fltp\n"
         "    Metadata:\n      handler_name    : SoundHandler\n      vendor_id       : [0][0][0][0]\n"
         "      encoder         : Lavc59.37.100 aac\n    Side data:\n      cpb: bitrate max/min/avg: 0/0/200000 buffer size: 0 vbv_delay: N/A\n"
         "av_interleaved_write_frame(): No space left on device\n    Last message repeated 1 times\n"
         "Error closing file full/o.mov: No space left on device\n[aac @ 0x55b239893f80] Qavg: 123.789\nConversion failed!\n",
         {"av_interleaved_write_frame(): No space left on device", "Error closing file full/o.mov: No space left on device",
          "Conversion failed!"}},
        {"ffmpeg's metadata alone", ProgressKind::FfmpegStats,
         "    Metadata:\n      handler_name    : SoundHandler\n      vendor_id       : [0][0][0][0]\n      encoder         : Lavc59.37.100 aac\n",
         {}},
        {"ffmpeg, no such movie", ProgressKind::FfmpegProgress,
         "ffmpeg version 5.1.9-0+deb12u1 Copyright (c) 2000-2026 the FFmpeg developers\n  built with gcc 12 (Debian 12.2.0-14+deb12u1)\n"
         "  libavutil      57. 28.100 / 57. 28.100\nnone.mp4: No such file or directory\n",
         {"none.mp4: No such file or directory"}},
        {"mencoder's ODML note, three times", ProgressKind::Mencoder,
         "videocodec: libavcodec (320x240 fourcc=34504d46 [FMP4])\nWriting header...\n"
         "ODML: Aspect information not (yet?) available or unspecified, not writing vprp header.\nWriting header...\n"
         "ODML: Aspect information not (yet?) available or unspecified, not writing vprp header.\n"
         "Pos:   1.0s     25f (33%)  0.00fps Trem:   0min   0mb  A-V:0.068 [189:115]\r"
         "Writing header...\nODML: Aspect information not (yet?) available or unspecified, not writing vprp header.\n\nExiting...\n",
         {}},
        {"mencoder, no such movie", ProgressKind::Mencoder,
         "MEncoder UNKNOWN-12 (C) 2000-2023 MPlayer Team\nsuccess: format: 0  data: 0x0 - 0x0\nFile not found: 'none.mkv'\n"
         "Failed to open none.mkv.\nCannot open file/device.\n\nExiting...\n",
         {"File not found: 'none.mkv'", "Failed to open none.mkv.", "Cannot open file/device."}},
        {"mkvmerge refuses to split FLAC", ProgressKind::Mkvmerge,
         "mkvmerge v74.0.0 ('You Oughta Know') 64-bit\n'm.mkv': Using the demultiplexer for the format 'Matroska'.\n"
         "'m.mkv' track 1: Using the output module for the format 'FLAC'.\n"
         "Error: The track ID 1 from the file 'm.mkv' cannot be split. Splitting tracks of this type is not supported.\n",
         {"Error: The track ID 1 from the file 'm.mkv' cannot be split. Splitting tracks of this type is not supported."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        jobs::StatusText s(jobs::makeParser(c.kind, 10));
        s.feed(c.bytes);
        EXPECT_EQ(s.lastLines(), c.reasons);
    }
}

// A program that fails after printing only its usual lines is told by its exit status alone; one
// whose words name the job's hidden temporary has them name the destination the user chose.
TEST_F(Reasons, TheMessageGivesTheExitStatusAloneAndTheDestinationsName)
{
    const QString dest = path(QStringLiteral("Movie $(x).mov"));
    const QString tmp = jobs::temporaryBeside(dest);
    const QString name = QFileInfo(tmp).fileName();
    struct Case { const char* what; QString script; QString said; };
    const Case cases[] = {
        {"usual lines only",
         QStringLiteral("echo 'ODML: Aspect information not (yet?) available or unspecified, not writing vprp header.'\n"
                        "echo '      handler_name    : SoundHandler'\necho '      vendor_id       : [0][0][0][0]'\n"
                        "echo '      encoder         : Lavc59.37.100 aac'\necho '    Last message repeated 1 times'\nexit 1"),
         QStringLiteral("sh has failed (exit status 1).")},
        {"the temporary's path",
         QStringLiteral("echo \"Error opening output $1: Invalid argument\"\nexit 1"),
         QStringLiteral("sh has failed (exit status 1).\n\nError opening output %1: Invalid argument").arg(dest)},
        {"its name alone",
         QStringLiteral("echo \"[mov @ 0x55] Could not write '%1'\"\nexit 1").arg(name),
         QStringLiteral("sh has failed (exit status 1).\n\n[mov @ 0x55] Could not write '%1'").arg(QFileInfo(dest).fileName())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rec_.messages.clear();
        QTimeExportProgress* w = QTimeExportProgress::instance();
        w->expectOutput(tmp, dest);
        ASSERT_TRUE(runIn(w, {"sh", "-c", c.script, "sh", tmp}));
        EXPECT_EQ(rec_.messages, QStringList{c.said});
        EXPECT_FALSE(QFileInfo::exists(tmp));
    }
}

// xAVI of a movie with MP3 sound, through mencoder, into a drive that fills up: mencoder ends well
// after writing a short file. The message says first that the drive is full, then what the new
// file lacks; nothing is left on the drive. The same export with room to spare is done.
TEST_F(Reasons, AShortFileOnAFullDriveIsToldByTheFullDrive)
{
    const QString movie = mp3Movie(path(QStringLiteral("movie.mkv")), 20);
    SmallDrive drive(path(QStringLiteral("small drive")), 256);
    SKIP_WITHOUT(drive);
    for (const bool full : {true, false}) {
        SCOPED_TRACE(full ? "a full drive" : "room to spare");
        rec_.messages.clear();
        const QString out = full ? drive.path(QStringLiteral("Movie.avi")) : path(QStringLiteral("Movie.avi"));
        Window4e* e = freshTool<Window4e>();
        e->OutField1->setText(out);
        e->InputField1->setText(movie);
        e->RadioButton1[0]->click();
        e->RadioButton2[0]->click();
        e->PopupMenu1->setCurrentIndex(3);
        e->PopupMenu3->setCurrentIndex(1);
        e->BitField1->setText(QStringLiteral("1500"));
        e->BitField2->setText(QStringLiteral("128"));
        e->CreateButton1->click();
        ASSERT_TRUE(ProgressBar4E::existing()) << rec_.messages.join('|').toStdString();
        EXPECT_TRUE(waitFor([] { return ProgressBar4E::existing() == nullptr; }, 120000));
        if (full) {
            ASSERT_EQ(rec_.messages.size(), 1);
            const QString said = rec_.messages.first();
            EXPECT_TRUE(said.startsWith(QStringLiteral("\"%1\" could not be written whole: %2.\n\nThe new file's ").arg(out, kFull)))
                << said.toStdString();
            EXPECT_TRUE(said.contains(QStringLiteral("The selected movie's sound lasts 20.0 s"))) << said.toStdString();
            EXPECT_EQ(drive.files(), QStringList());
        } else {
            EXPECT_EQ(rec_.messages, QStringList());
            EXPECT_TRUE(QFileInfo(out).size() > 256 * 1024);
        }
        e->close();
        flushDeletes();
    }
}

// Programs that fail on a full drive, or end well without telling: the message says "No space left
// on device" and names the destination, never the job's temporary; what ffmpeg prints after its
// error ("Last message repeated", its streams) never pushes it out. Nothing is left on the drive.
TEST_F(Reasons, EveryFailureOnAFullDriveSaysSo)
{
    const QString movie = mp3Movie(path(QStringLiteral("movie.mp4")), 20);
    const QString mkv = mp3Movie(path(QStringLiteral("movie.mkv")), 20);
    struct Case {
        const char* what;
        qint64 kilobytes;
        bool filled;   // the drive full from the start
        QString name;
        std::function<QStringList(const QString&)> words;
        bool led;   // the message begins with the full drive (the program's words do not name the file with it)
    };
    const auto copy = [&](const QString& t) {
        return QStringList{"ffmpeg", "-nostdin", "-nostats", "-progress", "pipe:1", "-i", movie, "-map", "0", "-c", "copy", t};
    };
    const Case cases[] = {
        // ffmpeg's stream copy with room for its first packets; with none even for its header, where
        // it tells its streams and "Last message repeated 1 times" after its error.
        {"stream copy, cut short", 256, false, QStringLiteral("Movie.mov"), copy, false},
        {"stream copy, no room for a header", 64, true, QStringLiteral("Movie.mov"), copy, true},
        // mplayer's sound dump ends well after a write that failed, and has no check to find it short.
        {"sound dump", 64, false, QStringLiteral("Sound.mp3"),
         [&](const QString& t) { return QStringList{"mplayer", "-dumpaudio", "-dumpfile", t, mkv}; }, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SmallDrive drive(path(QStringLiteral("drive %1").arg(++n)), c.kilobytes);
        SKIP_WITHOUT(drive);
        if (c.filled) {
            QFile filler(drive.path(QStringLiteral("filler")));
            ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
            const QByteArray block(4096, 'x');
            while (filler.write(block) == block.size() && filler.flush()) {}
        }
        rec_.messages.clear();
        const QString dest = drive.path(c.name);
        const QString tmp = jobs::temporaryBeside(dest);
        QTimeExportProgress* w = QTimeExportProgress::instance();
        w->expectOutput(tmp, dest);
        ASSERT_TRUE(runIn(w, c.words(tmp)));
        ASSERT_EQ(rec_.messages.size(), 1);
        const QString said = rec_.messages.first();
        EXPECT_TRUE(said.contains(kFull)) << said.toStdString();
        EXPECT_TRUE(said.contains(dest)) << said.toStdString();
        EXPECT_EQ(said.startsWith(QStringLiteral("\"%1\" could not be written whole: %2.").arg(dest, kFull)), c.led) << said.toStdString();
        for (const char* never : {".vistrelle_job_", "Last message repeated", "handler_name", "Stream #"})
            EXPECT_FALSE(said.contains(QLatin1String(never))) << never << ": " << said.toStdString();
        EXPECT_EQ(drive.files(), c.filled ? QStringList{"filler"} : QStringList());
    }
}
