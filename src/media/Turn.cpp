#include "media/Turn.h"
#include "media/MediaInternal.h"

#include <QStringList>
#include <QTransform>

#include <algorithm>
#include <limits>

#include <cmath>

namespace media {
namespace {

constexpr int kCos[4] = {1, 0, -1, 0};   // by quarter turns clockwise
constexpr int kSin[4] = {0, 1, 0, -1};

} // namespace

Turn Turn::clockwise(int degrees, bool mirrored)
{
    Turn t;
    t.degrees_ = ((degrees / 90) % 4 + 4) % 4 * 90;
    t.mirrored_ = mirrored;
    return t;
}

Turn Turn::fromMatrix(const int32_t m[9])
{
    const double a = m[0], b = m[1], c = m[3], d = m[4];
    // A mirror turns the picture over: the determinant's sign says so. Undoing the left-right mirror
    // (the first column's sign) leaves a plain turn, whose first column is (cos, sin) of its angle.
    const bool mirrored = a * d - b * c < 0;
    const double x = mirrored ? -a : a, y = mirrored ? -b : b;
    if (x == 0 && y == 0) return clockwise(0, mirrored);
    const double degrees = std::atan2(y, x) * 180.0 / M_PI;
    return clockwise(int(std::lround(degrees / 90.0)) * 90, mirrored);
}

int Turn::a() const { return mirrored_ ? -kCos[degrees_ / 90] : kCos[degrees_ / 90]; }
int Turn::b() const { return mirrored_ ? -kSin[degrees_ / 90] : kSin[degrees_ / 90]; }
int Turn::c() const { return -kSin[degrees_ / 90]; }
int Turn::d() const { return kCos[degrees_ / 90]; }

QImage Turn::upright(const QImage& stored) const
{
    if (stored.isNull() || isUpright()) return stored;
    const QImage mirror = mirrored_ ? stored.mirrored(true, false) : stored;
    if (degrees_ == 0) return mirror;
    // Turns by right angles move whole pixels: Qt copies them without resampling.
    return mirror.transformed(QTransform().rotate(degrees_));
}

QString Turn::filters() const
{
    switch (degrees_) {
    case 90: return mirrored_ ? QStringLiteral("hflip,transpose=clock") : QStringLiteral("transpose=clock");
    case 180: return mirrored_ ? QStringLiteral("vflip") : QStringLiteral("hflip,vflip");
    case 270: return mirrored_ ? QStringLiteral("hflip,transpose=cclock") : QStringLiteral("transpose=cclock");
    default: return mirrored_ ? QStringLiteral("hflip") : QString();
    }
}

QString Turn::mplayerFilters() const
{
    // rotate=1 turns a quarter clockwise and rotate=2 anticlockwise; rotate=3 and rotate=0 do the
    // same after a left-right mirror. flip turns the picture upside down, which is a half turn after
    // a mirror; mirror is the left-right mirror.
    switch (degrees_) {
    case 90: return mirrored_ ? QStringLiteral("rotate=3") : QStringLiteral("rotate=1");
    case 180: return mirrored_ ? QStringLiteral("flip") : QStringLiteral("flip,mirror");
    case 270: return mirrored_ ? QStringLiteral("rotate=0") : QStringLiteral("rotate=2");
    default: return mirrored_ ? QStringLiteral("mirror") : QString();
    }
}

Turn turnOf(const AVStream* stream)
{
    if (!stream) return {};
    size_t size = 0;
    const uint8_t* data = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (!data || size < 9 * sizeof(int32_t)) return {};
    int32_t matrix[9];
    memcpy(matrix, data, sizeof matrix);
    return Turn::fromMatrix(matrix);
}

QSize PixelShape::widened(QSize stored) const
{
    if (isSquare() || stored.isEmpty()) return stored;
    const qint64 w = (qint64(stored.width()) * num * 2 + den) / (qint64(den) * 2);
    return {int(std::clamp<qint64>(w, 1, std::numeric_limits<int>::max())), stored.height()};
}

PixelShape pixelShapeOf(qint64 num, qint64 den)
{
    if (num <= 0 || den <= 0) return {};
    // No real picture has pixels ten times wider than tall or the other way round: such a shape is
    // a damaged header's, and would make pictures of absurd sizes.
    if (num > 10 * den || den > 10 * num) return {};
    AVRational r{1, 1};
    av_reduce(&r.num, &r.den, num, den, 1 << 16);
    return {r.num, r.den};
}

PixelShape pixelShapeOf(AVFormatContext* fmt, AVStream* stream)
{
    if (!stream) return {};
    const AVRational sar = av_guess_sample_aspect_ratio(fmt, stream, nullptr);
    return pixelShapeOf(sar.num, sar.den);
}

QString PictureLook::filters(QSize stored) const
{
    QStringList steps;
    const QSize wide = shape.widened(stored);
    if (wide != stored) steps << QStringLiteral("scale=%1:%2").arg(wide.width()).arg(wide.height()) << QStringLiteral("setsar=1");
    if (!turn.filters().isEmpty()) steps << turn.filters();
    return steps.join(QLatin1Char(','));
}

PictureLook lookOf(AVFormatContext* fmt, AVStream* st)
{
    return {turnOf(st), pixelShapeOf(fmt, st), QSize(st->codecpar->width, st->codecpar->height)};
}

PictureLook pictureLook(const QString& path, bool* found)
{
    if (found) *found = false;
    internal::Input in;
    if (!in.open(path)) return {};
    AVStream* st = internal::firstPictureTrack(in.fmt);
    if (!st) return {};
    if (found) *found = true;
    return lookOf(in.fmt, st);
}

Turn pictureTurn(const QString& path, bool* found)
{
    if (found) *found = false;
    internal::quietLibraries();
    // The header holds the matrix: the packets need not be looked at.
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, path.toUtf8().constData(), nullptr, nullptr) < 0) return {};
    const AVStream* st = internal::firstPictureTrack(fmt);
    const Turn turn = st ? turnOf(st) : Turn();
    if (found) *found = st != nullptr;
    avformat_close_input(&fmt);
    return turn;
}

} // namespace media
