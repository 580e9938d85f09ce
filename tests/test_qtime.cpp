// xQTime's export through ffmpeg and sQTime's split window on real movies, in a folder whose name
// holds a blank, a quote and $(touch canary).
#include "tools/launch/HandOffs.h"
#include "jobs/ProcessGuard.h"
#include "tools/split/ProgressBar4K.h"
#include "tools/qtime/QTimeExport.h"
#include "tools/split/Window4k.h"
#include "media/Cores.h"
#include "media/Media.h"
#include "platform/Windows.h"
#include "support/Decoding.h"
#include "support/ExportShapes.h"
#include "support/SplitRun.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cctype>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <csignal>
#include <cstdio>
#include <thread>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <unistd.h>

using namespace testsupport;

namespace {

const auto* g_env = ::testing::AddGlobalTestEnvironment(new StartedProgram);

// Seconds of a movie as ffprobe reads them (edit lists applied); -1 when it reads none.
double probedSeconds(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("ffprobe"), {"-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", path});
    if (!p.waitForFinished(30000) || p.exitCode() != 0) return -1;
    bool ok = false;
    const double s = QString::fromUtf8(p.readAllStandardOutput()).trimmed().toDouble(&ok);
    return ok ? s : -1;
}

// What ffprobe reads of a file's first picture track: its size and turn as stored, one tick of its
// clock, and where each of its pictures is shown (edit lists applied), in order.
struct PictureTrack {
    int width = 0, height = 0, rotation = 0;
    double tick = 0;
    QList<double> times;
};
PictureTrack pictureTrack(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("ffprobe"), {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                        "stream=width,height,time_base:stream_side_data=rotation:packet=pts", "-of", "json", path});
    PictureTrack t;
    if (!p.waitForFinished(30000) || p.exitCode() != 0) return t;
    const QJsonObject all = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    const QJsonObject stream = all.value(QStringLiteral("streams")).toArray().first().toObject();
    t.width = stream.value(QStringLiteral("width")).toInt();
    t.height = stream.value(QStringLiteral("height")).toInt();
    for (const QJsonValue& d : stream.value(QStringLiteral("side_data_list")).toArray())
        if (d.toObject().contains(QStringLiteral("rotation"))) t.rotation = d.toObject().value(QStringLiteral("rotation")).toInt();
    const QStringList base = stream.value(QStringLiteral("time_base")).toString().split(QLatin1Char('/'));
    if (base.size() == 2 && base[1].toDouble() > 0) t.tick = base[0].toDouble() / base[1].toDouble();
    for (const QJsonValue& packet : all.value(QStringLiteral("packets")).toArray())
        t.times << packet.toObject().value(QStringLiteral("pts")).toDouble() * t.tick;
    std::sort(t.times.begin(), t.times.end());
    return t;
}

// A file's subtitle tracks: the language of each and its cues as SubRip text (times and words).
QList<QPair<QString, QString>> subtitleTracks(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("ffprobe"), {"-v", "error", "-select_streams", "s", "-show_entries", "stream_tags=language", "-of", "json", path});
    QList<QPair<QString, QString>> tracks;
    if (!p.waitForFinished(30000) || p.exitCode() != 0) return tracks;
    const QJsonArray streams = QJsonDocument::fromJson(p.readAllStandardOutput()).object().value(QStringLiteral("streams")).toArray();
    for (int n = 0; n < streams.size(); ++n) {
        QByteArray cues;
        ffmpeg({"-v", "error", "-i", path, "-map", QStringLiteral("0:s:%1").arg(n), "-f", "srt", "-"}, &cues);
        tracks << qMakePair(streams[n].toObject().value(QStringLiteral("tags")).toObject().value(QStringLiteral("language")).toString(),
                            QString::fromUtf8(cues));
    }
    return tracks;
}

template <class W>
bool gone(const QPointer<W>& w)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return w.isNull();
}

// Stand-in for the sQTime tool window: the fields the split window reads and DoneField1.
class StandIn4k : public QWidget, public SingleWindow<StandIn4k>, public tools::ClipClient {
public:
    StandIn4k()
    {
        for (const char* n : {"InputField1", "CountField1", "DurationField1", "OutField1", "DoneField1"}) {
            auto* f = new QLineEdit(this);
            f->setObjectName(QString::fromLatin1(n));
        }
    }
    void eventOpen() {}
    // The files at the clips' names: all of them agreed to (the question answered "Replace"),
    // unless a test says which.
    tools::ClipRequest clipRequest() const override
    {
        jobs::EarlierFiles all = agreed;
        if (!agreedSet) {
            QStringList clips;
            for (int n = 1; n <= get("CountField1").toInt(); ++n) clips << tools::clipPath(get("OutField1"), n);
            all = jobs::identify(clips);
        }
        return {get("InputField1"), get("DurationField1"), get("CountField1"), get("OutField1"), all};
    }
    void jobDone() override
    {
        set("DoneField1", QString());
        set("DoneField1", QStringLiteral("1"));
    }
    void set(const char* name, const QString& text) { findChild<QLineEdit*>(QString::fromLatin1(name))->setText(text); }
    QString get(const char* name) const { return findChild<QLineEdit*>(QString::fromLatin1(name))->text(); }
    void agree(const QStringList& paths)
    {
        agreed = jobs::identify(paths);
        agreedSet = true;
    }
    jobs::EarlierFiles agreed;
    bool agreedSet = false;
};

