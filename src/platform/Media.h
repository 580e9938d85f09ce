#pragma once
// The movie layer over the FFmpeg libraries: presence, duration and single frames.
#include <QImage>
#include <QString>

namespace media {

// True when the movie libraries answer (VISTRELLE_NO_MEDIA=1 makes it false, for tests).
bool available();

// Duration in seconds, or a negative number when the file is no movie we can read.
double duration(const QString& path);

// The frame shown at the given second (the first frame at or after it), as an RGB picture; a
// second at or past the end gives the last frame. A null image when the file has no video.
QImage frameAt(const QString& path, double seconds);

} // namespace media
