#pragma once
// What ffmpeg and ffprobe read of a movie and of the clips cut from it, and the checks that the
// clips hold the movie's pictures and sound, each in its stretch.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <string>
#include <vector>

namespace testsupport {

// Runs ffmpeg with the arguments; true when it ended well. Its standard output goes to *out.
bool ffmpeg(const QStringList& args, QByteArray* out = nullptr);

// What a movie shows and plays, as ffmpeg decodes it (edit lists applied): each picture's time in
// its stream's time base as the file gives it and the MD5 of its pixels, in order, where the last one
// stops, and how many seconds of sound it plays.
struct Decoded {
    qint64 num = 0, den = 1;
    QList<qint64> at;
    qint64 end = 0;   // where the last picture shown stops being shown (its time and its duration)
    std::vector<std::string> md5;
    double sound = 0;
};
Decoded decoded(const QString& path);

// What ffprobe reads of a file's first picture and sound stream (edit lists applied): whether each is
// there, where each starts, the picture's time base and the sound's rate.
struct Probed {
    bool picture = false, sound = false;
    double pictureStart = 0, soundStart = 0;
    double pictureEnd = 0, soundEnd = 0;   // where each ends (the stream's start and duration)
    // Where each ends as its edit list says (a MOV or MP4 file; -1 without one): FFmpeg gives a
    // track's duration from its samples instead.
    double pictureEditEnd = -1, soundEditEnd = -1;
    // How long the picture's edit list shows nothing before its first picture (its empty edits at
    // its start), and the file's movie time scale, the unit of its edit lists (0 without one).
    double pictureEmpty = 0;
    qint64 scale = 0;
    qint64 num = 1, den = 1;
    int rate = 0;
};
Probed probed(const QString& path);

// The sound of a file as ffmpeg plays it (edit lists applied): one channel of 16-bit samples at its own rate.
std::vector<qint16> samples(const QString& path);

// Where clip i (from 1) starts on the movie's own clock: the start of the first picture the movie
// shows (in showing order, edit lists applied) at or after the nominal cut, `origin` (the time line's
// start) plus `seconds` times i - 1; the first clip's is the time line's start. Each clip holds its
// pictures and its sound from its start up to the next clip's, and its own time 0 is its start.
double clipStart(const Decoded& movie, double origin, double seconds, int i);

// Every clip decodes to the movie's pictures shown in its stretch of the time line that starts at
// `origin`, in order; none is without a picture; together they are all the movie's pictures. Each
// clip's picture track ends where the next clip starts (its first picture at its time 0), and the
// clips show the movie's time line once (expectTimeLineShownOnce).
void expectPicturesSplit(const QString& film, const QStringList& clips, double seconds, double origin);

// The clips' picture edit lists (their empty edits aside) add up to the movie's time line, from its
// first picture shown to where its last one stops, within one tick of each clip's time scale: no clip
// shows again a picture the one before has shown to its end, none ends a picture early.
void expectTimeLineShownOnce(const Decoded& movie, const QStringList& clips);

// Every clip's sound plays the movie's own samples from its first one (within `units`), placed where the
// movie plays them (a clip whose stretch begins before the sound does starts its sound later), and
// lasts its stretch's share of the movie's sound within one sound frame. A clip whose stretch holds
// no sound has no sound track. The first clip starts at the earlier of the picture and the sound.
// Returns the clips' samples one after the other, each clip's up to where the next one's start: the
// movie's sound, each sample once, when the clips hold it all. Each clip's sound track ends where the
// next clip starts, with its picture track (within a sample and the rounding to the clip's time scale;
// not where the movie's sound ends within the clip): its edit list hides the rest of its last frame,
// which FFmpeg's decoder still gives (what a clip plays is taken to that end), and all the clips play
// the movie's sound within one frame.
std::vector<qint16> expectSoundSplit(const QString& film, const QStringList& clips, double seconds, double origin, int frame,
                                     int units = 4);

} // namespace testsupport
