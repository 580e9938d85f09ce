#pragma once
// A movie read on its own clock: every stream placed where the movie shows it. For src/media alone
// (the parts check reads it through media::ClockedReading, media/MovieClock.h).
#include "media/MediaInternal.h"
#include "media/MovieDecoding.h"

#include <memory>
#include <vector>

namespace media::internal {

// The picture tracks among `candidates` none of whose first packets is shown at another time than it
// is decoded: their packets carry no showing order of their own.
std::vector<int> withoutOwnOrder(const QString& path, const std::vector<int>& candidates, const std::atomic_bool* stop);

// Where one stream is shown on the movie's clock, in its own time base: its times as the libraries
// give them plus `offset`, from `start` (INT64_MIN: as its packets say) to `end` (INT64_MAX: to the
// end of its last packet).
struct Edit {
    int64_t offset = 0, start = INT64_MIN, end = INT64_MAX;
};

// A movie read on its own clock, every stream placed where the movie shows it. A MOV or MP4 file's
// tracks are placed as their edit lists place them for QuickTime. The libraries (FFmpeg 5.1) apply the
// edit lists themselves, but move a picture track whose edit starts between two pictures so that it
// starts with the later one, early against its sound by the rest of the earlier one, which they hide
// although the movie shows it first (a movie cut out of a longer one with `-ss ... -c copy`): here the
// pictures are moved back, and the track starts where its edit does, with the earlier picture. The
// pictures an edit list hides past its end are marked as discarded. A file whose edit lists do more
// than start and end each track (several pieces of media, another rate), or whose lists' times pass
// any movie's, is read as the libraries place it, and so is every other kind of file. Times and
// lengths past any movie's (kFarthest) are held there.
// With `byLists`, a file whose edit lists are plain is read with them unapplied and each track placed by
// its list alone (its media from the edit's start on, at the edit's place), nothing marked but what
// lies past an edit's end: the packets before a track's start are left to the caller, who knows which
// picture is on screen there (the libraries mistake a clip whose edit starts within its last picture,
// one held across the clip's start, and hide all of its pictures).
//
// A picture track whose packets carry no showing order of their own (pictures reordered by the
// decoder, in a MOV or MP4 file without composition offsets: libxvid's B-frames through ffmpeg, a raw
// H.264 stream wrapped by ffmpeg's stream copy) is shown where FFmpeg's decoder puts each picture,
// which no reading of the packets alone foretells (a not-coded picture, packed B-frames, the
// decoder's guess between its times and the packets'). Such a track is decoded once
// (media/MovieDecoding.h) and each of its packets is read with its picture's time as the decoder
// gives it (`byDecoding`); the cutter's clips carry those times as composition offsets.
struct Clocked {
    Input in;
    std::vector<Edit> edits;   // one a stream
    // Whether tracks without a showing order of their own are read with their pictures' times as
    // the decoder gives them (see above); off: as the file gives them (the decoding itself).
    bool byDecoding = true;

    bool open(const QString& path, const std::atomic_bool* stop, bool byLists = false);
    AVFormatContext* fmt() const { return in.fmt; }
    // The next packet, as av_read_frame() gives it (AVERROR_EOF at the file's end).
    int read(AVPacket* p);
    // The first error a read() met that was not the file's end nor a stop (an AVERROR: the file
    // could not be read on, or the decoding that places its pictures failed); 0 where none did.
    int failure() const { return failure_; }
    // Whether the stream's pictures are read with the times the decoder gives them.
    bool placedByDecoding(int stream) const { return unsigned(stream) < decoded.size() && decoded[unsigned(stream)]; }
    // To the last key frame decoded at or before `at`, on the movie's clock (AVSEEK_FLAG_BACKWARD).
    int seekBack(int stream, int64_t at);
    // Where the stream starts being shown, in its own time base: after an empty edit or a start
    // offset; where its edit list begins within a packet, from there.
    int64_t start(int stream) const;
    // Where its edit list stops showing it; INT64_MAX: at the end of its last packet.
    int64_t end(int stream) const;

private:
    // *placed: the tracks were placed by the lists (else the libraries place them).
    bool placeByLists(const QString& path, const std::atomic_bool* stop, bool byLists, bool* placed);
    bool placeByDecoding(const QString& path, const std::atomic_bool* stop);
    // Each picture track's decoding where its pictures are placed by it, else null; it is read as it
    // goes on, each packet once the decoding has passed it.
    std::vector<std::shared_ptr<const MovieDecoding>> decoded;
    const std::atomic_bool* stop = nullptr;
    int failure_ = 0;
};
} // namespace media::internal
