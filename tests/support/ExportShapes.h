#pragma once
// The movies the exports' shape tests are made of, and what a player shows of an export: its size
// as stored, widened by its pixels' shape, then turned by its matrix.
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

namespace testsupport {

// A short movie whose picture has the corner movie's colours (no black anywhere: bars show), stored
// at `size` with pixels of shape `sar` ("2/1"), turned by a matrix of `degrees` clockwise (any angle),
// shown by players at `shown` (the nearest right angle taken). H.264 with AAC sound in a MOV, or
// with MP3 sound and its first box renamed for the tools that hand such a movie to mencoder.
struct ShapedMovie {
    const char* name;
    const char* size;
    const char* sar;
    double degrees;
    QSize shown;
    // Whether the picture comes out turned a quarter clockwise (its corners "white red blue green"),
    // or upright ("red green white blue").
    bool quarter() const;
};
// The four movies: pixels 2:1 turned 90°, a DVD's 720x480 at 16:9, a phone's 9:16 portrait, a
// 70° matrix.
const QList<ShapedMovie>& shapedMovies();
bool makeShapedMovie(const QString& path, const ShapedMovie& m, bool forMencoder = false);

// What ffprobe reads of a file's first picture track.
struct ShownLook {
    QSize stored;
    int sarNum = 1, sarDen = 1;   // 1:1 where it gives none
    int rotation = 0;             // of its display matrix, degrees
    bool read = false;
    // The size players show it at.
    QSize shown() const;
};
ShownLook shownLook(const QString& path);

// `got` has the shape of `want` within `pixels` (its width at its own height against want's).
bool sameShape(QSize got, QSize want, double pixels = 2.0);

// The part of a picture that is not black bars (the box around every pixel that is not near black).
QRect pictureInside(const QImage& frame);

} // namespace testsupport
