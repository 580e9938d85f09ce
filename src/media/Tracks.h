#pragma once
// A movie's tracks as a tool chooses among them: what each holds, which the movie plays, and the
// clock its times count in. The header only: no packet is read.
#include <QList>
#include <QString>

namespace media {

struct Track {
    enum class Kind { Picture, Sound, Subtitles, Other };
    int index = -1;            // the stream's number in the file, as ffmpeg's -map counts it
    Kind kind = Kind::Other;
    bool enabled = false;      // marked as a track the movie plays
    bool cover = false;        // a cover picture, not the movie's pictures
    bool text = false;         // subtitles held as text (not as pictures)
    int clockNum = 0, clockDen = 0;   // one tick of the track's times, in seconds: num/den
};

// The file's tracks in their order; empty when it is no movie the libraries read.
QList<Track> tracks(const QString& path);

} // namespace media
