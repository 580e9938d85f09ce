// The AVIs that xAVI and xXvid write, from DVD, HDV and turned camera movies in every container,
// through every codec and both kinds of sound, with the size adjustments as the window opens, off,
// and cropped: each shows the movie's picture, whole (or as cropped), at the shape players show the
// movie (or the cropped part of it), and so does xXvid's preview in mplayer.
#include "import/MediaProbe.h"
#include "media/ExportShape.h"
#include "media/Media.h"
#include "support/ExportShapes.h"
#include "support/TestSupport.h"
#include "tools/encode/EncodeProgress.h"
#include "tools/encode/Window4e.h"
#include "tools/launch/HandOffs.h"
#include "tools/twopass/TwoPass.h"
#include "tools/twopass/TwoPassProgress.h"
#include "tools/twopass/Window4i.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>

#include <cmath>

using namespace testsupport;

namespace {

const auto* g_env = ::testing::AddGlobalTestEnvironment(new StartedProgram);

QString folder()
{
    const QString d = StartedProgram::home()->path(QStringLiteral("shape 'q' $(touch canary) dir"));
    QDir().mkpath(d);
    return d;
}

// A still picture full of detail (the test source's first frame), two seconds of it with sound.
bool ffmpeg(const QStringList& args)
{
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(QStringLiteral("ffmpeg"), QStringList{"-loglevel", "error", "-y"} + args);
    return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

QStringList still(const char* size)
{
    return {"-f", "lavfi", "-i", QStringLiteral("testsrc=size=%1:rate=25:duration=1,trim=end_frame=1,loop=loop=49:size=1,setpts=N/25/TB").arg(QLatin1String(size)),
            "-f", "lavfi", "-i", "sine=duration=2:sample_rate=48000"};
}

struct Source {
    const char* name;
    QSize shown;                         // as players show it
    std::function<bool(const QString&)> make;
};

const QList<Source>& sources()
{
    static const QList<Source> s{
        {"dvd 16x9.mpg", {1024, 576}, [](const QString& p) {
             return ffmpeg(still("720x576") + QStringList{"-c:v", "mpeg2video", "-b:v", "1500k", "-aspect", "16:9", "-c:a", "mp2", "-f", "vob", p});
         }},
        {"dvd 4x3.mpg", {768, 576}, [](const QString& p) {
             return ffmpeg(still("720x576") + QStringList{"-c:v", "mpeg2video", "-b:v", "1500k", "-aspect", "4:3", "-c:a", "mp2", "-f", "vob", p});
         }},
        {"dvd.vob", {1024, 576}, [](const QString& p) {
             return ffmpeg(still("720x576") + QStringList{"-c:v", "mpeg2video", "-b:v", "1500k", "-aspect", "16:9", "-c:a", "ac3", "-f", "vob", p});
         }},
        {"dvd.ts", {1024, 576}, [](const QString& p) {
             return ffmpeg(still("720x576") + QStringList{"-c:v", "mpeg2video", "-b:v", "1500k", "-aspect", "16:9", "-c:a", "mp2", "-f", "mpegts", p});
         }},
        {"dvd.mkv", {1024, 576}, [](const QString& p) {
             return ffmpeg(still("720x576") + QStringList{"-c:v", "mpeg2video", "-b:v", "1500k", "-aspect", "16:9", "-c:a", "libmp3lame", p});
         }},
        {"dvd.avi", {1024, 576}, [](const QString& p) {
             return ffmpeg(still("720x576") + QStringList{"-c:v", "mpeg4", "-b:v", "1500k", "-aspect", "16:9", "-c:a", "libmp3lame", p});
         }},
        {"dvd ntsc.vob", {853, 480}, [](const QString& p) {
             return ffmpeg(still("720x480") + QStringList{"-c:v", "mpeg2video", "-b:v", "1500k", "-aspect", "16:9", "-r", "30000/1001", "-c:a", "ac3", "-f", "vob", p});
         }},
        // MPEG-1 holds the pixels' shape in a table of its own (12:11 is stored as 178:163).
        {"vcd.mpg", {384, 288}, [](const QString& p) {
             return ffmpeg(still("352x288") + QStringList{"-c:v", "mpeg1video", "-b:v", "800k", "-aspect", "4:3", "-c:a", "mp2", "-f", "mpeg", p});
         }},
        {"dvd.mp4", {1024, 576}, [](const QString& p) {
             return ffmpeg(still("720x576") + QStringList{"-vf", "setsar=64/45", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", p});
         }},
        {"hdv.m2t", {1920, 1080}, [](const QString& p) {
             return ffmpeg(still("1440x1080") + QStringList{"-c:v", "mpeg2video", "-b:v", "3000k", "-aspect", "16:9", "-c:a", "mp2", "-f", "mpegts", p});
         }},
        // A phone's portrait movie, stored on its side with a matrix of 90 degrees.
        {"phone.mp4", {360, 640}, [](const QString& p) {
             return ffmpeg(still("640x360") + QStringList{"-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", p})
                    && setPictureMatrix(p, Matrix{0, 1, -1, 0});
         }},
        // Pixels of 2:1 turned 90 degrees, with MP3 sound, in a MOV whose first box is renamed (see
        // makeMencoderCornerMovie): FFmpeg reads it all the same.
        {"turned wide mp3.mov", {240, 640}, [](const QString& p) {
             return ffmpeg(still("320x240") + QStringList{"-vf", "setsar=2", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "libmp3lame", "-f", "mov", p})
                    && setPictureMatrix(p, Matrix{0, 1, -1, 0}) && [&] {
                           QFile f(p);
                           return f.open(QIODevice::ReadWrite) && f.seek(4) && f.write("junk", 4) == 4;
                       }();
         }},
    };
    return s;
}

// The mean difference of two pictures' colours (0..255), both seen at the same small size.
double meanDifference(const QImage& a, const QImage& b)
{
    const QSize at(160, 90);
    const QImage x = a.scaled(at, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_RGB32);
    const QImage y = b.scaled(at, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int j = 0; j < at.height(); ++j)
        for (int i = 0; i < at.width(); ++i) {
            const QRgb p = x.pixel(i, j), q = y.pixel(i, j);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    return sum / (3.0 * at.width() * at.height());
}
// Pictures that differ less than this are the same picture (coding at low bit rates differs by 3 to 6).
constexpr double kSamePicture = 12.0;

// The centre of a shown picture: `share` of its width and height.
QImage centre(const QImage& shown, double wShare, double hShare)
{
    const int w = int(std::lround(shown.width() * wShare)), h = int(std::lround(shown.height() * hShare));
    return shown.copy((shown.width() - w) / 2, (shown.height() - h) / 2, w, h);
}

// The size mplayer shows a movie at (its last "VO: [null] 640x360 => 626x360" line: it sets its
// output up again once an MPEG-2 sequence header has told it the shape), through `args` before the
// movie (the preview's own, which end with the movie).
QSize mplayerShown(const QStringList& args)
{
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(QStringLiteral("mplayer"), QStringList{"-nolirc", "-vo", "null", "-ao", "null", "-frames", "3"} + args);
    if (!p.waitForFinished(60000)) return {};
    QSize shown;
    static const QRegularExpression vo(QStringLiteral("^VO: \\[null\\] \\d+x\\d+ => (\\d+)x(\\d+)"), QRegularExpression::MultilineOption);
    for (auto it = vo.globalMatch(QString::fromUtf8(p.readAllStandardOutput())); it.hasNext();) {
        const auto m = it.next();
        shown = QSize(m.captured(1).toInt(), m.captured(2).toInt());
    }
    return shown;
}

enum class Tool { XAvi, XXvid };
enum class Sizes { Off, Opening, Cropped };
struct Path {
    Tool tool;
    bool xvid;          // xAVI's video codec (xXvid is always Xvid)
    bool mp3;           // else AAC
    Sizes sizes;        // xXvid's size adjustments
    std::string name() const
    {
        std::string n = tool == Tool::XAvi ? (xvid ? "xAVI xvid" : "xAVI lavc") : "xXvid";
        n += mp3 ? " mp3" : " aac";
        if (tool == Tool::XXvid) n += sizes == Sizes::Off ? " sizes off" : sizes == Sizes::Opening ? " opening sizes" : " cropped";
        return n;
    }
};
const Path kPaths[] = {
    {Tool::XAvi, false, true, Sizes::Off},   {Tool::XAvi, true, true, Sizes::Off},   {Tool::XAvi, false, false, Sizes::Off},
    {Tool::XAvi, true, false, Sizes::Off},   {Tool::XXvid, true, true, Sizes::Opening}, {Tool::XXvid, true, true, Sizes::Off},
    {Tool::XXvid, true, false, Sizes::Opening}, {Tool::XXvid, true, false, Sizes::Off}, {Tool::XXvid, true, true, Sizes::Cropped},
    {Tool::XXvid, true, false, Sizes::Cropped},
};

template <class W, class P>
bool waitForEnd(int ms = 180000)
{
    waitFor([] { return P::existing() == nullptr; }, ms);
    return W::existing() && W::existing()->DoneField1->text() == QLatin1String("1");
}

struct AviShape : ::testing::TestWithParam<int> {
    void TearDown() override
    {
        if (auto* w = Window4e::existing()) w->close();
        if (auto* w = Window4i::existing()) w->close();
        flushDeletes();
    }
    Recorder rec;
};

// Exports `movie` along `path` into `out`; the crop and scale sizes the window used come back in
// *crop and *scale (empty when off). False when the job did not end well.
bool exportAlong(const Path& path, const QString& movie, const QString& out, QSize* crop, QSize* scale, QString* line,
                 QStringList* preview)
{
    const probe::Result facts = probe::run(QStringLiteral("mediainfo"), movie);
    tools::Movie row;
    row.path = movie;
    row.sizeBytes = QString::number(QFileInfo(movie).size());
    row.cells = QStringList{facts.format, "00:00:02", facts.width + " x " + facts.height, facts.aspect, facts.frameRate, facts.bitRate, "1 MB"};
    *crop = *scale = QSize();
    if (path.tool == Tool::XAvi) {
        tools::handOff5(row);
        Window4e* e = Window4e::existing();
        e->OutField1->setText(out);
        e->OutField1->setToolTip(out);
        e->RadioButton1[path.xvid ? 1 : 0]->click();
        e->RadioButton2[path.mp3 ? 0 : 1]->click();
        e->PopupMenu1->setCurrentIndex(3);
        e->PopupMenu3->setCurrentIndex(1);
        e->PopupMenu2->setCurrentIndex(9);
        e->BitField1->setText(QStringLiteral("600"));
        e->BitField2->setText(QStringLiteral("96"));
        *line = e->words(movie, out).join(QLatin1Char(' '));
        e->CreateButton1->click();
        return waitForEnd<Window4e, ProgressBar4E>();
    }
    tools::handOff9(row);
    Window4i* w = Window4i::existing();
    w->OutField1->setText(out);
    w->OutField1->setToolTip(out);
    w->RadioButton1[0]->click();
    w->BitField1->setText(QStringLiteral("600"));
    w->PopupMenu1->setCurrentIndex(3);
    w->RadioButton2[path.mp3 ? 0 : 1]->click();
    w->PopupMenu3->setCurrentIndex(1);
    w->PopupMenu2->setCurrentIndex(9);
    w->BitField2->setText(QStringLiteral("96"));
    if (path.sizes != Sizes::Off) {
        w->AdjustCheckBox1->click();
        if (path.sizes == Sizes::Cropped) {
            // A tenth off each side, scaled to a small 16:9 frame whatever the picture's shape.
            w->CropField1->setText(QString::number(w->CropField1->text().toInt() * 8 / 10 / 2 * 2));
            w->CropField2->setText(QString::number(w->CropField2->text().toInt() * 8 / 10 / 2 * 2));
            w->ResizeField1->setText(QStringLiteral("320"));
            w->ResizeField2->setText(QStringLiteral("180"));
        }
        *crop = QSize(w->CropField1->text().toInt(), w->CropField2->text().toInt());
        *scale = QSize(w->ResizeField1->text().toInt(), w->ResizeField2->text().toInt());
    }
    const twopass::Form f = w->form();
    *preview = twopass::previewArguments(f, movie);
    *line = preview->join(QLatin1Char(' '));
    w->CreateButton1->click();
    waitFor([w] { return w->DoneField1->text() == QLatin1String("1") || (!ProgressBar4Ia::existing() && !ProgressBar4Ib::existing()); },
            240000);
    return Window4i::existing() && Window4i::existing()->DoneField1->text() == QLatin1String("1");
}

TEST_P(AviShape, EveryPathShowsTheWholePictureAtItsShape)
{
    const Source& src = sources().at(GetParam());
    SCOPED_TRACE(src.name);
    const QString movie = QDir(folder()).filePath(QString::fromLatin1(src.name));
    ASSERT_TRUE(QFileInfo::exists(movie) || src.make(movie));
    const QImage own = media::frameAt(movie, 1.0);
    ASSERT_EQ(own.size(), src.shown);
    // The measure tells a picture that lost 30 % of its width and was squeezed back from the whole.
    EXPECT_GT(meanDifference(own, centre(own, 0.7, 1.0)), kSamePicture);
    const media::ExportPicture picture = media::exportPicture(movie);
    const QSize stored = picture.look.turn.shown(picture.stored());   // the catalogue's width and height

    for (const Path& path : kPaths) {
        SCOPED_TRACE(path.name());
        const QString out = QDir(folder()).filePath(QStringLiteral("out %1.avi").arg(GetParam()));
        QFile::remove(out);
        rec.messages.clear();
        QSize crop, scale;
        QString line;
        QStringList preview;
        const bool done = exportAlong(path, movie, out, &crop, &scale, &line, &preview);
        const ShownLook made = shownLook(out);
        // What it should show: the whole picture at its shape, or the centre it was cropped to at
        // that part's shape.
        QSize want = src.shown;
        QImage wantPicture = own;
        if (path.sizes == Sizes::Cropped) {
            const double ws = double(crop.width()) / stored.width(), hs = double(crop.height()) / stored.height();
            want = QSize(int(std::lround(src.shown.width() * ws)), int(std::lround(src.shown.height() * hs)));
            wantPicture = centre(own, ws, hs);
        }
        const QImage got = media::frameAt(out, 1.0);
        const double difference = got.isNull() ? 255 : meanDifference(got, wantPicture);
        const QSize played = mplayerShown({"-nosound", out});
        const QSize previewed = preview.isEmpty() ? QSize() : mplayerShown(preview);
        std::printf("%-22s %-28s %s: %dx%d at %d:%d shows %dx%d, mplayer %dx%d, preview %dx%d (want %dx%d), picture "
                    "differs by %.1f\n",
                    src.name, path.name().c_str(), done ? "done" : "FAILED", made.stored.width(), made.stored.height(),
                    made.sarNum, made.sarDen, made.shown().width(), made.shown().height(), played.width(), played.height(),
                    previewed.width(), previewed.height(), want.width(), want.height(), difference);
        ASSERT_TRUE(done) << rec.messages.join("\n").toStdString() << "\n" << line.toStdString();
        EXPECT_TRUE(rec.messages.isEmpty()) << rec.messages.join("\n").toStdString();
        ASSERT_TRUE(made.read);
        EXPECT_EQ(made.rotation, 0);
        // Within half a per cent of the width at its height.
        EXPECT_TRUE(sameShape(made.shown(), want, 0.005 * made.shown().width() + 1))
            << made.stored.width() << "x" << made.stored.height() << " at " << made.sarNum << ":" << made.sarDen << "\n"
            << line.toStdString();
        EXPECT_TRUE(sameShape(played, want, 0.005 * played.width() + 1)) << played.width() << "x" << played.height();
        // The preview shows what the export does.
        if (!preview.isEmpty()) EXPECT_TRUE(sameShape(previewed, want, 0.005 * previewed.width() + 1)) << previewed.width() << "x" << previewed.height();
        if (path.sizes != Sizes::Off) EXPECT_EQ(made.stored, scale);
        EXPECT_LT(difference, kSamePicture) << line.toStdString();
        if (path.tool == Tool::XAvi) Window4e::existing()->close();
        else Window4i::existing()->close();
        flushDeletes();
    }
}

INSTANTIATE_TEST_SUITE_P(Sources, AviShape, ::testing::Range(0, int(sources().size())),
                         [](const ::testing::TestParamInfo<int>& i) {
                             std::string n;
                             for (const char* c = sources().at(i.param).name; *c; ++c)
                                 n += std::isalnum(uchar(*c)) ? *c : '_';
                             return n;
                         });

} // namespace