class QTimeJobs : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ProgressBar4K::link = jobs::linkTo<StandIn4k, tools::ClipClient>();
        dir_ = new QTemporaryDir;
        folder_ = dir_->path() + QStringLiteral("/it's a $(touch canary) folder");
        QDir().mkpath(folder_);
    }
    static void TearDownTestSuite()
    {
        delete dir_;
        dir_ = nullptr;
    }
    void TearDown() override
    {
        for (const QString& d : {dir_->path(), folder_, QDir::currentPath()})
            EXPECT_FALSE(QFile::exists(d + QStringLiteral("/canary"))) << d.toStdString();
        // No temporary is left behind by a job, nor a staging folder by a split that has ended.
        EXPECT_TRUE(QDir(folder_).entryList({".vistrelle*"}, QDir::Files | QDir::Hidden).isEmpty());
        ProgressBar4K::waitForWorkers();
        // A message of a stopped thread goes to this test's recorder, not to the next test's.
        QCoreApplication::sendPostedEvents();
        EXPECT_TRUE(QDir(folder_).entryList({".vistrelle*"}, QDir::AllEntries | QDir::Hidden).isEmpty());
        if (StandIn4k* w = StandIn4k::existing()) delete w;
    }
    QString path(const QString& name) const { return folder_ + QLatin1Char('/') + name; }
    // The split's movie, made at the first call: 25 s, a key frame every 4 s.
    static QString movie()
    {
        const QString trip = folder_ + QStringLiteral("/Trip.mov");
        if (!QFile::exists(trip)) EXPECT_TRUE(makeMovie(trip, 25, QStringLiteral("160x120"), {"-g", "100"}));
        return trip;
    }

    // Splits `film` through the window `w` (its destination set to `stem`.mov) into clips of `seconds`,
    // which the window must count as `count`; then judges the clips' pictures and sound against the
    // movie's, and removes them.
    void splitAndJudge(QPointer<Window4k>& w, const QString& film, const QString& stem, int seconds, int count)
    {
        w->OutField1->setText(path(stem + QStringLiteral(".mov")));
        w->DurationField1->setText(QString::number(seconds));
        EXPECT_EQ(w->SplitText->text(), QStringLiteral("The file would be split into %1 clips.").arg(count));
        rec.messages.clear();
        const bool done = clipsSplit(w, rec.messages, 120000);
        ASSERT_TRUE(rec.messages.isEmpty()) << rec.messages.join('|').toStdString();
        ASSERT_TRUE(done);
        ASSERT_FALSE(ProgressBar4K::existing());
        QStringList clips;
        for (int i = 1; i <= count; ++i) clips << path(QStringLiteral("%1_%2.mov").arg(stem).arg(i));
        EXPECT_FALSE(QFile::exists(path(QStringLiteral("%1_%2.mov").arg(stem).arg(count + 1))));
        expectPicturesSplit(film, clips, seconds, 0);
        expectSoundSplit(film, clips, seconds, 0, 1024, 32);
        for (const QString& clip : clips) QFile::remove(clip);
    }

    // Opens the export dialog on a movie, sets the format (and the output when given) and exports;
    // true when the progress window has come and gone.
    bool exportMovie(const QString& film, int format, const QString& out = QString(), int video = 0, int audio = 0)
    {
        tools::handOff4(tools::Movie{0, film, {}, {}});
        QTimeExportDialog* d = QTimeExportDialog::existing();
        EXPECT_TRUE(d) << rec.messages.join("|").toStdString();
        if (!d) return false;
        d->FormatMenu->setCurrentIndex(format);
        d->VideoMenu->setCurrentIndex(video);
        d->AudioMenu->setCurrentIndex(audio);
        if (!out.isEmpty()) d->OutField1->setText(out);
        d->ExportButton1->click();
        QPointer<QWidget> p = QTimeExportProgress::existing();
        if (!p) return false;
        return waitFor([&] { return gone(p); }, 120000);
    }

    Recorder rec;
    static inline QTemporaryDir* dir_ = nullptr;
    static inline QString folder_;
};

TEST_F(QTimeJobs, ExportsEveryFormatAndCompressorWithTheMoviesLength)
{
    const QString source = path(QStringLiteral("-Short 'one' $(touch canary).mp4"));
    ASSERT_TRUE(makeMovie(source, 3));
    const auto& formats = tools::exportFormats();
    for (int f = 0; f < formats.size(); ++f)
        for (int v = 0; v < formats[f].video.size(); ++v) {
            SCOPED_TRACE(formats[f].name.toStdString() + " " + formats[f].video[v].name.toStdString());
            const QString out = path(QStringLiteral("out %1 %2.%3").arg(f).arg(v).arg(formats[f].extension));
            ASSERT_TRUE(exportMovie(source, f, out, v, formats[f].audio.size() - 1));
            EXPECT_TRUE(rec.messages.isEmpty()) << rec.messages.join("|").toStdString();
            EXPECT_NEAR(probedSeconds(out), 3.0, 0.15);
        }
}

