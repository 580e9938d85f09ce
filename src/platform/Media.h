#pragma once
// The movie layer over the FFmpeg libraries: presence, duration, single frames and cutting.
#include <QImage>
#include <QString>

#include <atomic>
#include <memory>

namespace media {

// True when the movie libraries answer (VISTRELLE_NO_MEDIA=1 makes it false, for tests).
bool available();

// Duration in seconds, or a negative number when the file is no movie we can read.
double duration(const QString& path);

// What a file holds, as its packets tell: whether it has a picture and sound, where each starts and
// ends and the sound's sample rate. Both times are on the file's own time line, which starts at the
// earlier of the streams' starts: sound that begins 24 s after the picture has start 24.
struct StreamFacts {
    bool present = false;
    double seconds = 0;      // where its last packet ends (with no packet at all: what the header says)
    int sampleRate = 0;      // sound only; 0 when unknown
    double start = 0;        // where its first packet begins (with no packet at all: `seconds`)
    double frame = 0;        // the longest packet read (one frame as a rule); 0 when none was read
    // How long the stream plays, from its first packet to the end of its last: 0 for a stream that
    // has no packet.
    double span() const { return seconds > start ? seconds - start : 0; }
};
struct Facts {
    bool readable = false;   // the file opened as a movie or sound file
    StreamFacts picture, sound;
};
// Reads the header and the first packets, then the packets of the last seconds for each stream's
// real end (a header written by a program that was stopped may claim more or less than the file
// holds); goes further back only for a stream with no packet in that tail, and reads the whole
// file, opened afresh and skipping the streams whose end is known, only when nothing else tells. A
// packet without a length lasts as its stream's frame rate or step between packets says. No
// decoding where the header gives the streams' facts: a few milliseconds a file; the whole read of
// a long file whose sound stops early takes longer, so callers that must not wait read on another
// thread (any thread may call it). A stream whose first packet does not come among the file's first
// ones (sound that starts minutes late) is looked for from the start until it comes, the other
// streams skipped: the longer the wait, the longer that reading.
// With Lengths::Skipped only the header and the first packets are read: whether each stream is
// there and the sound's rate, every length 0 (a few milliseconds whatever the file).
// `stop`, when given, is looked at by every reading (between packets and within the libraries'
// own reads): once it is true the reading gives up and returns at once, with readable false.
enum class Lengths { Measured, Skipped };
Facts streams(const QString& path, Lengths lengths = Lengths::Measured, const std::atomic_bool* stop = nullptr);

// The frame shown at the given second (the first frame at or after it), as an RGB picture; a
// second at or past the end gives the last frame. A null image when the file has no video.
QImage frameAt(const QString& path, double seconds);

// The time line that Cutter cuts on runs from the first picture shown to the end of the last one, as
// the movie libraries place them with the file's edit lists applied (a start offset or an empty edit
// moves its start; a movie cut from a longer one may start at 2.5 s, and its clips are counted from
// there, not from 0); in a movie without pictures, from its sound's start to its end. Its end is read
// from the packets of the file's last seconds (a header may give more or less: the movie's header
// counts an empty edit in, and an edit list may end between pictures). Opening a long movie reads its
// index: tens of milliseconds.
// A movie is cut into clips of d seconds on it: clip i holds the pictures (in a movie without
// pictures, the sound frames) that start in [d(i-1), di), each shown to where the next one in showing
// order starts, the movie's last one to the time line's end; so the clips are as many as the
// stretches up to the one in which the last picture starts, and none holds a picture twice. The first
// clip also holds any sound before the first picture and the last one any after the last picture, so
// that no clip is sound alone. cutFacts() reads what that takes: the time line's length in seconds,
// where its last picture starts, and how many pictures it holds (the header's count, else its rate
// over its length; 0 when unknown). A negative length: no movie we can read.
struct CutFacts {
    double length = -1;
    double lastStart = -1;
    qint64 frames = 0;
};
CutFacts cutFacts(const QString& path);
// The number of clips of `seconds` (floor(lastStart / seconds) + 1; 0 for a movie that shows nothing).
double clipCount(const CutFacts& facts, double seconds);
// A length, to the millisecond, that gives clipCount() as ceil(length / d) for every whole number of
// seconds d: the time line's length, or less where the last picture runs past a whole second (the
// window counts its clips from a length, and its clip lengths are whole seconds).
double countingLength(const CutFacts& facts);

// Cuts clips of one movie, which stays open between them (opening a long movie reads its whole
// index). cut() writes the stretch of the movie from `start` on that lasts `length` seconds (an
// infinite length: to the movie's end), on the time line cutFacts() measures, as a MOV file at
// outPath, without re-encoding. The stretch's bounds are moved to picture starts: it runs from the
// first picture shown at or after `start` (the first clip: from the time line's start) to the first
// one shown at or after `start + length`, which is where the next clip starts, so the clips show
// each picture once, from its start to its end, and their sound with them. The clip shows exactly the
// movie's pictures of its stretch, in order: its pictures are copied from the last key frame shown at
// or before the stretch's start, and a picture shown after the end that one of the stretch needs for
// decoding (the next key frame of an open group, the P and B pictures a B picture refers to) is kept
// with the pictures before it, at the clip's end and without length; the clip's edit lists hide what
// lies outside the stretch. Its last picture is shown to where the movie's next one in showing order
// starts (the last clip's to the end of the movie's last picture), whatever length its packet has in
// decoding order. The sound is copied from the packet that holds the stretch's start to the one that
// holds its end, with the packet before the first for the decoder's priming (a sound frame decodes
// right only after the one before it), hidden by the sound track's edit list, which also ends the
// sound at the stretch's end, hiding the rest of the last frame (the next clip plays it from there):
// the clips play each sample of the movie once; the first clip takes the sound from its beginning.
// A stretch that holds no sound gives a clip without a sound track. The clip is written under a
// temporary name beside outPath and renamed onto it only when complete, so an existing file there is
// replaced only by a whole clip. True when the clip is in place; false on failure, when outPath is
// the movie itself, or when *stop became true (every reading and writing looks at it; the unfinished
// clip is removed).
class Cutter {
public:
    explicit Cutter(const QString& path, const std::atomic_bool* stop = nullptr);
    ~Cutter();
    Cutter(const Cutter&) = delete;
    Cutter& operator=(const Cutter&) = delete;
    bool cut(double start, double length, const QString& outPath);

private:
    struct Movie;
    struct Cut;   // one clip being cut: its tracks, the packets held, and the steps
    std::unique_ptr<Movie> movie_;
};

} // namespace media
