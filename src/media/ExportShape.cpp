/*
 * Reads a picture track's look (pixel shape, turn, stored size) and whether it carries a display
 * matrix other than the identity, then builds the ffmpeg and MPlayer filter strings and command
 * words for the three ways an export keeps the shown shape. exportPicture fills the ExportPicture
 * that every other function here takes. squareWide feeds both square filter builders, and
 * boxedSize feeds boxedFilters. adjustedPixelAspect's ratio goes to storableShape,
 * mplayerDisplaySize and ffmpegPixelShape, and ffmpegInput wraps a chosen filter string into the
 * words that open an ffmpeg command.
 */
#include "media/ExportShape.h"
#include "media/MediaInternal.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace media {
namespace {

// Whether a stream carries a display matrix that is not the identity.
bool hasMatrix(const AVStream* st)
{
    size_t size = 0;
    const uint8_t* data = av_stream_get_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, &size);
    // The matrix is nine 32-bit values; a shorter block counts as none, so memcpy never reads past
    // what was given.
    if (!data || size < 9 * sizeof(int32_t)) return false;
    int32_t m[9];
    memcpy(m, data, sizeof m);
    // Only the 2x2 part is checked, in 16.16 fixed point (1 << 16 is 1.0); the translation and the
    // last row are ignored.
    return !(m[0] == 1 << 16 && m[1] == 0 && m[3] == 0 && m[4] == 1 << 16);
}

QString ratio(PixelShape s) { return QStringLiteral("%1/%2").arg(s.num).arg(s.den); }

} // namespace

// Half the value is rounded and doubled: 641 gives lround(320.5) = 321, so 642; 0.4 gives 0,
// raised to 2.
int evenOf(double v) { return std::max(2, int(std::lround(v / 2.0)) * 2); }

QSize ExportPicture::squareWide() const
{
    QSize wide = look.shape.widened(look.stored);
    // Square pixels keep widened's size as it is, odd sides included.
    if (!look.stored.isEmpty() && !look.shape.isSquare()) wide = {evenOf(wide.width()), evenOf(wide.height())};
    return wide;
}

ExportPicture exportPicture(const QString& path, int stream)
{
    ExportPicture p;
    internal::Input in;
    if (!in.open(path)) return p;
    AVStream* st = nullptr;
    // Any number other than -1 must name an existing video stream, else found stays false.
    if (stream < 0) st = internal::firstPictureTrack(in.fmt);
    else if (unsigned(stream) < in.fmt->nb_streams && in.fmt->streams[stream]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) st = in.fmt->streams[stream];
    if (!st) return p;
    p.found = true;
    p.look = lookOf(in.fmt, st);
    p.matrix = hasMatrix(st);
    return p;
}

PixelShape ExportPicture::turnedShape() const
{
    // 2:1 pixels on a quarter turn become 1:2.
    return look.turn.swapsSides() ? PixelShape{look.shape.den, look.shape.num} : look.shape;
}

QString keptShapeFilters(const ExportPicture& p) { return p.look.turn.filters(); }

QString squareFilters(const ExportPicture& p)
{
    QStringList steps;
    if (!p.look.shape.isSquare() && !p.look.stored.isEmpty()) {
        const QSize wide = p.squareWide();
        // The scale comes before the turn because squareWide is the unturned size; setsar=1 gives
        // the turn square pixels to carry along.
        steps << QStringLiteral("scale=%1:%2").arg(wide.width()).arg(wide.height()) << QStringLiteral("setsar=1");
    }
    if (!p.look.turn.filters().isEmpty()) steps << p.look.turn.filters();
    return steps.join(QLatin1Char(','));
}

QSize boxedSize(const ExportPicture& p, QSize frame, PixelShape frameShape)
{
    const QSize shown = p.shown();
    if (shown.isEmpty() || frame.isEmpty()) return frame;
    // Widths in the frame's own pixels: a shown width w takes w / (frame pixel's width) of them.
    const double pixel = double(frameShape.num) / frameShape.den;
    const double shape = double(shown.width()) / shown.height();            // as players show it
    const double frameShape_ = frame.width() * pixel / frame.height();       // the frame's shown shape
    // In a 720 x 480 frame of 8:9 pixels (shown shape 1.333), a 1920 x 1080 picture (1.778) is
    // wider and gets 720 x evenOf(360) = 360; a 480 x 640 one (0.75) gets evenOf(405) = 406 x 480.
    // The min keeps evenOf's rounding up inside the frame.
    if (shape < frameShape_) {
        // Narrower than the frame: its full height, bars at the sides.
        return {std::min(frame.width(), evenOf(frame.height() * shape / pixel)), frame.height()};
    }
    // Wider: its full width, bars above and below.
    return {frame.width(), std::min(frame.height(), evenOf(frame.width() * pixel / shape))};
}

