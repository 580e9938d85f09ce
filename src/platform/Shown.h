#pragma once
// What a movie file shows, as its packets and edit lists tell, without decoding: when each picture
// of each picture track starts showing, and which stretches of time each sound track plays. The
// parts check of the splits lays this out for the movie and for its parts.
#include <QString>

#include <atomic>
#include <vector>

namespace media {

// ---- What a split's parts may differ by from the movie (the parts check; README, "What it does") ----

// A tick of the containers' rounding: Matroska keeps milliseconds, and a time converted to another
// time base lands within one of them. Two times that differ by no more are the same time.
constexpr double kTick = 0.001;
// The pictures a cut may lose just before it: the B pictures that lean on both sides of the cut
// (README, "What it does not do").
constexpr int kLostAtCut = 2;
// The sound a cut may lose or repeat: one frame of its codec (Vorbis in Matroska), at most this.
constexpr double kMostSoundAtCut = 0.1;
// A part's sound may sit off its pictures by half a frame of its codec (Sound::frame) and a tick.
inline double syncAllowance(double soundFrame) { return soundFrame / 2 + kTick; }
// A part may lack a track where the movie shows or plays it within the part's stretch for no more
// than one frame of its pictures, or one usual packet of its sound (Sound::packet: a cut within a
// packet gives it whole to one side, and PCM in an AVI comes in chunks of many frames), and a tick.

struct Stretch {
    double from = 0, to = 0;   // seconds on the file's time line
};

struct Shown {
    bool readable = false;   // the file opened as a movie or sound file
    struct Pictures {
        std::vector<double> starts; // where each picture starts showing, in showing order
        std::vector<int> sizes;     // each one's packet size, in the same order
        double end = 0;             // where the last one stops showing
        bool edited = false;        // `end` is where its track's edit ends, not its last packet's length
        double frame = 0;           // the usual step from one picture to the next (one frame)
    };
    struct Sound {
        // The times it plays, in order and apart: each stretch a run of packets that follow one
        // another (within the containers' rounding); a packet plays until the next one starts at
        // the latest.
        std::vector<Stretch> stretches;
        // One frame of its codec: the codec's fixed frame (AAC's 1024 samples, MP3's 1152 or 576,
        // AC-3's 1536), one sample of PCM, else (Vorbis, Opus) the usual packet's length.
        double frame = 0;
        double packet = 0;          // the usual packet's length (PCM in AVI: a chunk)
    };
    // Every picture track (cover pictures aside) and every sound track, in the file's order; a track
    // may hold nothing.
    std::vector<Pictures> pictureTracks;
    std::vector<Sound> soundTracks;
};

// Reads every packet of the file's picture tracks (not cover pictures) and sound tracks, on the
// file's own time line as the movie libraries place them: a MOV's edit lists applied (the packets
// they hide left out, sound cut to the sample where an edit starts or ends, the last picture
// shown to the end of its track's edit, a picture that starts there not shown), a sound packet's
// length taken from the container, else from the codec (a frame's samples, PCM's bytes), else the
// packets' usual step. A packet without a time is left out; subtitles and data are not read. The
// packets are read once, never decoded: a file's reading costs what reading its bytes does (a 1.5 GB
// movie just written: half a second). The indexes are not enough: a MOV's holds the pictures'
// decoding times only, an AVI's counts PCM by the byte, chunk by chunk. `stop`, when given, is
// looked at between packets and within the libraries' reads: once it is true the reading gives
// up, and the answer is not readable.
Shown shown(const QString& path, const std::atomic_bool* stop = nullptr);

} // namespace media
