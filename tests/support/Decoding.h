#pragma once
// What ffmpeg and ffprobe read of a movie and of the clips cut from it, and the checks that the
// clips show what the movie shows, each over its stretch. Each file is read once while it stays as
// it is: the checks ask again and again, and the answers are kept.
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

// The number of `bytes` bytes at `at`, most significant first (bytes past the end read as none).
quint64 bigEndian(const QByteArray& b, qsizetype at, int bytes);
// The boxes inside [from, to) of a MOV or MP4 file's bytes: each one's type and where its contents
// lie; the reading stops at a box that does not fit.
struct Box {
    QByteArray type;
    qsizetype begin, end;
};
QList<Box> boxes(const QByteArray& b, qsizetype from, qsizetype to);

// What a movie shows, as ffmpeg decodes its pictures: each picture shown, in showing order, with where
// it starts and stops being shown, in its stream's time base, and the MD5 of its pixels. A MOV or MP4
// file is judged by what its tables and its picture track's edit list show, as QuickTime shows it
// (FFmpeg's own reading starts a track whose edit begins between two pictures on the later one, and
// takes the last picture's length from a guess): every picture from its start to the next one's, the
// last to where the edit list ends; the edit list starts showing at its start the picture on screen
// there, and shows none past its end. A picture shown nowhere is left out. Other files are judged as
// ffmpeg plays them.
struct Decoded {
    qint64 num = 0, den = 1;
    QList<qint64> at;      // where each picture starts being shown (at the latest, where the movie starts)
    QList<qint64> until;   // and where it stops
    qint64 end = 0;        // where the last picture shown stops being shown
    std::vector<std::string> md5;
    qint64 scale = 0;      // the time scale of the edit list it is judged by (0: none)
};
Decoded decoded(const QString& path);

// The pictures a player shows of a file, in order, each one's MD5: FFmpeg's decoding with the file's
// edit lists applied, as players open a MOV or MP4 file (decoding begins at the sync sample at or
// before the start of its picture track's edit, the pictures the edit hides are not shown), never
// with them ignored.
std::vector<std::string> played(const QString& path);

// One sound track of a file as ffprobe reads it (edit lists applied): where it starts and ends, where
// its edit list ends it (-1 without one), and its rate.
struct SoundTrack {
    double start = 0, end = 0, editEnd = -1;
    int rate = 0;
};

// What ffprobe reads of a file's first picture and sound stream (edit lists applied): whether each is
// there, where each starts, the picture's time base and the sound's rate; and every sound track.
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
    std::vector<SoundTrack> sounds;   // every sound track, in the file's order (the first is the one above)
};
Probed probed(const QString& path);

// Reads the files (what decoded(), probed() and samples() tell), a few at a time, so that the asking
// that follows finds them read.
void readAhead(const QStringList& paths);

// The sound of a file as ffmpeg plays it (edit lists applied): one channel of 16-bit samples at its own
// rate; of its first sound track, or of its `track`-th (from 0; none where it has no such track).
std::vector<qint16> samples(const QString& path);
std::vector<qint16> samples(const QString& path, int track);

// Ends the picture track's edit list (a MOV or MP4 file's single edit) `seconds` after it starts.
bool endPictureEdit(const QString& path, double seconds);

// Where clip i (from 1) starts on the movie's own clock: the first clip at the time line's start,
// `origin`; clip i at its cut, `origin` plus `seconds` times i - 1, moved to the start of the first
// picture the movie shows at or after the cut where that picture starts before the next cut. Where
// none does, a picture is held across the cut, and the clip starts at the cut itself; where no
// picture starts after the cut and the movie ends before the next cut, there is no such clip
// (HUGE_VAL). Each clip holds its pictures and its sound from its start up to the next clip's, and its
// own time 0 is its start.
double clipStart(const Decoded& movie, double origin, double seconds, int i);

// Every clip shows what the movie shows over its stretch of the time line that starts at `origin`:
// the movie's pictures on screen there, in order, each from where it starts (or the clip's 0, for one
// on screen at the clip's start) to where it stops (or the clip's end, for one held past it), on the
// clip's clock; none is without a picture. The clips show the movie's time line once
// (expectTimeLineShownOnce). And each clip as a player opens it (played()) shows those pictures, in
// order: a picture held across a clip's start too; the first clip's start as a player shows the
// movie's.
void expectPicturesSplit(const QString& film, const QStringList& clips, double seconds, double origin);

// The clips' picture edit lists (their empty edits aside) add up to the movie's time line, from its
// first picture shown to where its last one stops, within one tick of each clip's time scale and of
// the movie's: no clip shows again a stretch the one before has shown, none ends a picture early.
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