QString boxedFilters(const ExportPicture& p, QSize frame, PixelShape frameShape)
{
    QStringList steps;
    if (!p.look.turn.filters().isEmpty()) steps << p.look.turn.filters();
    const QSize inner = boxedSize(p, frame, frameShape);
    // scale adjusts the sample aspect to keep the display shape, so setsar puts back the frame's
    // pixel shape; the padded frame is given the same shape again.
    steps << QStringLiteral("scale=%1:%2").arg(inner.width()).arg(inner.height())
          << QStringLiteral("setsar=%1").arg(ratio(frameShape))
          << QStringLiteral("pad=%1:%2:(ow-iw)/2:(oh-ih)/2:black").arg(frame.width()).arg(frame.height())
          << QStringLiteral("setsar=%1").arg(ratio(frameShape));
    return steps.join(QLatin1Char(','));
}

QString mplayerSquareFilters(const ExportPicture& p)
{
    QStringList steps;
    if (!p.look.shape.isSquare() && !p.look.stored.isEmpty()) {
        const QSize wide = p.squareWide();
        steps << QStringLiteral("scale=%1:%2").arg(wide.width()).arg(wide.height());
    }
    if (!p.look.turn.mplayerFilters().isEmpty()) steps << p.look.turn.mplayerFilters();
    return steps.join(QLatin1Char(','));
}

double adjustedPixelAspect(const ExportPicture& p, QSize crop, QSize scale)
{
    if (crop.isEmpty() || scale.isEmpty()) return 0;
    const QSize whole = p.turnedStored();
    // A crop larger than the picture is cut to the whole picture.
    if (!whole.isEmpty()) crop = crop.boundedTo(whole);
    const PixelShape t = p.turnedShape();
    // Crop 720 x 576 of 16:15 pixels scaled to 640 x 480: 720·16·480 / (576·15·640) = 1.0.
    return double(crop.width()) * t.num * scale.height() / (double(crop.height()) * t.den * scale.width());
}

PixelShape storableShape(double pixelAspect)
{
    if (!(pixelAspect > 0)) return {};
    // av_d2q finds the nearest fraction with both terms at most 255; a result that is not above 0
    // gives the default shape.
    const AVRational r = av_d2q(pixelAspect, 255);
    if (r.num <= 0 || r.den <= 0) return {};
    return {r.num, r.den};
}

QString mplayerDisplaySize(QSize size, double pixelAspect)
{
    if (size.isEmpty() || !(pixelAspect > 0)) return {};
    // 640 x 480 at 1.5 gives "dsize=960:480"; the width is never below 1.
    const int width = std::max(1, int(std::lround(size.width() * pixelAspect)));
    return QStringLiteral("dsize=%1:%2").arg(width).arg(size.height());
}

QString ffmpegPixelShape(double pixelAspect)
{
    // setsar itself brings a ratio down to terms of at most 100 unless told otherwise.
    const PixelShape s = storableShape(pixelAspect);
    // The max option is added only when a term passes 100, where setsar's own reduction would
    // change the ratio.
    const QString max = std::max(s.num, s.den) > 100 ? QStringLiteral(":max=255") : QString();
    return QStringLiteral("setsar=%1/%2%3").arg(s.num).arg(s.den).arg(max);
}

QStringList ffmpegInput(const QString& movie, const ExportPicture& p, const QString& filters, int stream, bool mapped)
{
    QStringList w{QStringLiteral("-noautorotate"), QStringLiteral("-i"), movie};
    if (mapped && stream >= 0 && p.matrix) {
        // The second input is a 16 x 16 picture lasting 0.04 s that nullsink throws away; "null"
        // stands in for an empty chain because the graph needs a filter.
        w << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i") << QStringLiteral("nullsrc=s=16x16:d=0.04")
          << QStringLiteral("-filter_complex")
          << QStringLiteral("[0:%1]%2[v];[1:v]nullsink").arg(stream).arg(filters.isEmpty() ? QStringLiteral("null") : filters)
          << QStringLiteral("-map") << QStringLiteral("[v]");
        return w;
    }
    if (!filters.isEmpty()) w << QStringLiteral("-vf") << filters;
    // Only the picture stream is mapped here; the caller maps the rest.
    if (mapped && stream >= 0) w << QStringLiteral("-map") << QStringLiteral("0:%1").arg(stream);
    return w;
}

} // namespace media