// A phone's movie: H.264 and AAC, stored turned 90°, its picture rate changing (4 s at 24, 4 s at 30,
// 4 s at 27 pictures a second: 324 pictures), with two subtitle tracks held as text. Each format and
// picture compressor gives every picture at its own time where the format's timing allows it
// (ffmpeg alone makes it one rate, 290 pictures at 24 a second), a constant rate where the compressor
// or the format demands one (H.263, DV) over the movie's whole length; the pictures upright as
// shown; the subtitles, cue for cue, wherever the format takes them. The export's own check of its
// output passes: the new movie lasts as long as the movie.
TEST_F(QTimeJobs, ExportsKeepEveryPictureAtItsTimeAndTheSubtitles)
{
    const QString pieces = path(QStringLiteral("pieces"));
    QDir().mkpath(pieces);
    QByteArray list;
    for (const int rate : {24, 30, 27}) {
        const QString piece = pieces + QStringLiteral("/%1.mp4").arg(rate);
        ASSERT_TRUE(ffmpeg({"-y", "-f", "lavfi", "-i", QStringLiteral("testsrc2=size=160x120:duration=4:rate=%1").arg(rate), "-f", "lavfi", "-i",
                            "sine=frequency=440:duration=4:sample_rate=48000", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-g", "30", "-c:a",
                            "aac", "-video_track_timescale", "90000", piece}));
        list += "file '" + QFile::encodeName(piece).replace("'", "'\\''") + "'\n";
    }
    const QString listFile = pieces + QStringLiteral("/list.txt");
    ASSERT_TRUE(writeFile(listFile, list));
    const QString french = pieces + QStringLiteral("/fr.srt"), english = pieces + QStringLiteral("/en.srt");
    ASSERT_TRUE(writeFile(french, "1\n00:00:00,500 --> 00:00:01,750\nBonjour\n\n2\n00:00:05,000 --> 00:00:09,250\nDeux\n"));
    ASSERT_TRUE(writeFile(english, "1\n00:00:01,000 --> 00:00:02,000\nHello\n\n2\n00:00:10,500 --> 00:00:11,500\nTwo\n"));
    const QString phone = path(QStringLiteral("Phone 'vfr'.mp4"));
    ASSERT_TRUE(ffmpeg({"-y", "-f", "concat", "-safe", "0", "-i", listFile, "-i", french, "-i", english, "-map", "0", "-map", "1", "-map", "2",
                        "-c", "copy", "-c:s", "mov_text", "-metadata:s:v:0", "rotate=90", "-metadata:s:s:0", "language=fra",
                        "-metadata:s:s:1", "language=eng", phone}));
    const PictureTrack movie = pictureTrack(phone);
    ASSERT_EQ(movie.times.size(), 324);
    ASSERT_EQ(movie.rotation, 90);
    const auto movieCues = subtitleTracks(phone);
    ASSERT_EQ(movieCues.size(), 2);
    ASSERT_TRUE(movieCues[1].second.contains(QLatin1String("00:00:10,500 --> 00:00:11,500"))) << movieCues[1].second.toStdString();
    // The media layer measures the movie to its last picture's end (324 pictures, not a rate's guess).
    const media::Facts facts = media::streams(phone);
    EXPECT_NEAR(facts.picture.seconds, movie.times.last() + 1 / 27.0, 0.002);

    const auto& formats = tools::exportFormats();
    for (int f = 0; f < formats.size(); ++f)
        for (int v = 0; v < formats[f].video.size(); ++v) {
            const tools::ExportCompressor& compressor = formats[f].video[v];
            SCOPED_TRACE(formats[f].name.toStdString() + " " + compressor.name.toStdString());
            const QString out = path(QStringLiteral("phone %1 %2.%3").arg(f).arg(v).arg(formats[f].extension));
            rec.messages.clear();
            ASSERT_TRUE(exportMovie(phone, f, out, v, 0));
            EXPECT_TRUE(rec.messages.isEmpty()) << rec.messages.join("|").toStdString();   // the output check passed
            const PictureTrack made = pictureTrack(out);
            ASSERT_GT(made.times.size(), 1);
            EXPECT_EQ(made.rotation, 0);   // upright as stored: no turn left for a player to make
            if (compressor.finestClock != 0) {
                EXPECT_EQ(made.width, 120);
                EXPECT_EQ(made.height, 160);
                EXPECT_EQ(made.times.size(), movie.times.size());
                double worst = 0;
                for (qsizetype i = 0; i < std::min(made.times.size(), movie.times.size()); ++i)
                    worst = std::max(worst, std::abs(made.times[i] - movie.times[i]));
                EXPECT_LE(worst, made.tick + 1e-9);
            } else {
                // One step between pictures throughout, over the movie's length (ffmpeg rounds its
                // end to the next picture's, and may give it one more).
                const double step = made.times[1] - made.times[0];
                for (qsizetype i = 2; i < made.times.size(); ++i) ASSERT_NEAR(made.times[i] - made.times[i - 1], step, made.tick + 1e-9) << i;
                EXPECT_NEAR(made.times.last() + step, movie.times.last() + 1 / 27.0, 2 * step);
            }
            EXPECT_NEAR(media::streams(out).picture.seconds, facts.picture.seconds, 0.1);
            if (formats[f].subtitles) EXPECT_EQ(subtitleTracks(out), movieCues);
            else EXPECT_TRUE(subtitleTracks(out).isEmpty());
            QFile::remove(out);
        }
}

// Every format and picture compressor on movies whose pixels are not square or that are turned (a
// right angle or not): the new movie shows the shape players show of the movie, turned to the nearest
// right angle by the export itself (no matrix left), its pixels' shape stored with it; a format of one
// frame size (DV, H.263) holds that shape inside its frame, between black bars.
class QTimeShapes : public QTimeJobs, public ::testing::WithParamInterface<int> {};

TEST_P(QTimeShapes, ExportsKeepTheShapePlayersShow)
{
    const auto& formats = tools::exportFormats();
    {
        const ShapedMovie& m = shapedMovies().at(GetParam());
        const QString film = path(QStringLiteral("%1.mov").arg(QString::fromLatin1(m.name)));
        ASSERT_TRUE(QFile::exists(film) || makeShapedMovie(film, m));
        for (int f = 0; f < formats.size(); ++f)
            for (int v = 0; v < formats[f].video.size(); ++v) {
                const tools::ExportCompressor& compressor = formats[f].video[v];
                SCOPED_TRACE(std::string(m.name) + ": " + formats[f].name.toStdString() + " " + compressor.name.toStdString());
                const QString out = path(QStringLiteral("shape %1 %2.%3").arg(f).arg(v).arg(formats[f].extension));
                QFile::remove(out);
                rec.messages.clear();
                ASSERT_TRUE(exportMovie(film, f, out, v, 0));
                EXPECT_TRUE(rec.messages.isEmpty()) << rec.messages.join("|").toStdString();
                const ShownLook made = shownLook(out);
                ASSERT_TRUE(made.read);
                EXPECT_EQ(made.rotation, 0);
                const QImage frame = storedPicture(out, path(QStringLiteral("frame.png")), 0.5);
                ASSERT_FALSE(frame.isNull());
                if (compressor.frame.isEmpty()) {
                    EXPECT_TRUE(sameShape(made.shown(), m.shown)) << made.shown().width() << "x" << made.shown().height();
                    EXPECT_EQ(corners(frame), m.quarter() ? "white red blue green" : "red green white blue");
                    continue;
                }
                // The frame's own size and pixel shape, the picture inside it at the movie's shape.
                EXPECT_EQ(made.stored, compressor.frame);
                EXPECT_EQ(QSize(made.sarNum, made.sarDen), QSize(compressor.frameShape.num, compressor.frameShape.den));
                const QRect inside = pictureInside(frame);
                const QSize insideShown(int(std::lround(inside.width() * double(made.sarNum) / made.sarDen)), inside.height());
                // (DV NTSC's colours, a quarter of the width, spread a few pixels into the bars.)
                EXPECT_TRUE(sameShape(insideShown, m.shown, 6)) << inside.width() << "x" << inside.height();
                EXPECT_TRUE(inside.width() >= frame.width() - 4 || inside.height() >= frame.height() - 4);   // bars on one side only
                EXPECT_EQ(corners(frame.copy(inside)), m.quarter() ? "white red blue green" : "red green white blue");
            }
    }
}

// One case a movie, so that the cases run side by side.
INSTANTIATE_TEST_SUITE_P(Movies, QTimeShapes, ::testing::Range(0, int(shapedMovies().size())), [](const ::testing::TestParamInfo<int>& info) {
    std::string name;
    for (const char c : std::string(shapedMovies().at(info.param).name))
        if (std::isalnum(static_cast<unsigned char>(c))) name += c;
    return name;
});

