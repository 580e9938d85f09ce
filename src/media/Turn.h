#pragma once
// How a movie's picture is turned for showing. Phones and cameras store a portrait picture lying on
// its side and write into the picture track a matrix that players apply when they show it (a MOV or
// MP4 track header's matrix; the FFmpeg libraries hand it over as the stream's display matrix). This
// is the one place that reads that matrix: the frame reader and the import's probe and frame grab
// take a picture's turn from here, and so must any other code that shows, turns or compares it (the
// cutter and the check of its clips), so that they all agree on it.
//
// The matrix maps a stored pixel (p, q), p to the right and q downwards, to the shown one:
//     p' = a*p + c*q,   q' = b*p + d*q
// Only its direction counts: a shift is where the shown picture lies, a scale is taken as none, and
// an angle that is no right angle is taken as the nearest right angle (players differ on the others).
// Every turn we keep is then a mirror or none, followed by a turn of 0, 90, 180 or 270 degrees
// clockwise as the picture is seen.
#include <QImage>
#include <QSize>
#include <QString>

#include <cstdint>

struct AVFormatContext;
struct AVStream;

namespace media {

class Turn {
public:
    // Upright as stored.
    Turn() = default;
    // `degrees` clockwise (a multiple of 90, any sign), after a left-right mirror when `mirrored`.
    static Turn clockwise(int degrees, bool mirrored = false);
    // From a display matrix as the FFmpeg libraries keep it: nine numbers, row by row, the first two
    // rows' first two in 16.16 fixed point (a, b, -, c, d, -, ...).
    static Turn fromMatrix(const int32_t matrix[9]);

    // Degrees clockwise: 0, 90, 180 or 270 (the mirror, when there is one, comes first).
    int degrees() const { return degrees_; }
    bool mirrored() const { return mirrored_; }
    bool isUpright() const { return degrees_ == 0 && !mirrored_; }
    // The shown picture's width is the stored height (90 and 270).
    bool swapsSides() const { return degrees_ == 90 || degrees_ == 270; }
    // The matrix's entries, each -1, 0 or 1 (as in the mapping above).
    int a() const;
    int b() const;
    int c() const;
    int d() const;

    QSize shown(QSize stored) const { return swapsSides() ? stored.transposed() : stored; }
    // The stored picture as it is shown.
    QImage upright(const QImage& stored) const;
    // The ffmpeg video filters that show a decoded picture this way (run with -noautorotate), in
    // order and joined by commas; empty when upright.
    QString filters() const;
    // The same for MPlayer (rotate, flip, mirror), which reads no matrix itself and
    // applies its -vf list from left to right: put these first, so that what follows (crop, scale)
    // works on the picture as shown. Empty when upright.
    QString mplayerFilters() const;

    bool operator==(const Turn& other) const = default;

private:
    int degrees_ = 0;
    bool mirrored_ = false;
};

// The turn of one stream (upright when it carries no matrix).
Turn turnOf(const AVStream* stream);

// The shape of a picture's pixels as players take it: the container's sample aspect ratio, else the
// codec's (an H.263 picture's 12:11, an MPEG-2 DVD's 16:9 sequence header), square where neither
// tells or where the shape is beyond 10:1 either way (a damaged header's). A DVD's 720x480 shown at 16:9 has pixels of 32:27.
struct PixelShape {
    int num = 1, den = 1;   // width : height of one pixel, both above 0, in lowest terms
    bool isSquare() const { return num == den; }
    // The stored picture at the shape players show, before any turn: the stored height kept and the
    // width scaled by the shape, to the nearest whole pixel (at least 1).
    QSize widened(QSize stored) const;
    bool operator==(const PixelShape& other) const = default;
};
// The shape of pixels num wide to den tall, as a header gives it: in lowest terms, or square where
// either is 0 or below, or where one is more than ten times the other (a damaged header's).
PixelShape pixelShapeOf(qint64 num, qint64 den);
// The shape of one stream's pixels; read after the stream's information was found, for the codec's.
PixelShape pixelShapeOf(AVFormatContext* fmt, AVStream* stream);

// How players show a movie's picture: its pixels' shape, then its turn.
struct PictureLook {
    Turn turn;
    PixelShape shape;
    // The stored picture's size as its stream gives it (empty where unknown): what a grab of the
    // movie decodes, before it is widened and turned.
    QSize stored = QSize();
    // The size a stored picture of `stored` pixels is shown at: widened by the shape, then turned.
    QSize shown(QSize stored) const { return turn.shown(shape.widened(stored)); }
    // The ffmpeg video filters (run with -noautorotate) that make a decoded picture of `stored`
    // pixels into what players show, with square pixels: widened, then turned; empty when it is
    // shown as stored.
    QString filters(QSize stored) const;
};
// The look of a movie's first picture track that is not a cover picture, as pictureTurn finds the
// track; reads the streams' information (the codec's pixel shape and size lie there). *found as there.
PictureLook pictureLook(const QString& path, bool* found = nullptr);
// The look of one picture stream, read after the stream's information was found.
PictureLook lookOf(AVFormatContext* fmt, AVStream* stream);

// The turn of a movie's picture: that of its first picture track that is not a cover picture.
// Upright when the file has no such track or cannot be read; *found says whether it had one.
Turn pictureTurn(const QString& path, bool* found = nullptr);

} // namespace media
