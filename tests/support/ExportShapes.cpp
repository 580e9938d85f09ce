/*
 * Makes short test movies with set pixel shapes and rotations, and reads back how a file's
 * pictures are shaped. makeShapedMovie has ffmpeg build each entry of shapedMovies as a one-second
 * MOV, then turns it through its display matrix. ShownLook::shown combines the stored size, sample
 * aspect and rotation that shownLook gets from ffprobe. sameShape and pictureInside compare those
 * sizes, or the lit region of a decoded frame, against an expected shape.
 */
#include "support/ExportShapes.h"

#include "support/TestSupport.h"

#include <QFile>
#include <QProcess>

#include <cmath>

namespace testsupport {

// Rounds to the nearest quarter turn: 90 and 70 both give 1, so both count; 270 gives 3 and -90
// gives -1, so neither does.
bool ShapedMovie::quarter() const { return std::lround(degrees / 90.0) % 4 == 1; }

const QList<ShapedMovie>& shapedMovies()
{
    static const QList<ShapedMovie> movies{
        {"wide pixels turned", "320x240", "2/1", 90, {240, 640}},
        {"dvd wide", "720x480", "32/27", 0, {853, 480}},
        {"phone portrait", "640x360", "1/1", 90, {360, 640}},
        {"tilted 70", "320x240", "1/1", 70, {240, 320}},
    };
    return movies;
}

bool makeShapedMovie(const QString& path, const ShapedMovie& m, bool forMencoder)
{
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    // A blue picture with red, lime and white boxes in three corners, so a turn or mirroring
    // changes where they appear; MP3 sound when forMencoder, else AAC.
    p.start(QStringLiteral("ffmpeg"),
            {"-loglevel", "error", "-y", "-f", "lavfi", "-i",
             QStringLiteral("color=c=blue:size=%1:rate=25:duration=1,"
                            "drawbox=x=0:y=0:w=iw/4:h=ih/4:color=red:t=fill,"
                            "drawbox=x=iw*3/4:y=0:w=iw/4:h=ih/4:color=lime:t=fill,"
                            "drawbox=x=0:y=ih*3/4:w=iw/4:h=ih/4:color=white:t=fill,setsar=%2")
                 .arg(QString::fromLatin1(m.size), QString::fromLatin1(m.sar)),
             "-f", "lavfi", "-i", "sine=duration=1:sample_rate=48000", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a",
             forMencoder ? "libmp3lame" : "aac", "-shortest", "-f", "mov", path});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) return false;
    const double r = m.degrees * M_PI / 180.0;
    // Turns by m.degrees only after ffmpeg has written the file; 0 leaves the matrix as written.
    if (m.degrees != 0 && !setPictureMatrix(path, std::cos(r), std::sin(r), -std::sin(r), std::cos(r))) return false;
    if (!forMencoder) return true;
    QFile f(path);
    // The first box must be ftyp; its type bytes at offsets 4 to 8 are then overwritten with
    // "junk".
    if (!f.open(QIODevice::ReadWrite) || f.read(8).mid(4) != "ftyp") return false;
    return f.seek(4) && f.write("junk", 4) == 4;
}

QSize ShownLook::shown() const
{
    // Stretches only the width by the sample aspect: 720x480 at 32/27 gives 853.3, rounded to
    // 853x480.
    const QSize wide(int(std::lround(double(stored.width()) * sarNum / sarDen)), stored.height());
    // A rotation of 90 or -90 (or 270) swaps the sides: 320x240 at 2/1 is 640x240, shown as
    // 240x640.
    return std::abs(rotation) % 180 == 90 ? wide.transposed() : wide;
}

ShownLook shownLook(const QString& path)
{
    ShownLook look;
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(QStringLiteral("ffprobe"), {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                        "stream=width,height,sample_aspect_ratio:stream_side_data=rotation", "-of",
                                        "default=nw=1", path});
    if (!p.waitForFinished(30000) || p.exitCode() != 0) return look;
    int w = 0, h = 0;
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        const QString key = line.section(QLatin1Char('='), 0, 0), value = line.section(QLatin1Char('='), 1);
        if (key == QLatin1String("width")) w = value.toInt();
        if (key == QLatin1String("height")) h = value.toInt();
        if (key == QLatin1String("rotation")) look.rotation = int(std::lround(value.toDouble()));
        if (key == QLatin1String("sample_aspect_ratio") && value.contains(QLatin1Char(':'))) {
            const int n = value.section(QLatin1Char(':'), 0, 0).toInt(), d = value.section(QLatin1Char(':'), 1).toInt();
            // An unset aspect such as "0:1" leaves the default ratio in place.
            if (n > 0 && d > 0) look.sarNum = n, look.sarDen = d;
        }
    }
    look.stored = {w, h};
    look.read = w > 0 && h > 0;
    return look;
}

bool sameShape(QSize got, QSize want, double pixels)
{
    if (got.isEmpty() || want.isEmpty()) return false;
    // Scales want's width to got's height: got 240x640 against want 480x1280 gives 240, a
    // difference of 0.
    return std::abs(got.width() - double(want.width()) * got.height() / want.height()) <= pixels;
}

QRect pictureInside(const QImage& frame)
{
    const QImage f = frame.convertToFormat(QImage::Format_RGB32);
    auto lit = [&](int x, int y) {
        const QRgb c = f.pixel(x, y);
        // A pixel counts as picture when any channel passes 60, so dark padding around the picture
        // is left out.
        return std::max({qRed(c), qGreen(c), qBlue(c)}) > 60;
    };
    int left = f.width(), right = -1, top = f.height(), bottom = -1;
    for (int y = 0; y < f.height(); ++y)
        for (int x = 0; x < f.width(); ++x)
            if (lit(x, y)) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    // A frame with nothing lit gives a null rectangle.
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

} // namespace testsupport
