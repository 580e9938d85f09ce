// A picture's turn: the track matrix read into a turn, and every place a picture comes out (the frame
// reader, the import's frame grab and probe, the ffmpeg and mplayer filters of the turn) showing the
// picture as the matrix says, on small real movies turned as phones turn them: its corners where
// they belong and its size as shown.
#include "import/FrameGrab.h"
#include "import/MediaProbe.h"
#include "media/Media.h"
#include "media/Turn.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <cmath>

using namespace testsupport;
using media::Turn;

namespace {

// The picture as the matrix shows it, worked out pixel by pixel from the matrix's definition
// (p' = a*p + c*q, q' = b*p + d*q, the shown picture's top left where the turned pixels begin).
QImage byDefinition(const QImage& stored, Matrix m)
{
    const int w = stored.width(), h = stored.height();
    const bool sideways = m.a == 0;
    QImage out(sideways ? h : w, sideways ? w : h, stored.format());
    // Pixel centres turn onto pixel centres; the smallest turned coordinate is the shown 0.
    const int minX = std::min({0, m.a * (w - 1), m.c * (h - 1), m.a * (w - 1) + m.c * (h - 1)});
    const int minY = std::min({0, m.b * (w - 1), m.d * (h - 1), m.b * (w - 1) + m.d * (h - 1)});
    for (int q = 0; q < h; ++q)
        for (int p = 0; p < w; ++p)
            out.setPixel(m.a * p + m.c * q - minX, m.b * p + m.d * q - minY, stored.pixel(p, q));
    return out;
}

// The mean difference of two pictures of one size, per channel (JPEG and colour conversion differ a little).
double meanDifference(const QImage& one, const QImage& other)
{
    if (one.size() != other.size()) return 1e9;
    const QImage a = one.convertToFormat(QImage::Format_RGB32), b = other.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    return sum / (3.0 * a.width() * a.height());
}

// The first picture ffmpeg decodes from the movie, after its own options and filters.
QImage ffmpegPicture(const QString& movie, const QStringList& before, const QStringList& after, const QString& png)
{
    QFile::remove(png);
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(QStringLiteral("ffmpeg"), QStringList{"-loglevel", "error", "-y"} + before + QStringList{"-i", movie} + after
                                          + QStringList{"-frames:v", "1", png});
    if (!p.waitForFinished(30000) || p.exitCode() != 0) return {};
    return QImage(png);
}

// The first picture mplayer shows of the movie through its own filters, written as a PNG into `folder`
// (mplayer's png output takes a folder whose name holds no ':' or ',': it is run there).
QImage mplayerPicture(const QString& movie, const QString& filters, const QString& folder)
{
    const QString png = QDir(folder).filePath(QStringLiteral("00000001.png"));
    QFile::remove(png);
    QStringList args{"-really-quiet", "-nosound", "-nolirc", "-vo", "png", "-frames", "1"};
    if (!filters.isEmpty()) args << "-vf" << filters;
    QProcess p;
    p.setWorkingDirectory(folder);
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(QStringLiteral("mplayer"), args << QStringLiteral("--") << movie);
    if (!p.waitForFinished(30000) || p.exitCode() != 0) return {};
    return QImage(png);
}

const char kStored[] = "red green white blue";

struct Row {
    const char* name;
    Matrix matrix;
    int degrees;
    bool mirrored;
    const char* corners;   // as shown: top left, top right, bottom left, bottom right
};

void PrintTo(const Row& r, std::ostream* os) { *os << r.name; }

const Row kRows[] = {
    {"upright", {1, 0, 0, 1}, 0, false, kStored},
    {"clockwise", {0, 1, -1, 0}, 90, false, "white red blue green"},
    {"upside_down", {-1, 0, 0, -1}, 180, false, "blue white green red"},
    {"anticlockwise", {0, -1, 1, 0}, 270, false, "green blue red white"},
    {"mirrored", {-1, 0, 0, 1}, 0, true, "green red blue white"},
    {"mirrored_clockwise", {0, -1, -1, 0}, 90, true, "blue green white red"},
    {"mirrored_upside_down", {1, 0, 0, -1}, 180, true, "white blue red green"},
    {"transposed", {0, 1, 1, 0}, 270, true, "red white green blue"},
};

TEST(Turn, ReadsTheMatrix)
{
    const int one = 65536;
    const int s80 = int(std::lround(std::sin(80 * M_PI / 180) * one)), c80 = int(std::lround(std::cos(80 * M_PI / 180) * one));
    struct Case { const char* what; int32_t m[9]; int degrees; bool mirrored; } cases[] = {
        {"none", {one, 0, 0, 0, one, 0, 0, 0, 1 << 30}, 0, false},
        {"what -metadata rotate=90 writes", {0, -one, 0, one, 0, 0, 0, 0, 1 << 30}, 270, false},
        {"a phone's portrait, with its shift", {0, one, 0, -one, 0, 0, 240 * one, 0, 1 << 30}, 90, false},
        {"scaled twice", {0, 2 * one, 0, -2 * one, 0, 0, 0, 0, 1 << 30}, 90, false},
        {"80 degrees: the nearest right angle", {c80, s80, 0, -s80, c80, 0, 0, 0, 1 << 30}, 90, false},
        {"10 degrees back", {64540, -11380, 0, 11380, 64540, 0, 0, 0, 1 << 30}, 0, false},
        {"mirror", {-one, 0, 0, 0, one, 0, 0, 0, 1 << 30}, 0, true},
        {"upside down mirror", {one, 0, 0, 0, -one, 0, 0, 0, 1 << 30}, 180, true},
        {"transpose", {0, one, 0, one, 0, 0, 0, 0, 1 << 30}, 270, true},
        {"nothing", {0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, false},
    };
    for (const auto& c : cases) {
        const Turn t = Turn::fromMatrix(c.m);
        EXPECT_EQ(t.degrees(), c.degrees) << c.what;
        EXPECT_EQ(t.mirrored(), c.mirrored) << c.what;
    }
    // Every turn's entries give that turn back, and the table's matrices are the turns they say.
    for (const Row& r : kRows) {
        const Turn t = Turn::clockwise(r.degrees, r.mirrored);
        EXPECT_EQ(t.a(), r.matrix.a) << r.name;
        EXPECT_EQ(t.b(), r.matrix.b) << r.name;
        EXPECT_EQ(t.c(), r.matrix.c) << r.name;
        EXPECT_EQ(t.d(), r.matrix.d) << r.name;
        const int32_t m[9] = {r.matrix.a * one, r.matrix.b * one, 0, r.matrix.c * one, r.matrix.d * one, 0, 0, 0, 1 << 30};
        EXPECT_EQ(Turn::fromMatrix(m), t) << r.name;
        EXPECT_EQ(t.shown(QSize(320, 240)), r.degrees % 180 ? QSize(240, 320) : QSize(320, 240)) << r.name;
    }
    EXPECT_EQ(Turn::clockwise(-90), Turn::clockwise(270));
    EXPECT_EQ(Turn::clockwise(450), Turn::clockwise(90));
    EXPECT_TRUE(Turn().isUpright());
    EXPECT_TRUE(Turn().filters().isEmpty());
}

TEST(Turn, UprightMovesEveryPixelAsTheMatrixSays)
{
    // A small picture of distinct pixels, so that any pixel out of place shows.
    QImage stored(5, 3, QImage::Format_RGB32);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) stored.setPixel(x, y, qRgb(x * 40, y * 100, 7));
    for (const Row& r : kRows) {
        const QImage shown = Turn::clockwise(r.degrees, r.mirrored).upright(stored);
        EXPECT_EQ(shown, byDefinition(stored, r.matrix)) << r.name;
    }
}

// One movie for each row: the same packets, only the matrix written into its track header.
class TurnedMovie : public ::testing::TestWithParam<Row> {
protected:
    static void SetUpTestSuite()
    {
        tmp = new QTemporaryDir(QDir::tempPath() + QStringLiteral("/turn_XXXXXX"));
        dir = hostileFolder(*tmp);
        base = dir + QStringLiteral("/stored.mp4");
        ASSERT_TRUE(makeCornerMovie(base, QStringLiteral("160x120")));
    }
    static void TearDownTestSuite()
    {
        EXPECT_TRUE(noCanary(*tmp));
        delete tmp;
        tmp = nullptr;
    }
    QString turned(const Row& r)
    {
        const QString movie = dir + QStringLiteral("/%1 'turned'.mp4").arg(QString::fromLatin1(r.name));
        QFile::remove(movie);
        return QFile::copy(base, movie) && setPictureMatrix(movie, r.matrix) ? movie : QString();
    }
    static inline QTemporaryDir* tmp = nullptr;
    static inline QString dir, base;
};

TEST_P(TurnedMovie, ComesOutAsShown)
{
    const Row& r = GetParam();
    const QString movie = turned(r);
    ASSERT_FALSE(movie.isEmpty());
    const QSize size = r.degrees % 180 ? QSize(120, 160) : QSize(160, 120);

    // The turn read.
    bool found = false;
    const Turn turn = media::pictureTurn(movie, &found);
    EXPECT_TRUE(found);
    EXPECT_EQ(turn, Turn::clockwise(r.degrees, r.mirrored));

    // The frame reader: the stored picture, every pixel where the matrix puts it.
    const QImage stored = media::frameAt(base, 1);
    ASSERT_EQ(corners(stored), kStored);
    const QImage frame = media::frameAt(movie, 1);
    EXPECT_EQ(frame.size(), size);
    EXPECT_EQ(corners(frame), r.corners);
    EXPECT_EQ(frame, byDefinition(stored, r.matrix));

    // ffmpeg, turning the picture itself (its mirrors too), shows the same.
    const QString png = dir + QStringLiteral("/ffmpeg.png");
    const QImage ffmpeg = ffmpegPicture(movie, {}, {}, png);
    EXPECT_EQ(ffmpeg.size(), size);
    EXPECT_LT(meanDifference(ffmpeg, frame), 2.0) << r.name;
    // The filters of the turn show what the frame reader shows.
    const QString filters = turn.filters();
    const QImage filtered = ffmpegPicture(movie, {"-noautorotate"},
                                          filters.isEmpty() ? QStringList() : QStringList{"-vf", filters}, png);
    EXPECT_EQ(filtered.size(), size);
    EXPECT_LT(meanDifference(filtered, frame), 2.0) << r.name << " " << filters.toStdString();
    // mplayer and mencoder read no matrix: their own filters of the turn show the same.
    QTemporaryDir plain;
    const QImage played = mplayerPicture(movie, turn.mplayerFilters(), plain.path());
    EXPECT_EQ(played.size(), size) << turn.mplayerFilters().toStdString();
    EXPECT_EQ(corners(played), r.corners) << turn.mplayerFilters().toStdString();
    EXPECT_LT(meanDifference(played, frame), 4.0) << r.name;

    // The import's probe and grab: the size as shown, the picture upright.
    const probe::Result probed = probe::run(QStringLiteral("mediainfo"), movie);
    EXPECT_EQ(probed.width, QString::number(size.width()));
    EXPECT_EQ(probed.height, QString::number(size.height()));
    EXPECT_EQ(probed.aspect, size.width() > size.height() ? "4:3" : "0.750");
    const QString jpeg = dir + QStringLiteral("/grab $(touch canary).jpg");
    QFile::remove(jpeg);
    ASSERT_TRUE(framegrab::grab(QStringLiteral("ffmpeg"), movie, QStringLiteral("1"), probed.width, probed.height, jpeg));
    const QImage grabbed(jpeg);
    EXPECT_EQ(grabbed.size(), size);
    EXPECT_EQ(corners(grabbed), r.corners);
    EXPECT_LT(meanDifference(grabbed, frame), 4.0) << r.name;
}

// A matrix 10 degrees off a right angle is taken as the right angle by each of them alike (ffmpeg
// itself would turn the picture by 80 degrees inside the stored size).
TEST_F(TurnedMovie, NearlyARightAngleIsTheRightAngle)
{
    const QString movie = dir + QStringLiteral("/eighty.mp4");
    QFile::remove(movie);
    ASSERT_TRUE(QFile::copy(base, movie));
    const double c = std::cos(80 * M_PI / 180), s = std::sin(80 * M_PI / 180);
    ASSERT_TRUE(setPictureMatrix(movie, c, s, -s, c));
    EXPECT_EQ(media::pictureTurn(movie), Turn::clockwise(90));
    const QImage frame = media::frameAt(movie, 1);
    EXPECT_EQ(frame.size(), QSize(120, 160));
    EXPECT_EQ(corners(frame), "white red blue green");
    const probe::Result probed = probe::run(QStringLiteral("mediainfo"), movie);
    EXPECT_EQ(probed.width + QLatin1Char('x') + probed.height, "120x160");
    const QString jpeg = dir + QStringLiteral("/eighty.jpg");
    QFile::remove(jpeg);
    ASSERT_TRUE(framegrab::grab(QStringLiteral("ffmpeg"), movie, QStringLiteral("1"), probed.width, probed.height, jpeg));
    EXPECT_EQ(corners(QImage(jpeg)), "white red blue green");
    EXPECT_LT(meanDifference(QImage(jpeg), frame), 4.0);
}

INSTANTIATE_TEST_SUITE_P(Rows, TurnedMovie, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

// ---- The pixels' shape ----

// The corner movie's red block takes a quarter of each side, wherever the turn puts it; a picture
// merely squeezed into the right size, padded or cropped would have it elsewhere or of another size.
void expectQuarterBlock(const QImage& picture, const std::string& what)
{
    const QRect red = redBlock(picture);
    const QSize want(picture.width() / 4, picture.height() / 4);
    EXPECT_NEAR(red.width(), want.width(), 3 + want.width() / 25) << what;
    EXPECT_NEAR(red.height(), want.height(), 3 + want.height() / 25) << what;
}

QSize sizeOf(const char* text)
{
    const QStringList sides = QString::fromLatin1(text).split(QLatin1Char('x'));
    return {sides.value(0).toInt(), sides.value(1).toInt()};
}

// One kind of pixel shape: how its movie is made, and the shape players take from it.
struct Shape {
    const char* name;
    const char* size;
    QStringList args;   // ffmpeg's, given after the corner movie's own
    int num, den;       // the pixels' shape as ffmpeg shows them
    const char* aspect, *sidewaysAspect;   // the probe's aspect, upright and turned a quarter, as it writes them
    bool codecOnly;     // made in 3GP with the container's pixel shape box taken out
};

void PrintTo(const Shape& s, std::ostream* os) { *os << s.name; }

const Shape kShapes[] = {
    {"container_8_3", "320x240", {"-vf", "setsar=2/1"}, 2, 1, "2.667", "0.375", false},
    {"dvd_ntsc_16_9", "720x480", {"-c:v", "mpeg2video", "-q:v", "4", "-aspect", "16:9"}, 32, 27, "169", "0.563", false},
    {"dvd_pal_4_3", "720x576", {"-c:v", "mpeg2video", "-q:v", "4", "-aspect", "4:3"}, 16, 15, "4:3", "0.750", false},
    {"h263_from_the_codec", "176x144", {"-c:v", "h263", "-q:v", "3", "-vf", "setsar=12/11"}, 12, 11, "4:3", "0.750", true},
    {"square", "320x240", {}, 1, 1, "4:3", "0.750", false},
};

struct TurnCase {
    const char* name;
    double a, b, c, d;     // the matrix written
    Row row;               // the right angle it counts as
};

const TurnCase kTurns[] = {
    {"upright", 1, 0, 0, 1, kRows[0]},
    {"clockwise", 0, 1, -1, 0, kRows[1]},
    {"transposed", 0, 1, 1, 0, kRows[7]},   // a mirror, then 270 degrees
    {"thirty", std::cos(30 * M_PI / 180), std::sin(30 * M_PI / 180), -std::sin(30 * M_PI / 180), std::cos(30 * M_PI / 180), kRows[0]},
    {"seventy", std::cos(70 * M_PI / 180), std::sin(70 * M_PI / 180), -std::sin(70 * M_PI / 180), std::cos(70 * M_PI / 180), kRows[1]},
};

// Each kind of pixel shape, each turned several ways (a turn that is no right angle counts as the
// nearest one): every picture that comes out is the shape a
// player shows (the stored height kept, the width scaled by the pixels' shape, then turned), its
// content where it belongs; the probe's facts stay those of the stored picture, turned.
class ShapedMovie : public ::testing::TestWithParam<Shape> {
protected:
    static void SetUpTestSuite()
    {
        tmp = new QTemporaryDir(QDir::tempPath() + QStringLiteral("/shape_XXXXXX"));
        dir = hostileFolder(*tmp);
    }
    static void TearDownTestSuite()
    {
        EXPECT_TRUE(noCanary(*tmp));
        delete tmp;
        tmp = nullptr;
    }
    static inline QTemporaryDir* tmp = nullptr;
    static inline QString dir;
};

TEST_P(ShapedMovie, ComesOutAsPlayersShowIt)
{
    const Shape& shape = GetParam();
    const QString ext = shape.codecOnly ? QStringLiteral("3gp") : QStringLiteral("mov");
    const QString base = dir + QStringLiteral("/%1 stored.%2").arg(QLatin1String(shape.name), ext);
    ASSERT_TRUE(makeCornerMovie(base, QLatin1String(shape.size), {}, shape.args));
    if (shape.codecOnly) {
        // Only the codec tells the shape: the container's box of it is made a free box.
        QFile f(base);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        const QByteArray bytes = f.readAll();
        const qsizetype at = bytes.indexOf("pasp");
        ASSERT_GT(at, 0);
        ASSERT_TRUE(f.seek(at) && f.write("free", 4) == 4);
    }
    const QSize stored = sizeOf(shape.size);
    const QSize wide(int(std::lround(double(stored.width()) * shape.num / shape.den)), stored.height());

    for (const TurnCase& t : kTurns) {
        SCOPED_TRACE(std::string(shape.name) + " " + t.name);
        const std::string what = std::string(shape.name) + " " + t.name;
        const Row& r = t.row;
        const QString movie = dir + QStringLiteral("/%1 %2 $(touch canary).%3").arg(QLatin1String(shape.name), QLatin1String(t.name), ext);
        QFile::remove(movie);
        ASSERT_TRUE(QFile::copy(base, movie));
        ASSERT_TRUE(setPictureMatrix(movie, t.a, t.b, t.c, t.d));
        const QSize shown = r.degrees % 180 ? wide.transposed() : wide;

        const media::PictureLook look = media::pictureLook(movie);
        EXPECT_EQ(look.turn, Turn::clockwise(r.degrees, r.mirrored));
        EXPECT_EQ(look.shape, (media::PixelShape{shape.num, shape.den}));
        EXPECT_EQ(look.stored, stored);
        EXPECT_EQ(look.shown(stored), shown);

        // What ffmpeg shows, through its own reading of the pixels' shape and (at right angles) of
        // the matrix: the movie of this shape at the right angle the turn counts as.
        const QString rightAngle = dir + QStringLiteral("/right angle.") + ext;
        QFile::remove(rightAngle);
        ASSERT_TRUE(QFile::copy(base, rightAngle));
        ASSERT_TRUE(setPictureMatrix(rightAngle, r.matrix));
        const QString scale = r.degrees % 180 ? QStringLiteral("scale=iw:'round(ih/sar)',setsar=1")
                                              : QStringLiteral("scale='round(iw*sar)':ih,setsar=1");
        const QImage ffmpeg = ffmpegPicture(rightAngle, {}, {"-ss", "1", "-vf", scale}, dir + QStringLiteral("/ffmpeg.png"));
        ASSERT_EQ(ffmpeg.size(), shown);
        ASSERT_EQ(corners(ffmpeg), r.corners);

        // The frame reader (the screenshot tools' pictures).
        const QImage frame = media::frameAt(movie, 1);
        EXPECT_EQ(frame.size(), shown);
        EXPECT_EQ(corners(frame), r.corners);
        expectQuarterBlock(frame, what + " frame");
        EXPECT_LT(meanDifference(frame, ffmpeg), 4.0);

        // The probe: the stored picture's pixels, turned as shown; the aspect players show.
        const probe::Result probed = probe::run(QStringLiteral("mediainfo"), movie);
        const QSize facts = r.degrees % 180 ? stored.transposed() : stored;
        EXPECT_EQ(probed.width + QLatin1Char('x') + probed.height,
                  QString::number(facts.width()) + QLatin1Char('x') + QString::number(facts.height()));
        EXPECT_EQ(probed.aspect, QLatin1String(r.degrees % 180 ? shape.sidewaysAspect : shape.aspect));

        // The import's grab, from the probe's facts.
        const QString jpeg = dir + QStringLiteral("/grab $(touch canary).jpg");
        QFile::remove(jpeg);
        ASSERT_TRUE(framegrab::grab(QStringLiteral("ffmpeg"), movie, QStringLiteral("1"), probed.width, probed.height, jpeg));
        const QImage grabbed(jpeg);
        EXPECT_EQ(grabbed.size(), shown);
        EXPECT_EQ(corners(grabbed), r.corners);
        expectQuarterBlock(grabbed, what + " grab");
        EXPECT_LT(meanDifference(grabbed, ffmpeg), 5.0);
        // Its pixels are square, and it says so: ffmpeg reads it at the size it has.
        const QImage reread = ffmpegPicture(jpeg, {}, {"-vf", "scale='round(iw*sar)':ih"}, dir + QStringLiteral("/reread.png"));
        EXPECT_EQ(reread.size(), shown);
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, ShapedMovie, ::testing::ValuesIn(kShapes),
                         [](const ::testing::TestParamInfo<Shape>& info) { return std::string(info.param.name); });

// Containers that carry no matrix, each telling the pixels' shape its own way: Matroska's display
// size, AVI's picture header, MPEG-2's sequence header (DVD and HDV).
TEST(FrameReader, PixelShapeFromEveryContainer)
{
    QTemporaryDir tmp;
    struct Case { const char* file; const char* size; QStringList args; int num, den; } cases[] = {
        {"aspect.mkv", "320x240", {"-c:v", "libx264", "-aspect", "8:3"}, 2, 1},
        {"aspect.avi", "320x240", {"-c:v", "mpeg4", "-q:v", "3", "-aspect", "8:3"}, 2, 1},
        {"dvd.mpg", "720x480", {"-c:v", "mpeg2video", "-q:v", "4", "-aspect", "16:9"}, 32, 27},
        {"hdv.mpg", "1440x1080", {"-c:v", "mpeg2video", "-q:v", "4", "-aspect", "16:9"}, 4, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const QString movie = tmp.filePath(QLatin1String(c.file)), square = tmp.filePath(QStringLiteral("square.mov"));
        QFile::remove(square);
        ASSERT_TRUE(makeCornerMovie(square, QLatin1String(c.size)));
        QProcess p;
        p.setStandardInputFile(QProcess::nullDevice());
        p.start(QStringLiteral("ffmpeg"), QStringList{"-loglevel", "error", "-y", "-i", square} + c.args + QStringList{movie});
        ASSERT_TRUE(p.waitForFinished(60000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
        const QSize stored = sizeOf(c.size);
        const QSize wide(int(std::lround(double(stored.width()) * c.num / c.den)), stored.height());
        const media::PictureLook look = media::pictureLook(movie);
        EXPECT_EQ(look.shape, (media::PixelShape{c.num, c.den}));
        const QImage ffmpeg = ffmpegPicture(movie, {}, {"-ss", "1", "-vf", "scale='round(iw*sar)':ih"}, tmp.filePath("ffmpeg.png"));
        ASSERT_EQ(ffmpeg.size(), wide);
        const QImage frame = media::frameAt(movie, 1);
        EXPECT_EQ(frame.size(), wide);
        EXPECT_EQ(corners(frame), kStored);
        expectQuarterBlock(frame, c.file);
        EXPECT_LT(meanDifference(frame, ffmpeg), 4.0);
        const QString jpeg = tmp.filePath(QStringLiteral("grab.jpg"));
        QFile::remove(jpeg);
        const probe::Result probed = probe::run(QStringLiteral("mediainfo"), movie);
        ASSERT_TRUE(framegrab::grab(QStringLiteral("ffmpeg"), movie, QStringLiteral("1"), probed.width, probed.height, jpeg));
        EXPECT_EQ(QImage(jpeg).size(), wide);
        EXPECT_EQ(corners(QImage(jpeg)), kStored);
    }
}

// A shape no picture has (a damaged header's) is taken as square: the picture comes out as stored.
TEST(FrameReader, AnAbsurdPixelShapeIsNone)
{
    QTemporaryDir tmp;
    const QString square = tmp.filePath(QStringLiteral("square.mov")), movie = tmp.filePath(QStringLiteral("absurd.mkv"));
    ASSERT_TRUE(makeCornerMovie(square, QStringLiteral("160x120")));
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(QStringLiteral("ffmpeg"), {"-loglevel", "error", "-y", "-i", square, "-c:v", "copy", "-aspect", "40:1", movie});
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
    EXPECT_TRUE(media::pictureLook(movie).shape.isSquare());
    EXPECT_EQ(media::frameAt(movie, 1).size(), QSize(160, 120));
}

// Pictures of any width come out whole: the converter's fast paths write whole vectors, past the end
// of a row that is no multiple of theirs (a width 8 past a multiple of 16 corrupted the heap).
TEST(FrameReader, PicturesOfAnyWidthComeOutWhole)
{
    QTemporaryDir tmp;
    for (const char* size : {"120x160", "200x100", "360x640", "1080x1920"}) {
        SCOPED_TRACE(size);
        const QString movie = tmp.filePath(QStringLiteral("%1.mp4").arg(QLatin1String(size)));
        QProcess p;
        p.setStandardInputFile(QProcess::nullDevice());
        p.start(QStringLiteral("ffmpeg"), {"-loglevel", "error", "-y", "-f", "lavfi", "-i", QStringLiteral("testsrc2=size=%1:duration=1").arg(QLatin1String(size)),
                                           "-c:v", "libx264", "-pix_fmt", "yuv420p", movie});
        ASSERT_TRUE(p.waitForFinished(60000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
        for (int round = 0; round < 3; ++round) {
            const QImage read = media::frameAt(movie, 0.5);
            const QImage own = ffmpegPicture(movie, {"-ss", "0.5"}, {}, tmp.filePath(QStringLiteral("own.png")));
            EXPECT_LT(meanDifference(read, own), 6.0);
        }
    }
}

TEST(Turn, PictureTurnSkipsCoversAndNonMovies)
{
    QTemporaryDir tmp;
    // No file, no movie: upright, none found.
    bool found = true;
    EXPECT_TRUE(media::pictureTurn(tmp.filePath(QStringLiteral("missing.mp4")), &found).isUpright());
    EXPECT_FALSE(found);
    const QString notes = tmp.filePath(QStringLiteral("notes.mp4"));
    ASSERT_TRUE(writeFile(notes, "not a movie\n"));
    EXPECT_TRUE(media::pictureTurn(notes, &found).isUpright());
    EXPECT_FALSE(found);

    // A sound file with a cover picture has no picture track to turn.
    const QString cover = tmp.filePath(QStringLiteral("cover.png")), song = tmp.filePath(QStringLiteral("song.mp3"));
    QImage(16, 16, QImage::Format_RGB32).save(cover);
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(QStringLiteral("ffmpeg"), {"-loglevel", "error", "-y", "-f", "lavfi", "-i", "sine=duration=1", "-i", cover,
                                       "-map", "0:a", "-map", "1:v", "-c:v", "png", "-disposition:v", "attached_pic", song});
    ASSERT_TRUE(p.waitForFinished(30000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
    EXPECT_TRUE(media::pictureTurn(song, &found).isUpright());
    EXPECT_FALSE(found);
}

} // namespace