TEST_F(QTimeJobs, ProposesTheMoviesNameRefusesTheMovieItselfAndTakesAPlainName)
{
    const QString source = path(QStringLiteral("Trip two.mp4"));
    ASSERT_TRUE(makeMovie(source, 2));
    const QByteArray before = readAll(source).toUtf8();
    tools::handOff4(tools::Movie{0, source, {}, {}});
    QTimeExportDialog* d = QTimeExportDialog::existing();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->OutField1->text(), path(QStringLiteral("Trip two.mov")));
    d->FormatMenu->setCurrentIndex(1);   // MP4: the proposal is the movie itself
    EXPECT_EQ(d->OutField1->text(), source);
    d->ExportButton1->click();
    EXPECT_EQ(rec.messages, QStringList{"The destination cannot be the selected movie."});
    EXPECT_FALSE(QTimeExportProgress::existing());
    EXPECT_EQ(readAll(source).toUtf8(), before);

    // A folder that takes no file (for the super-user, /sys): said before anything runs.
    QString locked = path(QStringLiteral("locked"));
    QDir().mkpath(locked);
    if (::geteuid() == 0) locked = QStringLiteral("/sys");
    else QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner);
    rec.messages.clear();
    d->OutField1->setText(locked + QStringLiteral("/Trip.mov"));
    d->ExportButton1->click();
    EXPECT_EQ(rec.messages, QStringList{QStringLiteral("The folder \"%1\" cannot be written: Permission denied.").arg(locked)});
    EXPECT_FALSE(QTimeExportProgress::existing());

    d->OutField1->setText(QStringLiteral("Trip three.mp4"));   // a name: beside the movie
    d->ExportButton1->click();
    QPointer<QWidget> p = QTimeExportProgress::existing();
    ASSERT_TRUE(p);
    ASSERT_TRUE(waitFor([&] { return gone(p); }, 60000));
    EXPECT_NEAR(probedSeconds(path(QStringLiteral("Trip three.mp4"))), 2.0, 0.15);
}

TEST_F(QTimeJobs, CancelAndFailureLeaveNoFile)
{
    // Cancel while ffmpeg writes.
    const QString longer = path(QStringLiteral("Long.mov"));
    ASSERT_TRUE(makeMovie(longer, 60, QStringLiteral("640x360"), {"-c:v", "mpeg4"}));
    tools::handOff4(tools::Movie{0, longer, {}, {}});
    QTimeExportDialog::existing()->ExportButton1->click();   // MOV, H.264: "Long.mov" is the movie
    EXPECT_EQ(rec.messages.size(), 1);
    QTimeExportDialog::existing()->FormatMenu->setCurrentIndex(2);
    QTimeExportDialog::existing()->ExportButton1->click();
    QPointer<QTimeExportProgress> p = QTimeExportProgress::existing();
    ASSERT_TRUE(p);
    ASSERT_TRUE(waitFor([&] { return p->Value() > 0; }, 60000));
    const qint64 pid = p->job()->pid();
    p->cancel();
    EXPECT_TRUE(waitFor([&] { return gone(p) && ::kill(pid_t(pid), 0) != 0; }, 10000));
    EXPECT_TRUE(waitFor([&] { return QDir(folder_).entryList({".vistrelle*"}, QDir::Files | QDir::Hidden).isEmpty(); }));
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("Long.m4v"))));
    EXPECT_EQ(rec.messages.size(), 1);

    // H.264 refuses odd sizes: ffmpeg fails, its message is shown, nothing is left.
    const QString odd = path(QStringLiteral("Odd.mov"));
    ASSERT_TRUE(makeMovie(odd, 2, QStringLiteral("161x121"), {"-c:v", "png"}));
    ASSERT_TRUE(exportMovie(odd, 1));
    ASSERT_EQ(rec.messages.size(), 2);
    EXPECT_TRUE(rec.messages.last().startsWith(QStringLiteral("ffmpeg has failed (exit status "))) << rec.messages.last().toStdString();
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("Odd.mp4"))));
}

// An export onto a drive that fills up: the message gives ffmpeg's reason, never the status line,
// the totals and the encoders' figures it prints after it; nothing is left on the drive. (Needs a
// small drive of its own: the super-user mounts one.)
TEST_F(QTimeJobs, AFullDriveIsTheReasonNotFfmpegsFigures)
{
    const QString source = path(QStringLiteral("Noisy.mov"));
    ASSERT_TRUE(makeMovie(source, 6, QStringLiteral("320x240"), {"-vf", "noise=alls=30:allf=t", "-c:v", "mpeg4", "-q:v", "3"}));
    const QString drive = path(QStringLiteral("small drive"));
    ASSERT_TRUE(QDir().mkpath(drive));
    if (::geteuid() != 0 || ::mount("none", QFile::encodeName(drive).constData(), "tmpfs", 0, "size=256k") != 0)
        GTEST_SKIP() << "no small drive to fill here";
    const auto unmount = qScopeGuard([&] { ::umount2(QFile::encodeName(drive).constData(), MNT_DETACH); });
    ASSERT_TRUE(exportMovie(source, 0, drive + QStringLiteral("/Noisy.mov")));
    ASSERT_EQ(rec.messages.size(), 1);
    const QString said = rec.messages.first();
    EXPECT_TRUE(said.startsWith(QStringLiteral("\"%1/Noisy.mov\" could not be written whole: No space left on device. The drive mounted at \"%1\" is full.\n\nffmpeg has failed (exit status 1).").arg(drive))) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("No space left on device"))) << said.toStdString();
    for (const char* never : {"frame=", "bitrate=", "video:", "kb/s:", "Qavg:", "Avg QP"})
        EXPECT_FALSE(said.contains(QLatin1String(never))) << never << ": " << said.toStdString();
    EXPECT_TRUE(QDir(drive).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}

TEST_F(QTimeJobs, AFileOurMediaLayerCannotReadIsNoMovie)
{
    const QString fake = path(QStringLiteral("Fake.mov"));
    ASSERT_TRUE(writeFile(fake, "not a movie at all"));
    tools::handOff4(tools::Movie{0, fake, {}, {}});
    EXPECT_EQ(rec.messages, QStringList{"No movie has been selected"});
    EXPECT_FALSE(QTimeExportDialog::existing());
}

