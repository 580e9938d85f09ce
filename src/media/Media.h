#pragma once
// The movie layer over the FFmpeg libraries: presence, duration, single frames and cutting.
#include <QImage>
#include <QString>

#include <atomic>
#include <memory>
#include <vector>

namespace media {

// True when the movie libraries answer (VISTRELLE_NO_MEDIA=1 makes it false, for tests).
bool available();

// For tests: every reading of the movie layer opened from now on of the file at `path` fails with
// an input/output error (EIO) where it reads at or past byte `offset`, as a file on a bad sector
// does. An empty path ends it.
void setReadFaultForTests(const QString& path, qint64 offset);

// For tests: the decoding of a long movie's pictures that sQTime's proofs compare clips with is cut
// into pieces of `seconds` (from 2 s), whatever the movie's length; 0 ends it.
void setDecodingPiecesForTests(double seconds);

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
// Which picture and sound are read: by default the ones FFmpeg ranks best (as ffmpeg and most players
// take them); an export that names a track ("0:V:0", "0:a:N") is compared with that track: its
// place among the file's picture tracks (cover pictures not counted) or sound tracks.
struct Tracks {
    int picture = -1;   // -1: the best
    int sound = -1;     // -1: the best
};
Facts streams(const QString& path, Lengths lengths = Lengths::Measured, const std::atomic_bool* stop = nullptr,
              Tracks tracks = {});

// Where the pictures of a movie's picture track (`track`: its place among the file's picture tracks,
// cover pictures not counted, as "0:V:N" names it) lie on the time line ffmpeg's command line reads
// the movie on: from the file's start as the libraries place it (the earliest of all its streams'
// starts), edit lists applied. `first`: where the first picture is shown (negative where unknown);
// `rateNum`/`rateDen`: the rate the libraries guess for the track (0/0 where none), whose slots its
// pictures' times keep to but for the container's rounding to ticks of the track's time base
// (`tickNum`/`tickDen` seconds, 0/0 where unknown: Matroska writes milliseconds).
struct PictureClock {
    double first = -1;
    int rateNum = 0, rateDen = 0;
    int tickNum = 0, tickDen = 0;
};
PictureClock pictureClock(const QString& path, int track = 0);

// The frame shown at the given second (the first frame at or after it), as an RGB picture; a
// second at or past the end gives the last frame. A null image when the file has no video. The
// picture is as players show it (Turn.h): its width scaled by its pixels' shape, the stored height
// kept, then turned and mirrored as its track's matrix says (a 320 x 240 picture turned 90 degrees
// gives 240 x 320; shown at 8:3, its pixels 2:1, it gives 640 x 240, and turned 240 x 640).
QImage frameAt(const QString& path, double seconds);

// The time line that Cutter cuts on runs from where the movie starts showing pictures to where it
// stops, as the movie shows them: with its edit lists applied as QuickTime applies them (a start
// offset or an empty edit moves its start: a movie cut from a longer one may start at 2.5 s, and its
// clips are counted from there, not from 0; an edit that starts between two pictures shows the
// earlier one first, from there; one that ends before the last picture hides it); in a movie without
// pictures, from its sound's start to its end. Its end is read from the packets of the file's last
// seconds (a header may give more or less than they do). Opening a long movie reads its index: tens
// of milliseconds.
//
// A movie is cut into clips of d seconds on it, at cuts d apart. A cut moves to the first picture
// shown at or after it where that picture starts before the next cut: the picture on screen at the
// cut stays whole in the clip before. Where no picture starts before the next cut (a pause, a slide
// held for seconds), the picture on screen is held across the cut: it is shown in each clip whose
// stretch it covers, each clip showing what the movie shows over its own stretch.
//
// The clips start at the time line's start and at each cut up to the last one at or before which a
// picture starts, and at each further cut from which the last picture still covers a whole clip
// length: none starts within a last picture that runs a little past a cut. So every picture is in
// one clip from its start to its end, but for pictures held across cuts. The first clip also holds
// any sound before the first picture and the last one any after the last picture, so that no clip
// is sound alone.
//
// cutFacts() reads what that takes: the time line's length in seconds and where its last picture
// starts, and the same on its stream's own clock. A negative length: no movie we can read.
struct CutFacts {
    double length = -1;
    double lastStart = -1;
    // The time line's stream's time base (num/den), and where the line starts, where its last picture
    // starts and where it ends, in ticks of that time base, as the cutter reads them.
    int num = 1, den = 1;
    qint64 origin = 0, lastStartAt = 0, endAt = 0;
};
CutFacts cutFacts(const QString& path);
// The facts of a time line known by its length alone (its last picture starting just before its
// end): clipCount() gives its length over the clip length, raised to the next whole number.
CutFacts lineOfLength(double seconds);
// The number of clips of `seconds` that the cutter writes, each showing something (0 for a movie that
// shows nothing): the window counts with it, and the split cuts that many.
double clipCount(const CutFacts& facts, double seconds);

// Cuts clips of one movie, which stays open between them (opening a long movie reads its whole
// index). cut() writes the clip from the cut at `start` to the next cut, `length` seconds on (an
// infinite length: to the movie's end), on the time line cutFacts() measures, as a MOV file at
// outPath, without re-encoding.
//
// Each bound moves as the split's cuts do (see above, the cut after it being one `length` further
// on): to the first picture shown at or after it where that picture starts before the following
// cut (the first clip starts at the time line's start); else it stays, within a held picture. So
// the clips show each picture once, from its start to its end, but for a picture held across a
// cut, which each clip it covers shows over its own stretch; their sound goes with them.
//
// The clip shows exactly what the movie shows over its stretch, in order. Its pictures are copied
// from the last key frame shown at or before the stretch's start, and a picture shown after the end
// that one of the stretch needs for decoding (the next key frame of an open group, the P and B
// pictures a B picture refers to) is kept with the pictures before it, at the clip's end and
// without length. The clip's edit lists hide what lies outside the stretch, so a picture on screen
// at its start (held, or the movie's first, which its edit list may start to show within it) is
// shown from the clip's 0. Its last picture is shown to where the movie's next one in showing order
// starts, or to the stretch's end where it is held past it (the last clip's, to where the movie
// stops showing it), whatever length its packet has in decoding order.
//
// The sound is copied from the packet that holds the stretch's start to the one that holds its end,
// with the packets before the first that the decoder needs (a sound frame decodes right only after
// the one before it; MP3's after four), hidden by the sound track's edit list, which also ends the
// sound at the stretch's end, hiding the rest of the last frame (the next clip plays it from
// there): the clips play each sample of the movie once; the first clip takes the sound from where
// the movie starts playing it, the last to where the movie stops. A stretch that holds no sound
// gives a clip without a sound track.
//
// Beside them the clip holds the movie's subtitles (a cue across a cut in both clips, each over its
// own stretch), its GPMF data track (each packet in the clip it starts in, at its time), its
// chapters that start within the stretch and its timecode, from the clip's first picture; the data
// tracks the MOV writer cannot describe are left out (media/ClipExtras.h).
//
// Where the stream's own marks cannot prove that decoding begun at the clip's first packet gives the
// movie's pictures (a recovery point, pictures reordered without composition offsets, headers that
// cannot be read), the clip's first pictures are decoded as players decode the clip and compared,
// picture by picture (times and pixels), with the movie's own, decoded from far enough back that an
// earlier start changes nothing; where they differ the clip is cut again with a longer lead-in, and
// refused (refusal()) where that does not make it whole.
//
// The clip is written under a temporary name beside outPath and renamed onto it only when
// complete, so an existing file there is replaced only by a whole clip. True when the clip is in
// place; false on failure, when outPath is the movie itself, or when *stop became true (every
// reading and writing looks at it; the unfinished clip is removed).
class Cutter {
public:
    explicit Cutter(const QString& path, const std::atomic_bool* stop = nullptr);
    ~Cutter();
    Cutter(const Cutter&) = delete;
    Cutter& operator=(const Cutter&) = delete;
    bool cut(double start, double length, const QString& outPath);
    // The same for a run of clips, their proofs by decoding going on beside the next cuts (a few at
    // once, each on a thread of its own): true once the clip is written; it goes into place once
    // proved, and a clip whose proof fails is cut again, at a later cutAhead() or at settle(). False
    // when this clip or one cut before could not be cut (failedClip(): its outPath) or *stop became true.
    bool cutAhead(double start, double length, const QString& outPath);
    // Waits for the proofs of the clips cut so far, cutting again those that fail: true once all of
    // them are in place.
    bool settle();
    // How many of the clips cut, counted from the first, are in place.
    int inPlace() const { return inPlace_; }
    // The outPath of the clip that the last cut(), cutAhead() or settle() failed on.
    QString failedClip() const { return failed_; }
    // Where the last cut() failed because no lead-in made the clip show the movie's pictures as the
    // movie shows them (decoding its opening proved it): the stretch of the movie's pictures that
    // players would lose or see otherwise, in seconds on the time line.
    struct Refusal {
        bool refused = false;
        double from = 0, to = 0;
    };
    Refusal refusal() const { return refusal_; }
    // Where the last cut() failed because the movie could not be read on (a part of the file that
    // cannot be read, its pictures' decoding failing): why, as the system says it
    // ("Input/output error") or, for a fault the system does not name, the libraries; empty otherwise.
    QString unreadable() const;

private:
    Refusal refusal_;
    int unreadable_ = 0;
    struct Movie;
    struct Cut;       // one clip being cut: its tracks, the packets held, and the steps
    struct Pending;   // a clip cut, its proof to come
    struct Proving;   // the threads that prove clips
    bool write(Pending& p);
    bool harvest(bool wait);
    std::unique_ptr<Movie> movie_;
    std::vector<std::unique_ptr<Pending>> pending_;   // the clips cut, not all in place, in order
    std::unique_ptr<Proving> proving_;
    int inPlace_ = 0;
    uint64_t cuts_ = 0;   // the clips cut so far, counting each cut again
    QString failed_;
};

} // namespace media
