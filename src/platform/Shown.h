#pragma once
// What a movie file shows, as its packets and edit lists tell, without decoding: when each of its
// pictures starts showing, and which stretches of time its sound plays. The parts check of the
// splits lays this out for the movie and for its parts.
#include <QString>

#include <atomic>
#include <vector>

namespace media {

// What containers round times to: Matroska keeps milliseconds, and a stream's times converted to
// another time base may land a tick off.
constexpr double kTimeRounding = 0.002;

struct Stretch {
    double from = 0, to = 0;   // seconds on the file's time line
};

struct Shown {
    bool readable = false;   // the file opened as a movie or sound file
    struct Pictures {
        bool present = false;       // the file has a picture stream (which may hold no picture)
        std::vector<double> starts; // where each picture starts showing, in showing order
        std::vector<int> sizes;     // each one's packet size, in the same order
        double end = 0;             // where the last one stops showing
        bool edited = false;        // `end` is where its track's edit ends, not its last packet's length
        double frame = 0;           // the usual step from one picture to the next (one frame)
    } pictures;
    struct Sound {
        bool present = false;
        // The times it plays, in order and apart: each stretch a run of packets that follow one
        // another (within the containers' rounding); a packet plays until the next one starts at
        // the latest.
        std::vector<Stretch> stretches;
        double frame = 0;           // the longest packet read (one frame of its codec as a rule)
    } sound;
};

// Reads every packet of the file's picture stream (not a cover picture) and sound stream, on the
// file's own time line as the movie libraries place them: a MOV's edit lists applied (the packets
// they hide left out, sound cut to the sample where an edit starts or ends, the last picture
// shown to the end of its track's edit, a picture that starts there not shown), a sound packet's
// length taken from the container, else from the codec (a frame's samples, PCM's bytes), else the
// packets' usual step. A packet without a time is left out. The packets are read, never decoded:
// a file's reading costs what reading its bytes does (a 1.5 GB movie just written: half a second).
// The indexes are not enough: a MOV's holds the pictures' decoding times only, an AVI's counts PCM
// by the byte, chunk by chunk. `stop`, when given, is looked at between packets and within the
// libraries' reads: once it is true the reading gives up, and the answer is not readable.
Shown shown(const QString& path, const std::atomic_bool* stop = nullptr);

} // namespace media