TEST(ClipNames, DropFourCharactersOfTheFileNameOnly)
{
    const struct { const char* destination; int number; const char* clip; } cases[] = {
        {"/m/Trip.mov", 1, "/m/Trip_1.mov"},
        {"/m/Trip.mov", 12, "/m/Trip_12.mov"},
        {"/m/Clips", 2, "/m/C_2.mov"},
        {"/m/a.b/ab", 3, "/m/a.b/_3.mov"},
    };
    for (const auto& c : cases) EXPECT_EQ(tools::clipPath(QString::fromUtf8(c.destination), c.number), QString::fromUtf8(c.clip));
}

// Starts a split of the test movie through a stand-in Window4k; returns the progress window.
ProgressBar4K* startSplit(const QString& film, const QString& destination, int count, int seconds, QList<int>* bar)
{
    StandIn4k* tool = StandIn4k::instance();
    tool->set("InputField1", film);
    tool->set("CountField1", QString::number(count));
    tool->set("DurationField1", QString::number(seconds));
    tool->set("OutField1", destination);
    ProgressBar4K* p = ProgressBar4K::instance();
    EXPECT_EQ(p->Maximum(), 999);
    QObject::connect(p->ProgressBar1, &QProgressBar::valueChanged, p, [bar](int v) { bar->append(v); });
    p->GoButton1->click();
    return p;
}

TEST_F(QTimeJobs, SplitCutsClipsOfTheLengthAndReplacesAnOldClipOnlyWithAWholeOne)
{
    ASSERT_TRUE(writeFile(path(QStringLiteral("Trip_2.mov")), "left from an earlier split"));
    QList<int> bar;
    QPointer<QWidget> p = startSplit(movie(), path(QStringLiteral("Trip.mov")), 3, 10, &bar);
    ASSERT_TRUE(waitFor([&] { return gone(p); }, 60000));
    EXPECT_EQ(StandIn4k::instance()->get("DoneField1"), QStringLiteral("1"));
    EXPECT_EQ(bar, (QList<int>{33, 66, 100}));
    EXPECT_TRUE(rec.messages.isEmpty());
    const double expected[] = {10, 10, 5};
    for (int i = 1; i <= 3; ++i) EXPECT_NEAR(probedSeconds(path(QStringLiteral("Trip_%1.mov").arg(i))), expected[i - 1], 0.1) << i;
    EXPECT_NEAR(probedSeconds(movie()), 25, 0.1);
    // A clip is an ordinary new file of the user's: readable by others as the umask allows, not private.
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("Trip_1.mov"))).permissions() & QFileDevice::ReadOther);
    for (int i = 1; i <= 3; ++i) QFile::remove(path(QStringLiteral("Trip_%1.mov").arg(i)));
}

TEST_F(QTimeJobs, SplitStopsBeforeWritingOverTheMovie)
{
    const QString film = path(QStringLiteral("Cut_2.mov"));
    ASSERT_TRUE(QFile::copy(movie(), film));
    QList<int> bar;
    QPointer<QWidget> p = startSplit(film, path(QStringLiteral("Cut.mov")), 3, 10, &bar);
    ASSERT_TRUE(waitFor([&] { return gone(p); }));
    EXPECT_EQ(rec.messages, QStringList{"The destination cannot be the selected movie."});
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("Cut_1.mov"))));
    EXPECT_NEAR(probedSeconds(film), 25, 0.1);
    EXPECT_TRUE(StandIn4k::instance()->get("DoneField1").isEmpty());
}

// Cancels the split from the window's thread once its first clip is written whole, the cutting thread
// waiting meanwhile: the cancel lands in the cut, never in the check, however loaded the machine.
struct CancelAfterFirstClip {
    CancelAfterFirstClip()
    {
        tools::setSplitHook([](tools::SplitStep step, const QString& clip) {
            if (step != tools::SplitStep::ClipWritten || clip != QLatin1String("1")) return;
            QMetaObject::invokeMethod(qApp, [] {
                if (ProgressBar4K* w = ProgressBar4K::existing()) w->cancel();
            }, Qt::BlockingQueuedConnection);
        });
    }
    ~CancelAfterFirstClip() { tools::setSplitHook({}); }
};

TEST_F(QTimeJobs, SplitCancelKeepsFinishedClipsAndRemovesTheOneBeingCut)
{
    const CancelAfterFirstClip cancelling;
    QList<int> bar;
    ProgressBar4K* w = startSplit(movie(), path(QStringLiteral("Part.mov")), 5, 5, &bar);
    QPointer<QWidget> p = w;
    ASSERT_TRUE(waitFor([&] { return gone(p); }, 60000));
    ProgressBar4K::waitForWorkers();   // the cancel left the thread to end by itself
    QCoreApplication::sendPostedEvents();   // what the stopped thread had to say is said by now
    EXPECT_TRUE(StandIn4k::instance()->get("DoneField1").isEmpty());
    EXPECT_NEAR(probedSeconds(path(QStringLiteral("Part_1.mov"))), 5, 0.1);
    for (int i = 2; i <= 5; ++i) {   // the worker may have gone on a little: whole clips or none
        const QString clip = path(QStringLiteral("Part_%1.mov").arg(i));
        if (QFile::exists(clip)) EXPECT_NEAR(probedSeconds(clip), 5, 0.1) << i;
    }
    EXPECT_TRUE(rec.messages.isEmpty()) << rec.messages.join('|').toStdString();
}

} // namespace

// A cancel never waits for the cutting thread, not even while the libraries open the movie (they
// read a long movie's index without looking at the stop): here the movie is a pipe that nobody
// writes yet, so the thread is stuck opening it until the test lets it go.
TEST_F(QTimeJobs, SplitCancelReturnsWhileTheMovieIsStillOpening)
{
    const QString pipe = path(QStringLiteral("Pipe.mov"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    std::atomic_bool released{false};
    auto release = [&] {
        if (released.exchange(true)) return;
        const int fd = ::open(QFile::encodeName(pipe).constData(), O_WRONLY);   // the reader's open returns
        if (fd >= 0) ::close(fd);                                               // and it reads the end at once
    };
    // Should the cancel wait after all, the thread is let go after a while so that the test ends.
    std::thread safety([&] {
        for (int i = 0; i < 300 && !released; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        release();
    });
    QList<int> bar;
    ProgressBar4K* w = startSplit(pipe, path(QStringLiteral("Piped.mov")), 2, 5, &bar);
    QPointer<QWidget> p = w;
    // The thread is in the libraries' open once one of this process's threads waits there for a writer.
    const auto opening = [] {
        for (const QString& task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile f(QStringLiteral("/proc/self/task/%1/wchan").arg(task));
            if (f.open(QIODevice::ReadOnly) && f.readAll().startsWith("wait_for_partner")) return true;
        }
        return false;
    };
    EXPECT_TRUE(waitFor(opening, 20000));
    w->cancel();
    EXPECT_FALSE(released) << "the cancel waited for the cutting thread";
    EXPECT_TRUE(waitFor([&] { return gone(p); }));
    release();
    safety.join();
    ProgressBar4K::waitForWorkers();
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("Piped_1.mov"))));
    EXPECT_TRUE(StandIn4k::instance()->get("DoneField1").isEmpty());
    EXPECT_TRUE(rec.messages.isEmpty()) << rec.messages.join('|').toStdString();
    QFile::remove(pipe);
}

