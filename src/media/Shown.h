#pragma once
// What a movie file shows, as its packets and edit lists tell, without decoding: when each picture
// of each picture track starts showing, which stretches of time each sound track plays, and each
// packet as a number that tells its bytes apart (its size and a hash of them). The parts check of
// the splits lays this out for the movie and for its parts, and finds the movie's own packets in
// them.
#include "media/ExactTime.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <vector>

namespace media {

struct Stretch {
    double from = 0, to = 0;   // seconds on the file's time line
};

// A packet's bytes as one number: its size and a fast hash of every one of its bytes. Two packets with the same number hold the same bytes, as near as the check
// needs to know.
uint64_t bytesOf(const uint8_t* data, int size);
// The packet's size that its number tells (up to 16 MB).
inline int sizeOf(uint64_t bytes) { return int(bytes >> 40); }

// One packet of a track: the time it is shown or played on the file's time line (cut to where its
// track's edit list shows it), and its bytes (bytesOf).
struct Packet {
    double from = 0, to = 0;
    uint64_t bytes = 0;
    // Its time stamp as the file wrote it, exactly (before any edit cuts it; PCM's places: where its
    // samples' count puts them), where the track tells its half tick.
    ExactTime at;
};

// How a player is told to show a track: its turn (the picture track's display matrix, in whole
// degrees anticlockwise, and whether it mirrors the picture), the shape of its pixels (the container's
// sample aspect ratio, else the codec's, 1 where neither tells), and whether the track is marked to
// be played (the default disposition: a MOV track's enabled flag, a Matroska track's default flag).
struct Look {
    int turn = 0;
    bool mirrored = false;
    double pixelAspect = 1;
    bool marked = false;
};

struct Shown {
    bool readable = false;   // the file opened as a movie or sound file
    struct Pictures {
        std::vector<double> starts;   // where each picture starts showing, in showing order
        std::vector<uint64_t> bytes;  // each one's packet (bytesOf), in the same order
        double end = 0;               // where the last one stops showing
        bool edited = false;          // `end` is where its track's edit ends, not its last packet's length
        double frame = 0;             // the usual step from one picture to the next (one frame)
        // Each start exactly, in the same order, as the file wrote it in its track's time base; and
        // half a tick of that base, the most each is off by (zero in an AVI, whose times are exact
        // counts of its stream's clock). None: `starts` are the times (to the microsecond).
        std::vector<ExactTime> times;
        ExactTime half;
        Look look;
        // Every packet of the track in decoding order (the file's), those its edit list hides
        // included: what a decoder is given to show its pictures. Empty where not told (a made-up
        // file's).
        struct Coded {
            uint64_t bytes = 0;   // bytesOf, as in `bytes`
            // A key frame: one the file marks so that is a true intra picture, where a decoder can
            // start and every picture after it comes out whole (MPEG-4 part 2: an I-VOP, never the
            // stand-in of a packed B-frame an AVI index marks too; H.264: an IDR picture, or a
            // recovery point of its own picture that leans on no other, as x264's open-group I
            // pictures; HEVC: an IRAP picture; media/NalUnits.h); or, where a part begins at a place
            // its headers cannot prove (see `recovers`), one that decoding proved (proveOpenings).
            bool key = false;
            // The file marks it as a key frame (FFmpeg's mark, and the containers' it writes), a true
            // one or not.
            bool marked = false;
            // Where decoding may start at it: how many packets on, in decoding order, lies the
            // picture from which on (in showing order) decoding begun here gives the movie's
            // pictures. 0: a key frame; more: an H.264 recovery point (x264's intra refresh), whose
            // pictures shown before that are not whole (FFmpeg's decoder shows none of them); -1: no
            // decoder starts here (not marked, or marked but neither; or a recovery point whose
            // pictures the track never makes whole). 0 and no key frame: a place the file says
            // decoding gives whole pictures at once that its headers cannot prove (an H.264 recovery
            // point whose count says 0 on a picture that leans on others, which some writers put
            // where the pictures come out whole only later; a packet whose headers cannot be
            // read): only decoding tells
            // (proveOpenings), and until it does no part begins there.
            int recovers = -1;
            // A leading picture: decoded after the key frame before it and shown before it (an open
            // group's B pictures, HEVC's RASL pictures), so that it leans on pictures before that key
            // frame too. A stream cut at that key frame cannot show it on either side.
            bool leads = false;
            int shown = -1;   // which of `starts` it shows; -1: none (hidden by the edit list)
        };
        std::vector<Coded> coded;
        // The packet of `coded` at which a player begins decoding the track: in a MOV or MP4 track
        // with an edit list, the last one the file marks as a key frame that is shown at or before
        // the edit's start (where none is, the last one shown by then: FFmpeg's reading); the
        // packets before it are never decoded. Elsewhere the first.
        int decodedFrom = 0;
        int stream = -1;   // the file's stream (-1: a made-up file's)
    };
    struct Sound {
        // The times it plays, in order and apart: each stretch a run of packets that follow one
        // another (within the containers' rounding); a packet plays until the next one starts at
        // the latest.
        std::vector<Stretch> stretches;
        // One frame of its codec: the codec's fixed frame (AAC's 1024 samples, MP3's 1152 or 576,
        // AC-3's 1536), one sample of PCM, else (Vorbis, Opus) the usual packet's length. The sound a
        // DV stream carries in its pictures: one DV frame's samples, its usual packet.
        double frame = 0;
        // The same exactly (zero where not told: a made-up file's).
        ExactTime frameTime;
        double packet = 0;          // the usual packet's length (PCM in AVI: a chunk)
        // Its packets in order, each lasting its codec's frame where the codec has one (never the
        // length a container gives a packet before a gap in the sound), cut to its track's edit.
        // PCM's (`placed`): places in its samples instead, each lasting the samples that tell it.
        std::vector<Packet> packets;
        // Its packets are its codec's frames, which the splits copy whole: the movie's packets are
        // found in the parts by their bytes. PCM's are not: its packets are runs of samples that each
        // file groups as it was written.
        bool framed = false;
        // PCM whose `packets` are places its samples choose, read across its packets as one run
        // (where a hash of 8 samples meets a condition, about one sample in 256; never in a
        // silence), each told by a hash of the 64 samples from there on: the same places, at the same
        // times, in any file that holds the same samples, wherever its packets start and end. They
        // are found in the parts by their bytes as framed packets are; a place whose samples a cut or
        // the track's edit goes through is in neither.
        bool placed = false;
        // Half a tick of the track's time base: the most each packet's `at` is off by (zero in an
        // AVI, whose times are exact counts of its stream's clock).
        ExactTime half;
        // Its packets' `at` are told (a file's are); else (a made-up file's) their `from` is their
        // time, to the microsecond.
        bool stamped = false;
        Look look;
    };
    // A subtitle, timecode or other data track: its samples as the file places them, in the track's
    // own ticks, and how it is marked.
    struct Other {
        bool subtitles = false;   // else data
        bool timecode = false;    // a MOV timecode track: its first sample is the count at the file's start
        // Its time base: a tick is `num`/`den` seconds.
        int64_t num = 1, den = 1000;
        // One sample: where it starts on the file's time line and how long it lasts (ticks; -1: no
        // length told), its bytes (bytesOf), and whether it is a cue that shows nothing (the samples a
        // MOV writer fills the gaps between cues with, a Matroska block without text).
        struct Sample {
            int64_t at = 0, length = -1;
            uint64_t bytes = 0;
            bool empty = false;
        };
        std::vector<Sample> samples;   // in time order
        // Marked to be played (the default disposition: a MOV track's enabled flag, a Matroska
        // track's default flag), and its language ("" where none is told).
        bool marked = false;
        QString language;
        // A kind every split can carry into its parts: our cutter's MOV writer cannot write some (data
        // other than GPMF telemetry, subtitles held as pictures), and leaves them out of every clip.
        bool carried = true;
        // A timecode track: the frame its first sample counts (from 00:00:00:00; -1 where it has none
        // or its description cannot be read), the rate it counts at (its timescale over one frame's
        // length), the frames it counts a second (the description's), and whether it counts
        // drop-frame (skipping the frame numbers 0 and 1 of each minute but every tenth).
        int64_t frame = -1;
        int64_t rateNum = 0, rateDen = 1;
        int framesPerSecond = 0;
        bool dropFrame = false;
    };
    // Every picture track (cover pictures aside), every sound track and every other track that holds
    // packets (subtitles, timecode, data), in the file's order; a picture or sound track may hold
    // nothing.
    std::vector<Pictures> pictureTracks;
    std::vector<Sound> soundTracks;
    std::vector<Other> otherTracks;
};

// Reads every packet of the file's picture tracks (not cover pictures), sound tracks, subtitle and
// data tracks, on the file's own time line as the movie libraries place them: a MOV's edit lists
// applied (the packets they hide left out, sound cut to the sample where an edit starts or ends,
// the last picture shown to the end of its track's edit, a picture that starts there not shown), a
// sound packet's length taken from the codec (a frame's samples, PCM's bytes), else from the
// container, else the packets' usual step. A packet without a time is left out (PCM's samples are
// read as one run all the same, for the places they choose). The packets are
// read once, never decoded: a file's reading costs what reading its bytes does (a 1.5 GB movie just
// written: half a second). The indexes are not enough: a MOV's holds the pictures' decoding times
// only, an AVI's counts PCM by the byte, chunk by chunk. `stop`, when given, is looked at between
// packets and within the libraries' reads: once it is true the reading gives up, and the answer is
// not readable.
Shown shown(const QString& path, const std::atomic_bool* stop = nullptr);

// Where a part (`parts`, read as `partsShown`) of the movie `movie` (read as `movieShown`) begins
// decoding a picture track at a place its headers cannot prove (Coded::recovers 0, no key frame),
// what a player shows when it opens the part alone tells whether it may: the part's first pictures
// from that place's own on, decoded by FFmpeg, are compared (times and pixels) with the movie's
// decoded pictures over the same stretch (media/Proofs.h; the movie decoded once, while it is
// unchanged). Where they agree, the place is a key frame in the part and in the movie; where they do
// not, it is a recovery point whose pictures come out whole only after the last that differs, in both,
// so that the parts check tells the pictures the part cannot show. `stop` as for shown().
void proveOpenings(const QString& movie, Shown& movieShown, const QStringList& parts, std::vector<Shown*> partsShown,
                   const std::atomic_bool* stop = nullptr);

} // namespace media
