#pragma once
// The shape an export gives a movie's picture: the shape players show it at (its pixels' shape,
// then its turn, as media::PictureLook has them), kept in one of three ways, as the output's format
// allows:
// - kept: the picture turned by our own filters, its pixels' shape carried along (ffmpeg's transpose
//   turns the sample aspect with the picture) and stored by the format (MOV and MP4 in their pixel
//   aspect box and the codec's header, AVI in the MPEG-4 picture header, ASF in its aspect);
// - square: scaled to square pixels at the shown shape, for formats that store no pixel shape (FLV)
//   and for xXvid's AVIs made without size adjustments (and their preview in MPlayer);
// - boxed: a format whose pictures have one fixed size and pixel shape (DV, H.263 in 3GPP) gets the
//   shown shape inside that frame, with black bars at its sides or above and below.
// Every ffmpeg export runs with -noautorotate and these filters, so that a turn that is no right
// angle is taken as the nearest right angle, as everywhere else in the program.
#include "media/Turn.h"

#include <QSize>
#include <QString>
#include <QStringList>

namespace media {

// A movie's picture as an export reads it.
struct ExportPicture {
    bool found = false;
    PictureLook look;         // its pixels' shape, its turn and its stored size
    bool matrix = false;      // its track carries a display matrix other than the identity (any angle)
    QSize stored() const { return look.stored; }
    // The size players show it at.
    QSize shown() const { return look.shown(look.stored); }
    // The stored picture at square pixels in even sizes (what the encoders take), before the turn:
    // the stored height kept and the width scaled by the pixels' shape, both made even.
    QSize squareWide() const;
    // The same turned as shown.
    QSize squareSize() const { return look.turn.shown(squareWide()); }
    // The stored picture turned as shown, its pixels kept (the catalogue's width and height): the
    // grid that a crop after our turn filters cuts in.
    QSize turnedStored() const { return look.turn.shown(look.stored); }
    // The shape of its pixels once turned: a quarter turn swaps a pixel's sides.
    PixelShape turnedShape() const;
};
// The picture of stream `stream` (-1: the first picture track that is not a cover picture, as
// pictureLook finds it). found is false when the file or the stream cannot be read.
ExportPicture exportPicture(const QString& path, int stream = -1);

// The nearest even whole number to `v` (at least 2).
int evenOf(double v);

// ffmpeg's filters (run with -noautorotate) for each way; "" where the picture needs none.
// Kept: the turn alone.
QString keptShapeFilters(const ExportPicture& p);
// Square: scaled to squareSize's width and height before the turn, square pixels, then turned.
QString squareFilters(const ExportPicture& p);
// Boxed in a frame of `frame` pixels of shape `frameShape`: turned, scaled to the largest even size
// whose shape in that frame is the shown one, and padded with black to the frame, centred.
QString boxedFilters(const ExportPicture& p, QSize frame, PixelShape frameShape);
// The picture's size inside such a frame (before the padding).
QSize boxedSize(const ExportPicture& p, QSize frame, PixelShape frameShape);
// MPlayer's filters (the two-pass preview's) for square pixels at the shown shape: the
// scale to the widened stored size, then their own turn filters (mplayerFilters). They apply a -vf
// list from left to right. Put mplayerDisplaySize(p.squareSize()) last in the list: see there.
QString mplayerSquareFilters(const ExportPicture& p);

// The size adjustments of an export (xXvid's crop and scale, run after the turn filters): a crop of
// `crop` pixels of the turned stored picture (turnedStored's grid; the programs centre it), scaled
// to `scale` pixels. Whatever the scale's own shape, the output is shown at the shape the cropped
// part has as players show the movie: its pixels take the shape that undoes the scale's stretch,
//     output pixel = turned pixel x (crop width / crop height) / (scale width / scale height).
// A crop larger than the picture counts as the whole picture (MPlayer's crop takes no more).
// Exact, as a ratio of width to height; 0 when a size is not above 0.
double adjustedPixelAspect(const ExportPicture& p, QSize crop, QSize scale);
// That ratio as a shape an MPEG-4 picture header holds (both terms at most 255), 1:1 for 0.
PixelShape storableShape(double pixelAspect);

// MPlayer's last filter, which says what the output is shown at: "dsize=W:H" for a picture of `size`
// pixels of aspect `pixelAspect` (width to height of a pixel), W the width widened by it to the
// nearest pixel, H the height. MPlayer (the two-pass preview) shows the picture at that size. ""
// for an empty size.
QString mplayerDisplaySize(QSize size, double pixelAspect = 1.0);
// ffmpeg's filter that stores such a pixel shape: "setsar=N/D" with both terms at most 255.
QString ffmpegPixelShape(double pixelAspect);

// The words that give an ffmpeg command reading `movie` these filters for the picture stream
// `stream` (its number in the movie; -1 when the command maps no stream itself): "-noautorotate",
// "-i", movie, then the filters. ffmpeg copies the movie's display matrix into a MOV or MP4 output
// unless it turned the picture itself; when the picture has one (`p.matrix`) and `mapped` is true,
// the filters run in a graph of two inputs (the second an empty picture that is thrown away), whose
// output ffmpeg ties to no input stream and so writes no matrix: the words then map the graph's
// output ("-map" "[v]") and the caller maps the movie's other streams itself. Otherwise the filters
// follow as "-vf" (none when empty) and the caller maps what it wants.
QStringList ffmpegInput(const QString& movie, const ExportPicture& p, const QString& filters, int stream,
                        bool mapped);

} // namespace media