// A split that fails changes no file of the folder, not even the files the user agreed to have
// replaced: its clips were written and checked in a staging folder beside their places, and that
// folder goes. Failing: the check of the clips, and a clip that cannot be cut (the movie is gone).
TEST_F(QTimeJobs, AFailedSplitChangesNoFileOfTheFolder)
{
    const QString folder = path(QStringLiteral("failing"));
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(writeFile(folder + QStringLiteral("/Trip_2.mov"), "mine"));
    ASSERT_TRUE(writeFile(folder + QStringLiteral("/keep.txt"), "mine"));
    const auto before = folderPrint(folder);
    const struct Case {
        const char* what;
        QString movie;
        bool checkFails;
        QString problem;
    } cases[] = {
        {"the check", movie(), true, QStringLiteral("The split has failed. The clips do not add up.")},
        {"a clip", path(QStringLiteral("Gone.mov")), false,
         QStringLiteral("The split has failed. Clip 1 could not be cut: the movie \"Gone.mov\" cannot be read.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tools::SplitPlan plan = threeClips(c.movie, 10, folder + QStringLiteral("/Trip.mov"), {folder + QStringLiteral("/Trip_2.mov")});
        ASSERT_TRUE(plan.staging->valid());
        QStringList checked;
        if (c.checkFails)
            plan.check = [&checked](const QStringList& written, const std::atomic_bool*) {
                for (const QString& w : written)
                    if (QFileInfo(w).isFile()) checked << w;
                return QStringLiteral("The clips do not add up.");
            };
        auto* thread = new tools::SplitThread(plan, nullptr);
        plan.staging.reset();   // the thread's is the only one left
        QString ended = QStringLiteral("(not ended)");
        QObject::connect(thread, &tools::SplitThread::splitEnded, thread, [&](const QString& problem) { ended = problem; });
        thread->start();
        ASSERT_TRUE(waitFor([&] { return thread->isFinished() && ended != QLatin1String("(not ended)"); }, 60000));
        delete thread;
        EXPECT_EQ(ended, c.problem + QStringLiteral(" The folder \"%1\" is as it was.").arg(folder));
        if (c.checkFails) {
            // The check read the three clips whole, in the staging folder.
            ASSERT_EQ(checked.size(), 3);
            for (const QString& w : checked) EXPECT_TRUE(QFileInfo(w).absolutePath().contains(QLatin1String("/.vistrelle_split_"))) << w.toStdString();
        }
        EXPECT_TRUE(folderPrint(folder) == before) << printDiff(before, folderPrint(folder)).toStdString();
    }
}

// A cancel puts the clips written whole in their places and takes only the files the user agreed
// to have replaced at those clips' names: an agreed file at the name of a clip not cut yet stays,
// as does the rest of the folder.
TEST_F(QTimeJobs, SplitCancelPutsTheWholeClipsInPlaceAndTakesOnlyTheirAgreedFiles)
{
    const QString folder = path(QStringLiteral("cancelled"));
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(writeFile(folder + QStringLiteral("/Part_1.mov"), "mine 1"));
    ASSERT_TRUE(writeFile(folder + QStringLiteral("/Part_5.mov"), "mine 5"));
    ASSERT_TRUE(writeFile(folder + QStringLiteral("/keep.txt"), "mine"));
    const auto before = folderPrint(folder);
    StandIn4k::instance()->agree({folder + QStringLiteral("/Part_1.mov"), folder + QStringLiteral("/Part_5.mov")});
    const CancelAfterFirstClip cancelling;
    QList<int> bar;
    ProgressBar4K* w = startSplit(movie(), folder + QStringLiteral("/Part.mov"), 5, 5, &bar);
    QPointer<QWidget> p = w;
    ASSERT_TRUE(waitFor([&] { return gone(p); }, 60000));
    ProgressBar4K::waitForWorkers();
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(StandIn4k::instance()->get("DoneField1").isEmpty());
    EXPECT_TRUE(rec.messages.isEmpty()) << rec.messages.join('|').toStdString();
    auto after = folderPrint(folder);
    // Clips 1 to `whole` are in place, each whole; none past them.
    int whole = 0;
    for (int n = 1; n <= 5; ++n) {
        const QString name = QStringLiteral("Part_%1.mov").arg(n);
        if (!after.contains(name) || after.value(name) == before.value(name)) break;
        EXPECT_NEAR(probedSeconds(folder + QLatin1Char('/') + name), 5, 0.1) << n;
        after.remove(name);
        whole = n;
    }
    EXPECT_GE(whole, 1);
    auto rest = before;
    for (int n = 1; n <= whole; ++n) rest.remove(QStringLiteral("Part_%1.mov").arg(n));
    EXPECT_TRUE(after == rest) << printDiff(rest, after).toStdString();
    if (whole < 5) EXPECT_EQ(readAll(folder + QStringLiteral("/Part_5.mov")), QStringLiteral("mine 5"));
}

// A cancel whose whole clips cannot take their places (the file at a clip's name is no longer the one
// the user agreed to lose) changes nothing, and the user hears of it though the window is gone.
TEST_F(QTimeJobs, ACancelWhoseClipsCannotTakeTheirPlacesSaysSo)
{
    const QString folder = path(QStringLiteral("changed"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString mine = folder + QStringLiteral("/Part_1.mov");
    ASSERT_TRUE(writeFile(mine, "agreed"));
    StandIn4k::instance()->agree({mine});
    // Another file at the name now (made while the first still exists: never the same inode).
    ASSERT_TRUE(writeFile(mine + QStringLiteral(".new"), "written since"));
    ASSERT_EQ(::rename(QFile::encodeName(mine + QStringLiteral(".new")).constData(), QFile::encodeName(mine).constData()), 0);
    const auto before = folderPrint(folder);
    const CancelAfterFirstClip cancelling;
    QList<int> bar;
    ProgressBar4K* w = startSplit(movie(), folder + QStringLiteral("/Part.mov"), 5, 5, &bar);
    QPointer<QWidget> p = w;
    ASSERT_TRUE(waitFor([&] { return gone(p); }, 60000));
    ProgressBar4K::waitForWorkers();
    ASSERT_TRUE(waitFor([&] { return !rec.messages.isEmpty(); }, 10000));
    EXPECT_TRUE(rec.messages.first().contains(QStringLiteral("Part_1.mov"))) << rec.messages.first().toStdString();
    EXPECT_TRUE(folderPrint(folder) == before) << printDiff(before, folderPrint(folder)).toStdString();
    EXPECT_TRUE(StandIn4k::instance()->get("DoneField1").isEmpty());
}

// The helper: cuts VISTRELLE_TEST_MOVIE into clips of 1 s named after VISTRELLE_TEST_DESTINATION
// through ProgressBar4K (the files at the clips' names agreed to), prints "written" once the first
// clip is whole, then quits as Quit does (VISTRELLE_TEST_QUIT=1) or waits for a signal; a SIGTERM
// quits it the program's way. Prints "ended" when its event loop has ended.
TEST(QTimeHelper, DISABLED_CutsUntilStopped)
{
    const QString film = qEnvironmentVariable("VISTRELLE_TEST_MOVIE");
    const QString destination = qEnvironmentVariable("VISTRELLE_TEST_DESTINATION");
    if (film.isEmpty() || destination.isEmpty()) GTEST_SKIP();
    jobs::quitOnSignals();
    ProgressBar4K::link = jobs::linkTo<StandIn4k, tools::ClipClient>();
    Recorder rec;
    QList<int> bar;
    ProgressBar4K* p = startSplit(film, destination, qEnvironmentVariableIntValue("VISTRELLE_TEST_COUNT"), 1, &bar);
    ASSERT_TRUE(p->Thread1);
    const bool quit = qEnvironmentVariable("VISTRELLE_TEST_QUIT") == QLatin1String("1");
    QObject::connect(p->Thread1, &tools::SplitThread::clipWritten, p, [quit](int n) {
        if (n != 1) return;
        std::printf("\nwritten\n");
        std::fflush(stdout);
        if (quit) QCoreApplication::quit();
    });
    QCoreApplication::exec();
    std::printf("\nended\n");
    std::fflush(stdout);
}

// The helper: prints how many CPUs the program counts for its pools of threads.
TEST(QTimeHelper, DISABLED_PrintsItsCores)
{
    std::printf("\ncores %u\n", media::usableCores());
    std::fflush(stdout);
}

// The cutter sizes its pool of proofs by the CPUs the process may run on, not the machine's: run
// under taskset on one CPU and on two, the program counts those.
TEST(QTimeProofThreads, CountTheCpusTheProcessMayRunOn)
{
    const QString taskset = QStandardPaths::findExecutable(QStringLiteral("taskset"));
    if (taskset.isEmpty()) GTEST_SKIP() << "no taskset";
    cpu_set_t own;
    CPU_ZERO(&own);
    ASSERT_EQ(sched_getaffinity(0, sizeof own, &own), 0);
    QStringList cpus;
    for (int c = 0; c < CPU_SETSIZE && cpus.size() < 2; ++c)
        if (CPU_ISSET(c, &own)) cpus << QString::number(c);
    for (int n = 1; n <= int(cpus.size()); ++n) {
        QProcess helper;
        helper.start(taskset, {"-c", cpus.mid(0, n).join(QLatin1Char(',')), QCoreApplication::applicationFilePath(), "--gtest_also_run_disabled_tests",
                               "--gtest_filter=QTimeHelper.DISABLED_PrintsItsCores"});
        ASSERT_TRUE(helper.waitForFinished(60000));
        const QByteArray out = helper.readAllStandardOutput();
        EXPECT_TRUE(out.contains(QStringLiteral("\ncores %1\n").arg(n).toUtf8())) << out.constData();
    }
}

// Quit, SIGTERM and SIGKILL in the middle of a cut: Quit and SIGTERM stop it as a cancel does
// (the whole clips in their places, the agreed file at a clip's name replaced only by a whole clip)
// and leave no temporary and no staging folder; after a kill -9, a start's clean-up leaves the
// folder as it was before the split, or as a cancel leaves it.
TEST(QTimeLifetime, QuitAndSignalsLeaveNoTemporaryAndTheFolderWhole)
{
    QTemporaryDir films;
    const QString film = films.filePath(QStringLiteral("long.mov"));
    // Long enough that the end comes in the middle of the cut, even on a quick machine.
    ASSERT_TRUE(makeMovie(film, 1200, QStringLiteral("32x32"), {"-r", "2", "-g", "4", "-c:v", "mpeg4", "-an"}));
    const int count = 1200;
    enum class End { Quit, Term, Kill };
    for (const End end : {End::Quit, End::Term, End::Kill}) {
        SCOPED_TRACE(end == End::Quit ? "Quit" : end == End::Term ? "SIGTERM" : "SIGKILL");
        QTemporaryDir tmp, temp, cache;
        const QString folder = tmp.filePath(QStringLiteral("it's a $(touch canary) folder"));
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(writeFile(folder + QStringLiteral("/Cut_2.mov"), "mine"));
        ASSERT_TRUE(writeFile(folder + QStringLiteral("/keep.txt"), "mine"));
        const auto before = folderPrint(folder);

        QProcess helper;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TMPDIR"), temp.path());
        env.insert(QStringLiteral("XDG_CACHE_HOME"), cache.path());
        env.insert(QStringLiteral("VISTRELLE_TEST_MOVIE"), film);
        env.insert(QStringLiteral("VISTRELLE_TEST_DESTINATION"), folder + QStringLiteral("/Cut.mov"));
        env.insert(QStringLiteral("VISTRELLE_TEST_COUNT"), QString::number(count));
        env.insert(QStringLiteral("VISTRELLE_TEST_QUIT"), end == End::Quit ? QStringLiteral("1") : QStringLiteral("0"));
        helper.setProcessEnvironment(env);
        helper.start(QCoreApplication::applicationFilePath(),
                     {"--gtest_also_run_disabled_tests", "--gtest_filter=QTimeHelper.DISABLED_CutsUntilStopped"});
        QByteArray out;
        while (!out.contains("\nwritten\n") && helper.waitForReadyRead(60000)) out += helper.readAllStandardOutput();
        ASSERT_TRUE(out.contains("\nwritten\n")) << out.constData();
        if (end == End::Term) ::kill(pid_t(helper.processId()), SIGTERM);
        if (end == End::Kill) ::kill(pid_t(helper.processId()), SIGKILL);
        ASSERT_TRUE(helper.waitForFinished(60000));
        out += helper.readAllStandardOutput();
        const QString notes = cache.filePath(QStringLiteral("vistrelle-splits"));
        if (end == End::Kill) {
            EXPECT_EQ(helper.exitStatus(), QProcess::CrashExit);
            jobs::removeLeftovers(temp.path(), notes);
        } else {
            EXPECT_EQ(helper.exitStatus(), QProcess::NormalExit);
            EXPECT_TRUE(out.contains("\nended\n")) << out.constData();
        }
        // Clips 1 to `whole` in their places, each whole; the rest as before.
        auto after = folderPrint(folder);
        int whole = 0;
        for (int n = 1; n <= count; ++n) {
            const QString name = QStringLiteral("Cut_%1.mov").arg(n);
            if (!after.contains(name) || after.value(name) == before.value(name)) break;
            after.remove(name);
            whole = n;
        }
        if (whole > 0) {
            EXPECT_NEAR(probedSeconds(folder + QStringLiteral("/Cut_1.mov")), 1, 0.1);
            // (the last clip runs to the movie's end, which may lie past its count of seconds)
            if (whole < count) EXPECT_NEAR(probedSeconds(folder + QStringLiteral("/Cut_%1.mov").arg(whole)), 1, 0.1);
        }
        if (end != End::Kill) EXPECT_GE(whole, 1);   // the first clip was whole before the end came
        auto rest = before;
        for (int n = 1; n <= whole; ++n) rest.remove(QStringLiteral("Cut_%1.mov").arg(n));
        EXPECT_TRUE(after == rest) << printDiff(rest, after).toStdString();
        EXPECT_TRUE(QDir(folder).entryList({".vistrelle*"}, QDir::AllEntries | QDir::Hidden | QDir::System).isEmpty());
        EXPECT_TRUE(QDir(notes).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
        EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/canary")));
    }
}

// A 29.97 fps 3GP of 40 s (1,199 pictures, the last running 6.6 ms past 40 s) with 8 kHz sound, split
// through the window: clips of 5 s make 8, not 9 (the window counts them as the cutter does), and every
// picture and every sound sample is in one clip only. A clip length that would give more clips than a
// whole number of seconds gives is refused before anything is made.
TEST_F(QTimeJobs, TheWindowCountsTheClipsTheCutterWrites)
{
    const QString film = path(QStringLiteral("Phone.3gp"));
    ASSERT_TRUE(ffmpeg({"-y", "-f", "lavfi", "-i", "testsrc2=duration=40:size=128x96:rate=30000/1001", "-f", "lavfi", "-i",
                        "sine=frequency=440:duration=40:sample_rate=8000", "-c:v", "h263", "-c:a", "aac", "-ac", "1", film}));
    ProgressBar4K::link = jobs::linkTo<Window4k, tools::ClipClient>();
    const auto restore = qScopeGuard([] { ProgressBar4K::link = jobs::linkTo<StandIn4k, tools::ClipClient>(); });
    tools::handOff10(tools::Movie{0, film, {}, {}});
    QPointer<Window4k> w = Window4k::existing();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->Duration1->text(), QStringLiteral("40.007"));
    EXPECT_EQ(w->oFileText1->text(), QStringLiteral("This movie has about 40 seconds in duration (00:00:40)"));
    const QString dest = path(QStringLiteral("Phone.mov"));
    w->OutField1->setText(dest);
    // Typed, the field takes five digits and nothing else: "0.00000001" gives "00000", no length at all.
    w->DurationField1->clear();
    QTest::keyClicks(w->DurationField1, QStringLiteral("0.00000001"));
    EXPECT_EQ(w->DurationField1->text(), QStringLiteral("00000"));
    rec.messages.clear();
    w->CreateButton1->click();
    EXPECT_EQ(rec.messages, QStringList{"The duration you have entered is invalid."});
    // A length set otherwise is counted all the same, and refused.
    for (const char* tiny : {"0.00000001", "0.02"}) {
        SCOPED_TRACE(tiny);
        w->DurationField1->setText(QString::fromLatin1(tiny));
        rec.messages.clear();
        w->CreateButton1->click();
        EXPECT_EQ(rec.messages, QStringList{"The duration you have entered is invalid."});
        EXPECT_TRUE(rec.confirms.isEmpty());
        EXPECT_FALSE(ProgressBar4K::existing());
    }
    splitAndJudge(w, film, QStringLiteral("Phone"), 5, 8);
    delete w;
}

// A screen recording that pauses (no picture from 4 s to 9 s), split through the window into clips of
// 2 s: the window counts 6, and the split writes them all, the clips within the pause showing the
// picture held there, each its own stretch, with its sound.
TEST_F(QTimeJobs, TheWindowSplitsAMovieThatPauses)
{
    const QString film = path(QStringLiteral("Paused.mov"));
    ASSERT_TRUE(ffmpeg({"-y", "-f", "lavfi", "-i", "testsrc2=duration=12:size=64x48:rate=25", "-f", "lavfi", "-i",
                        "sine=frequency=440:duration=12", "-vf", "select='not(between(t,3.999,8.999))'", "-fps_mode", "vfr", "-c:v",
                        "libx264", "-pix_fmt", "yuv420p", "-g", "50", "-c:a", "aac", film}));
    ProgressBar4K::link = jobs::linkTo<Window4k, tools::ClipClient>();
    const auto restore = qScopeGuard([] { ProgressBar4K::link = jobs::linkTo<StandIn4k, tools::ClipClient>(); });
    tools::handOff10(tools::Movie{0, film, {}, {}});
    QPointer<Window4k> w = Window4k::existing();
    ASSERT_TRUE(w);
    splitAndJudge(w, film, QStringLiteral("Pause"), 2, 6);
    delete w;
}
