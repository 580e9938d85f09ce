// What a failed job's message gives as its reason: never the programs' usual lines, never the job's
// hidden temporary, and a full drive in the system's words where an output ran out of room. On
// real programs and small movies made here; a full drive is a small tmpfs (mounted as root).
#include "jobs/Job.h"
#include "jobs/ProgressWindow.h"
#include "jobs/Reasons.h"
#include "jobs/StatusText.h"
#include "platform/Programs.h"
#include "support/ExportForms.h"
#include "support/TestSupport.h"
#include "tools/encode/EncodeProgress.h"
#include "tools/encode/Window4e.h"
#include "tools/qtime/QTimeExport.h"
#include "tools/shots_audio/ShotsProgress.h"
#include "tools/encode/Window4f.h"
#include "media/SoundTracks.h"
#include "tools/encode/Window4h.h"
#include "tools/launch/HandOffs.h"
#include "tools/shots_audio/Window4d.h"
#include "tools/shots_audio/Window4g.h"
#include "tools/twopass/TwoPass.h"
#include "tools/twopass/TwoPassProgress.h"
#include "tools/twopass/Window4i.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>

#include <cctype>
#include <csignal>
#include <cstdio>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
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

// A small movie of each container the tools take, as ffmpeg makes it.
struct Container { const char* name; QStringList args; };
const Container kContainers[] = {
    {"m.mp4", {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-ac", "2", "-ar", "48000"}},
    {"m.mov", {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac"}},
    {"m.mkv", {"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "libmp3lame"}},
    {"m.avi", {"-c:v", "mpeg4", "-c:a", "libmp3lame"}},
    {"m.flv", {"-c:v", "flv", "-c:a", "libmp3lame", "-ar", "44100"}},
    {"m.wmv", {"-c:v", "wmv2", "-c:a", "wmav2"}},
    {"m.3gp", {"-c:v", "h263", "-s", "176x144", "-c:a", "aac", "-ar", "8000", "-ac", "1"}},
    {"m.mpg", {"-c:v", "mpeg2video", "-c:a", "mp2", "-f", "mpeg"}},
    {"dvd.mpg", {"-c:v", "mpeg2video", "-c:a", "ac3", "-ac", "2", "-f", "dvd"}},
    {"ts.mpg", {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-f", "mpegts"}},
};

class RunsThatEndWell : public Reasons, public ::testing::WithParamInterface<Container> {};

} // namespace

// Every line the programs print on a run that ends well, run as each tool runs them on small
// movies of every container the tools take, is a usual line: none would stand as a reason, whether
// the window reads the program's status lines or not (xFLV and xWMV follow the file's size). One
// container a case: each runs a dozen programs.
TEST_P(RunsThatEndWell, LeaveNothingToGiveAsAReason)
{
    const Container containers[] = {GetParam()};   // this case's container alone
    twopass::Form xvid;
    xvid.rate = twopass::Rate::Bitrate;
    xvid.bitrate = QStringLiteral("800");
    xvid.fps = QStringLiteral("25");
    xvid.mp3Mode = tools::Mp3Mode::Average;
    xvid.audioBitrate = QStringLiteral("128");
    xvid.samplerate = QStringLiteral("44100");
    for (const Container& c : containers) {
        const QString movie = path(QString::fromLatin1(c.name));
        ASSERT_TRUE(makeMovie(movie, 2, QStringLiteral("320x240"), c.args)) << c.name;
        const QString out = path(QStringLiteral("out"));
        struct Run { const char* tool; ProgressKind kind; QStringList args; };
        QList<Run> runs{
            {"xAVI, MP3", ProgressKind::FfmpegStats,
             {"ffmpeg", "-nostdin", "-y", "-noautorotate", "-i", movie, "-map", "0:V:0", "-map", "0:a:0?", "-c:v", "mpeg4", "-vtag", "FMP4",
              "-b:v", "800k", "-r", "25", "-g", "250", "-af", "aresample=first_pts=0", "-c:a", "libmp3lame", "-b:a", "128k", "-abr", "1", "-f", "avi",
              out + ".avi"}},
            {"xAVI, ffmpeg", ProgressKind::FfmpegStats,
             {"ffmpeg", "-nostdin", "-y", "-noautorotate", "-i", movie, "-c:v", "mpeg4", "-vtag", "FMP4", "-b:v", "800k", "-r", "25", "-g", "250", "-c:a",
              "aac", "-b:a", "128k", "-ar", "44100", "-f", "avi", out + ".avi"}},
            {"xFLV", ProgressKind::None,
             {"ffmpeg", "-nostdin", "-y", "-noautorotate", "-i", movie, "-ar", "44100", "-r", "25", "-qmin", "2", "-qmax", "31", "-b:a", "96k",
              "-f", "flv", out + ".flv"}},
            {"xWMV", ProgressKind::None,
             {"ffmpeg", "-nostdin", "-y", "-noautorotate", "-i", movie, "-b:v", "800k", "-r", "25", "-vcodec", "wmv2", "-ar", "44100",
              "-acodec", "wmav2", "-b:a", "128k", "-ac", "2", "-f", "asf", out + ".wmv"}},
            {"xAudio", ProgressKind::FfmpegStats, Window4d::decoderWords(QStringLiteral("ffmpeg"), movie, out + ".wav")},
            {"xQTime", ProgressKind::FfmpegProgress,
             tools::exportCommand(QStringLiteral("ffmpeg"), movie, out + ".mov", 0, 0, 0, tools::exportTracks(movie))},
        };
        // xMPEGa's copy of the first sound track, where it is MPEG audio or AC-3.
        const QList<media::SoundTrack> tracks = media::soundTracks(movie);
        if (!tracks.isEmpty() && Window4g::notMpegAudio(tracks.first().codec).isEmpty())
            runs.append({"xMPEGa", ProgressKind::None, Window4g::copyWords(QStringLiteral("ffmpeg"), movie, 0, tracks.first().codec, out + ".dump")});
        // xXvid's two passes, MP3 and AAC.
        for (const twopass::Audio audio : {twopass::Audio::Mp3, twopass::Audio::Aac}) {
            xvid.audio = audio;
            const twopass::Lines l = twopass::buildLines(xvid, QStringLiteral("ffmpeg"), movie, out + ".avi", 2, 0);
            runs.append({"xXvid, pass 1", ProgressKind::FfmpegProgress, l.pass1});
            runs.append({"xXvid, pass 2", ProgressKind::FfmpegProgress, l.pass2});
        }
        if (movie.endsWith(QLatin1String(".mkv")))
            runs.append({"sMKV", ProgressKind::Mkvmerge, {"mkvmerge", "--ui-language", "en_US", "-o", out + "-%03d.mkv", movie, "--split", "size:30k"}});
        for (const Run& r : runs) {
            SCOPED_TRACE(std::string(c.name) + ", " + r.tool + ": " + r.args.join(' ').toStdString());
            if (QString(r.tool) != QLatin1String("xXvid, pass 2"))
                for (const QString& f : QDir(dir_).entryList({"out*"}, QDir::Files)) QFile::remove(path(f));
            int code = -1;
            const QByteArray said = printed(r.args, dir_, &code);
            ASSERT_TRUE(code == 0 || (r.kind == ProgressKind::Mkvmerge && code == 1)) << said.right(2000).constData();
            for (const ProgressKind kind : {r.kind, ProgressKind::None}) {
                jobs::StatusText s(jobs::makeParser(kind, 2));
                s.feed(said);
                EXPECT_EQ(s.lastLines(), QStringList());
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Containers, RunsThatEndWell, ::testing::ValuesIn(kContainers), [](const ::testing::TestParamInfo<Container>& info) {
    std::string name = info.param.name;
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
});

// Of what the programs printed as they failed (recorded from the tools' runs), the usual lines go
// and what says why stays, in order: a full drive that ffmpeg's "Last message repeated", stream
// list, status line and totals would push out, its encoder's reason, mplayer's and mkvmerge's
// errors. Only usual lines: nothing. One rule for every window: the same whatever
// parser reads the lines, none included (the lines replayed as xFLV's and xWMV's windows read them).
TEST(UsualLines, GoFromTheReasonsWhileErrorsStay)
{
    struct Case { const char* what; QByteArray bytes; QStringList reasons; };
    const Case cases[] = {
        {"ffmpeg's stream copy onto a full drive",
         "Input #0, mov,mp4,m4a,3gp,3g2,mj2, from 'm.mp4':\n  Metadata:\n    major_brand     : isom\n"
         "    compatible_brands: isomiso2avc1mp41\n  Duration: 00:00:30.00, start: 0.000000, bitrate: 218 kb/s\n"
         "  Stream #0:1[0x2](und): Audio: mp3 (mp4a / 0x6134706D), 44100 Hz, mono, fltp, 64 kb/s (default)\n    Metadata:\n"
         "      handler_name    : SoundHandler\n      vendor_id       : [0][0][0][0]\n"
         "Could not write header for output file #0 (incorrect codec parameters ?): No space left on device\n"
         "Error initializing output stream 0:1 -- \nStream mapping:\n  Stream #0:0 -> #0:0 (copy)\n  Stream #0:1 -> #0:1 (copy)\n"
         "    Last message repeated 1 times\n",
         {"Could not write header for output file #0 (incorrect codec parameters ?): No space left on device",
          "Error initializing output stream 0:1 --"}},
        {"ffmpeg's encoding onto a full drive",
         "Output #0, mov, to 'full/o.mov':\n  Stream #0:1(und): Audio: aac (LC) (mp4a / 0x6134706D), 44100 Hz, mono, fltp\n"
         "    Metadata:\n      handler_name    : SoundHandler\n      vendor_id       : [0][0][0][0]\n"
         "      encoder         : Lavc59.37.100 aac\n    Side data:\n      cpb: bitrate max/min/avg: 0/0/200000 buffer size: 0 vbv_delay: N/A\n"
         "av_interleaved_write_frame(): No space left on device\n    Last message repeated 1 times\n"
         "Error closing file full/o.mov: No space left on device\n[aac @ 0x55b239893f80] Qavg: 123.789\nConversion failed!\n",
         {"av_interleaved_write_frame(): No space left on device", "Error closing file full/o.mov: No space left on device",
          "Conversion failed!"}},
        {"ffmpeg's metadata alone",
         "    Metadata:\n      handler_name    : SoundHandler\n      vendor_id       : [0][0][0][0]\n      encoder         : Lavc59.37.100 aac\n",
         {}},
        {"ffmpeg, no such movie",
         "ffmpeg version 5.1.9-0+deb12u1 Copyright (c) 2000-2026 the FFmpeg developers\n  built with gcc 12 (Debian 12.2.0-14+deb12u1)\n"
         "  libavutil      57. 28.100 / 57. 28.100\nnone.mp4: No such file or directory\n",
         {"none.mp4: No such file or directory"}},
        {"xFLV onto a full drive (ffmpeg ends well)",
         "frame=    1 fps=0.0 q=4.7 size=      10kB time=00:00:00.21 bitrate= 392.9kbits/s speed=23.6x    \r"
         "Error writing trailer of full/c.flv: No space left on device\n"
         "frame=   75 fps=0.0 q=2.0 Lsize=     128kB time=00:00:03.03 bitrate= 346.0kbits/s speed=  37x    \n"
         "video:137kB audio:48kB subtitle:0kB other streams:0kB global headers:0kB muxing overhead: unknown\n"
         "Error closing file full/c.flv: No space left on device\n[aac @ 0x55676e73e340] Qavg: 340.898\n",
         {"Error writing trailer of full/c.flv: No space left on device", "Error closing file full/c.flv: No space left on device"}},
        {"xAudio, a WAV it cannot open (mplayer ends well)",
         "MPlayer UNKNOWN-12 (C) 2000-2023 MPlayer Team\ndo_connect: could not connect to socket\nconnect: No such file or directory\n"
         "Failed to open LIRC support. You will not be able to use your remote control.\n\nPlaying ../s2.mp4.\n"
         "libavformat version 59.27.100 (external)\nlibavformat file format detected.\n"
         "[mov,mp4,m4a,3gp,3g2,mj2 @ 0x7fd4a5c8ace0]Protocol name not provided, cannot determine if input is local or a network "
         "protocol, buffers and access patterns cannot be configured optimally without knowing the protocol\n"
         "[lavf] stream 0: video (h264), -vid 0\n[lavf] stream 1: audio (aac), -aid 0, -alang und\n"
         "VIDEO:  [H264]  320x240  24bpp  25.000 fps  133.8 kbps (16.3 kbyte/s)\n"
         "Opening audio decoder: [ffmpeg] FFmpeg/libavcodec audio decoders\n[aac @ 0x7fd4a51ffd20]Multiple frames in a packet.\n"
         "AUDIO: 48000 Hz, 2 ch, floatle, 128.0 kbit/4.17% (ratio: 16000->384000)\n"
         "Selected audio codec: [ffaac] afm: ffmpeg (FFmpeg AAC (MPEG-2/MPEG-4 Audio))\n"
         "==========================================================================\n"
         "[AO PCM] File: nodir/g.wav (WAVE)\nPCM: Samplerate: 48000Hz Channels: Stereo Format s16le\n"
         "[AO PCM] Info: Faster dumping is achieved with -benchmark -vc null -vo null -ao pcm:fast\n"
         "[AO PCM] Info: To write WAVE files use -ao pcm:waveheader (default).\n[AO PCM] Failed to open nodir/g.wav for writing!\n"
         "Failed to initialize audio driver 'pcm:fast:file=nodir/g.wav'\nCould not open/initialize audio device -> no sound.\n"
         "Audio: no sound\nStarting playback...\n[aac @ 0x7fd4a51ffd20]channel element 0.0 duplicate\n"
         "Movie-Aspect is 1.33:1 - prescaling to correct movie aspect.\nVO: [null] 320x240 => 320x240 Planar YV12 \n"
         "V:   0.0   1/  1 ??% ??% ??,?% 0 0 \r\x1b[JV:   2.9   0/  0  0%  0%  0.0% 0 0 \r\n\n"
         "BENCHMARKs: VC:   0.005s VO:   0.000s A:   0.000s Sys:   0.001s =    0.006s\n"
         "BENCHMARK%: VC: 83.6171% VO:  1.4217% A:  0.0000% Sys: 14.9612% = 100.0000%\n\nExiting... (End of file)\n",
         {"[AO PCM] Failed to open nodir/g.wav for writing!", "Failed to initialize audio driver 'pcm:fast:file=nodir/g.wav'",
          "Could not open/initialize audio device -> no sound.", "Audio: no sound"}},
        {"xAudio, a movie cut short before its index (mplayer ends well)",
         "[mov,mp4,m4a,3gp,3g2,mj2 @ 0x7efe20e8ace0]moov atom not found\nLAVF_header: av_open_input_stream() failed\n"
         "MOV: missing header (moov/cmov) chunk! Maybe broken file...\n\n\n"
         "BENCHMARKs: VC:   0.000s VO:   0.000s A:   0.000s Sys: 856.608s =  856.608s\n\nExiting... (End of file)\n",
         {"[mov,mp4,m4a,3gp,3g2,mj2 @ 0x7efe20e8ace0]moov atom not found", "LAVF_header: av_open_input_stream() failed",
          "MOV: missing header (moov/cmov) chunk! Maybe broken file..."}},
        {"xMPEGa, a dump file it cannot open",
         "Playing m.mkv.\nlibavformat version 59.27.100 (external)\nlibavformat file format detected.\n"
         "[lavf] stream 0: video (h264), -vid 0\n[lavf] stream 1: audio (mp3float), -aid 0\n"
         "VIDEO:  [H264]  320x240  0bpp  25.000 fps    0.0 kbps ( 0.0 kbyte/s)\nFile not found: 'out/nodir/h.mp3'\n"
         "Failed to open out/nodir/h.mp3.\nCannot open dump file.\n\nExiting... (Fatal error)\n",
         {"File not found: 'out/nodir/h.mp3'", "Failed to open out/nodir/h.mp3.", "Cannot open dump file.", "Exiting... (Fatal error)"}},
        {"xWMV, a folder that is gone",
         "  Stream #0:1: Audio: mp3, 44100 Hz, mono, fltp, 64 kb/s\n    Metadata:\n      ENCODER         : Lavc59.37.100 libmp3lame\n"
         "      DURATION        : 00:00:03.025000000\nout/nodir/d.wmv: No such file or directory\n",
         {"out/nodir/d.wmv: No such file or directory"}},
        {"xFLV from MP3 in MP4, its encoder draining",
         "[libmp3lame @ 0x55e235917040] Trying to remove 1152 samples, but the queue is empty\n"
         "[aac @ 0x557f617a39c0] Too many bits 8832.000000 > 6144 per frame requested, clamping to max\n"
         "Guessed Channel Layout for Input Stream #0.1 : mono\n[asfheader] Audio stream found, -aid 2\n",
         {}},
        {"mkvmerge refuses to split FLAC",
         "mkvmerge v74.0.0 ('You Oughta Know') 64-bit\n'm.mkv': Using the demultiplexer for the format 'Matroska'.\n"
         "'m.mkv' track 1: Using the output module for the format 'FLAC'.\n"
         "Error: The track ID 1 from the file 'm.mkv' cannot be split. Splitting tracks of this type is not supported.\n",
         {"Error: The track ID 1 from the file 'm.mkv' cannot be split. Splitting tracks of this type is not supported."}},
    };
    for (const Case& c : cases) {
        for (const ProgressKind kind : {ProgressKind::None, ProgressKind::FfmpegStats, ProgressKind::FfmpegProgress,
                                        ProgressKind::MplayerDecode, ProgressKind::Mkvmerge}) {
            SCOPED_TRACE(std::string(c.what) + ", parser " + std::to_string(int(kind)));
            jobs::StatusText s(jobs::makeParser(kind, 10));
            s.feed(c.bytes);
            EXPECT_EQ(s.lastLines(), c.reasons);
        }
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
         QStringLiteral("echo 'Stream mapping:'\n"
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

// xAVI of a movie with MP3 sound into a drive that fills up: the message says first that the drive
// is full, then ffmpeg's reason; nothing is left on the drive. The same export with room to spare is
// done.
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
            EXPECT_TRUE(said.startsWith(QStringLiteral("\"%1\" could not be written whole: %2. The drive mounted at \"%3\" is full.\n\n"
                                                       "ffmpeg has failed")
                                            .arg(out, kFull, drive.path(QString()).chopped(1))))
                << said.toStdString();
            EXPECT_FALSE(said.contains(QLatin1String(".vistrelle_job_"))) << said.toStdString();
            EXPECT_EQ(drive.files(), QStringList());
        } else {
            EXPECT_EQ(rec_.messages, QStringList());
            EXPECT_TRUE(QFileInfo(out).size() > 256 * 1024);
        }
        e->close();
        flushDeletes();
    }
}

// Programs that fail on a full drive, or end well without telling: the message leads with the
// destination and the drive that is full, whatever the program's own words say of it, and never
// names the job's temporary; what ffmpeg prints after its error ("Last message repeated", its
// streams) never pushes its words out. Nothing is left on the drive.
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
    };
    const auto copy = [&](const QString& t) {
        return QStringList{"ffmpeg", "-nostdin", "-nostats", "-progress", "pipe:1", "-i", movie, "-map", "0", "-c", "copy", t};
    };
    const Case cases[] = {
        // ffmpeg's stream copy with room for its first packets; with none even for its header, where
        // it tells its streams and "Last message repeated 1 times" after its error.
        {"stream copy, cut short", 256, false, QStringLiteral("Movie.mov"), copy},
        {"stream copy, no room for a header", 64, true, QStringLiteral("Movie.mov"), copy},
        // xMPEGa's copy of a sound track.
        {"sound track copy", 64, false, QStringLiteral("Sound.mp3"),
         [&](const QString& t) { return Window4g::copyWords(QStringLiteral("ffmpeg"), mkv, 0, QStringLiteral("mp3"), t); }},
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
        EXPECT_TRUE(said.startsWith(QStringLiteral("\"%1\" could not be written whole: %2. The drive mounted at \"%3\" is full.")
                                        .arg(dest, kFull, drive.path(QString()).chopped(1))))
            << said.toStdString();
        for (const char* never : {".vistrelle_job_", "Last message repeated", "handler_name", "Stream #"})
            EXPECT_FALSE(said.contains(QLatin1String(never))) << never << ": " << said.toStdString();
        EXPECT_EQ(drive.files(), c.filled ? QStringList{"filler"} : QStringList());
    }
}

namespace {

// The tool windows that run a program, each as the user fills it in.
enum class Tool { AviMp3, AviAac, Flv, Wmv, XvidMp3, XvidAac, Audio, MpegAudio };
struct ToolCase {
    const char* name;
    Tool tool;
    const char* destination;   // the file the user chooses
};
const ToolCase kTools[] = {
    {"xAVI, MP3", Tool::AviMp3, "Movie.avi"},           {"xAVI, AAC", Tool::AviAac, "Movie.avi"},
    {"xFLV", Tool::Flv, "Movie.flv"},                   {"xWMV", Tool::Wmv, "Movie.wmv"},
    {"xXvid, MP3", Tool::XvidMp3, "Movie.avi"},         {"xXvid, AAC", Tool::XvidAac, "Movie.avi"},
    {"xAudio", Tool::Audio, "Sound.wav"},               {"xMPEGa", Tool::MpegAudio, "Sound.mp3"},
};

bool anyProgressWindow()
{
    return ProgressBar4E::existing() || ProgressBar4F::existing() || ProgressBar4H::existing() || ProgressBar4Ia::existing()
           || ProgressBar4Ib::existing() || ProgressBar4D::existing() || ProgressBar4G::existing();
}

// Runs the tool on `movie` (a Matroska movie with MP3 sound) into `dest`, and waits for its end.
bool runTool(Tool tool, const QString& movie, const QString& dest)
{
    switch (tool) {
    case Tool::AviMp3:
    case Tool::AviAac:
        aviForm(movie, dest, tool == Tool::AviMp3)->CreateButton1->click();
        break;
    case Tool::Flv:
        flvForm(movie, dest)->CreateButton1->click();
        break;
    case Tool::Wmv:
        wmvForm(movie, dest)->CreateButton1->click();
        break;
    case Tool::XvidMp3:
    case Tool::XvidAac: {
        if (Window4i* old = Window4i::existing()) old->close();
        flushDeletes();
        tools::handOff9(movieAt(movie));
        Window4i* w = Window4i::existing();
        if (!w) return false;
        w->OutField1->setText(dest);
        w->OutField1->setToolTip(dest);
        w->RadioButton1[0]->click();
        w->BitField1->setText(QStringLiteral("400"));
        w->PopupMenu1->setCurrentIndex(3);
        w->RadioButton2[tool == Tool::XvidMp3 ? 0 : 1]->click();
        w->PopupMenu3->setCurrentIndex(1);
        w->PopupMenu2->setCurrentIndex(8);
        w->CreateButton1->click();
        break;
    }
    case Tool::Audio: {
        Window4d* d = freshTool<Window4d>();
        d->InputField1->setText(movie);
        d->OutField1->setText(dest);
        d->CreateButton1->click();
        break;
    }
    case Tool::MpegAudio: {
        Window4g* g = freshTool<Window4g>();
        g->InputField1->setText(movie);
        g->OutField1->setText(dest);
        g->CreateButton1->click();
        break;
    }
    }
    if (!anyProgressWindow()) return false;
    return waitFor([] { return !anyProgressWindow(); }, 180000);
}

// A failure's message as the user reads it: no hidden temporary or private folder, no stats file,
// none of the programs' usual lines.
void expectReadable(const QString& said)
{
    for (const char* never : {".vistrelle_job_", "vistrelle-job-", "ffmpeg2pass", "Last message repeated", "handler_name",
                              "Stream #", "video:", "Qavg", "frame=", "speed=", "Protocol name not provided",
                              "Multiple frames in a packet", "channel element", "BENCHMARK", "Exiting... (End of file)"})
        EXPECT_FALSE(said.contains(QLatin1String(never))) << never << ": " << said.toStdString();
    for (const QString& line : said.split(QLatin1Char('\n')))
        if (!line.isEmpty()) EXPECT_FALSE(jobs::isUsualLine(line)) << line.toStdString();
}

// Fills a drive up but for `room` bytes.
void fill(const SmallDrive& drive, qint64 room)
{
    struct statvfs s {};
    ASSERT_EQ(::statvfs(QFile::encodeName(drive.path(QString())).constData(), &s), 0);
    const qint64 free = qint64(s.f_bfree) * qint64(s.f_frsize);
    QFile filler(drive.path(QStringLiteral("filler")));
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
    const QByteArray block(4096, 'x');
    for (qint64 left = free - room; left > 0; left -= block.size())
        if (filler.write(block) != block.size() || !filler.flush()) break;
}

} // namespace

// Every tool's window writing onto a full drive: the message leads with the file the user chose and
// the drive that is full (by its mount point), then what the program or the check said, never the
// programs' usual lines; nothing is left on the drive.
TEST_F(Reasons, EveryWindowOnAFullDriveNamesTheFileAndTheDrive)
{
    const QString movie = mp3Movie(path(QStringLiteral("movie.mkv")), 20);
    int n = 0;
    for (const ToolCase& t : kTools) {
        SCOPED_TRACE(t.name);
        SmallDrive drive(path(QStringLiteral("drive %1").arg(++n)), 256);
        SKIP_WITHOUT(drive);
        fill(drive, 32 * 1024);
        rec_.messages.clear();
        const QString dest = drive.path(QString::fromLatin1(t.destination));
        ASSERT_TRUE(runTool(t.tool, movie, dest)) << rec_.messages.join('|').toStdString();
        ASSERT_EQ(rec_.messages.size(), 1);
        const QString said = rec_.messages.first();
        EXPECT_TRUE(said.startsWith(QStringLiteral("\"%1\" could not be written whole: %2. The drive mounted at \"%3\" is full.")
                                        .arg(dest, kFull, drive.path(QString()).chopped(1))))
            << said.toStdString();
        expectReadable(said);
        EXPECT_EQ(drive.files(), QStringList{"filler"});
    }
}

// xXvid with its temporary folder on a full drive: its first pass cannot write its stats file
// there. The message names the movie the user chose and the temporary folder's drive, never the
// stats file in the job's private folder; the destination is not made.
TEST_F(Reasons, XvidWithAFullTemporaryFolderNamesTheMovieAndTheTemporaryFolder)
{
    const QString movie = mp3Movie(path(QStringLiteral("movie.mkv")), 6);
    SmallDrive temp(path(QStringLiteral("temporary drive")), 64);
    SKIP_WITHOUT(temp);
    fill(temp, 0);
    const QString tempFolder = temp.path(QString()).chopped(1);
    const QByteArray before = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(tempFolder));
    for (const Tool tool : {Tool::XvidMp3, Tool::XvidAac}) {
        SCOPED_TRACE(tool == Tool::XvidMp3 ? "mp3" : "aac");
        rec_.messages.clear();
        const QString dest = path(QStringLiteral("Movie.avi"));
        EXPECT_TRUE(runTool(tool, movie, dest)) << rec_.messages.join('|').toStdString();
        ASSERT_EQ(rec_.messages.size(), 1);
        const QString said = rec_.messages.first();
        EXPECT_TRUE(said.startsWith(
            QStringLiteral("\"%1\" could not be written whole: %2. The drive of the temporary folder \"%3\" is full.")
                .arg(dest, kFull, tempFolder)))
            << said.toStdString();
        expectReadable(said);
        EXPECT_FALSE(QFileInfo::exists(dest));
        EXPECT_EQ(QDir(dir_).entryList(QDir::Files | QDir::Hidden), QStringList{"movie.mkv"});
    }
    qputenv("TMPDIR", before);
    if (before.isNull()) qunsetenv("TMPDIR");
}

// Every tool's window whose program cannot write its file whole (a limit on a file's size, which
// the programs are told as "File too large"): the message gives the program's reason or the
// check's, never the programs' usual lines, and the destination is not made (mplayer's sound dump
// ends well on a file cut short by the limit: the length check tells it).
TEST_F(Reasons, EveryWindowsFailureGivesTheReasonNeverTheUsualLines)
{
    const QString movie = mp3Movie(path(QStringLiteral("movie.mkv")), 20);
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    struct rlimit small = old;
    small.rlim_cur = 96 * 1024;
    auto* const oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    for (const ToolCase& t : kTools) {
        SCOPED_TRACE(t.name);
        rec_.messages.clear();
        const QString dest = path(QString::fromLatin1(t.destination));
        EXPECT_TRUE(runTool(t.tool, movie, dest)) << rec_.messages.join('|').toStdString();
        if (rec_.messages.size() != 1) {
            ADD_FAILURE() << rec_.messages.join('|').toStdString();
            continue;
        }
        const QString said = rec_.messages.first();
        expectReadable(said);
        EXPECT_FALSE(QFileInfo::exists(dest));
    }
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, oldHandler);
}

// A first pass that ends well without its stats file (in the job's private folder) is told by the
// movie the user chose, never by the stats file's name or folder.
TEST_F(Reasons, AStatsFileNotWrittenIsToldByTheMovie)
{
    const QString dest = path(QStringLiteral("Movie $(x).avi"));
    ProgressBar4Ia* a = ProgressBar4Ia::instance();
    a->setStatsFile(QStringLiteral("ffmpeg2pass-0.log"));
    a->expectPass2Output(jobs::temporaryBeside(dest), dest);
    ASSERT_TRUE(runIn(a, {"sh", "-c", "echo 'Stream mapping:'; exit 0"}));
    EXPECT_EQ(rec_.messages, QStringList{QStringLiteral("sh ended without writing its own file for \"Movie $(x).avi\".")});
    EXPECT_FALSE(ProgressBar4Ib::existing());
}
