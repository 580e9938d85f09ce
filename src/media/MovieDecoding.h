#pragma once
// A movie's picture track decoded once, from its first packet to its last, as players decode it
// (FFmpeg's decoder, its own threads): every picture it gives, in showing order, with its time and its
// pixels as one number, and the time each packet's picture is shown. It is the truth the cutter's
// proofs compare a clip's opening with (media/Proofs.h), and where a track's packets carry no showing
// order of their own, the times its pictures are read with (media/Clocked.h). The decoding runs on a
// thread of its own from the moment it is asked for, so that the cutter writes and proves its clips
// while it goes on: each reader waits until it has reached what it asks about. Kept for the file while
// the file stays as it is, for the cutter and the parts check alike; given up (its thread stopped) once
// nobody holds it before it ends. Not for use outside src/media.
#include "media/Openings.h"

#include <QString>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_map>
#include <vector>

struct AVFormatContext;

namespace media::internal {

// How many pictures running two decodings of a track must agree on (times and pixels) for every later
// one to agree too: twice what a decoder keeps to lean on (`leanedOn`: its reference pictures and
// those it holds to reorder them), so that once they all agree the decoders hold the same pictures;
// never fewer than 16, nor more than 64 (16 reference pictures, and as many held for reordering).
inline size_t picturesCompared(int leanedOn) { return size_t(std::clamp(2 * leanedOn + 4, 16, 64)); }

class MovieDecoding : public std::enable_shared_from_this<MovieDecoding> {
public:
    MovieDecoding(const QString& path, int stream);
    ~MovieDecoding();
    MovieDecoding(const MovieDecoding&) = delete;
    MovieDecoding& operator=(const MovieDecoding&) = delete;

    // Waits until every picture shown before `until` is known (one shown at or after it came, or the
    // decoding ended; INT64_MAX: the end). False when the track cannot be decoded, when the decoding
    // failed before it got there (failure()), or when *stop became true.
    bool reach(int64_t until, const std::atomic_bool* stop) const;
    // The pictures shown at or after `from` and before `until`, the one on screen at `from` (the last
    // one shown before it, where none starts there) counted as shown at `from` (picturesShown()'s
    // rule); reach(until) first.
    std::vector<ShownPicture> over(int64_t from, int64_t until) const;
    // How many pictures the decoder keeps to lean on (its reference pictures and those it holds back
    // to reorder them), the most it kept so far.
    int leanedOn() const;
    // Waits until the decoder is open: false when the track cannot be decoded or *stop became true.
    bool begun(const std::atomic_bool* stop) const;
    // When the picture of the packet at `pos`, decoded at `decoded`, is shown (*at); where it gives
    // none, when it is decoded. Waits until the decoding has gone far enough past the packet to tell:
    // false where *stop became true first, or where the decoding failed before it got to the packet.
    bool shownAt(int64_t pos, int64_t decoded, const std::atomic_bool* stop, int64_t* at) const;
    // Whether it ended, and whole.
    bool ended(bool* whole) const;
    // Why it ended before the track's end, where it did: the error (an AVERROR) of the file's reading
    // (a part of the file that cannot be read) or of the decoder (out of memory; damaged pictures are
    // passed over, as players pass them); 0 otherwise.
    int failure() const;

private:
    void run(const QString& path, int stream);
    struct Piece;
    bool decodeInPieces(const QString& path, int stream, AVFormatContext* fmt, bool* whole, int* failure);

    mutable std::mutex guard_;
    mutable std::condition_variable grown_;
    // Every picture in the order the decoder gives it, each shown at `at` (the stream's time base, on
    // the cutter's clock: a Clocked reading's), never before the one given before it (FFmpeg's guess
    // for the last pictures of a track without a showing order goes back: players show them after).
    std::vector<ShownPicture> pictures_;
    // How long after it is decoded each packet's picture is shown, by the packet's place in the file
    // (the same in every reading of it); a packet that gives no picture is not there.
    std::unordered_map<int64_t, int64_t> shownAfter_;
    // Each packet sent to the decoder, by its place in the file: how many were sent before it; and
    // how many were sent in all.
    std::unordered_map<int64_t, int64_t> sentBefore_;
    int64_t sent_ = 0;
    // What the readers wait for: the times reach() waits to see a picture shown at, and how many
    // wait for packets' times (shownAt()). Each picture or packet wakes them only where one is
    // waited for (the pictures come by the thousand a second).
    mutable std::multiset<int64_t> awaited_;
    mutable int packetsAwaited_ = 0;
    int leanedOn_ = 0;
    bool begun_ = false, done_ = false, whole_ = false;
    int failure_ = 0;
    std::atomic_bool givenUp_{false};
    std::thread worker_;
};

// The file's stream `stream` (a picture track) being decoded, or the decoding kept from an earlier
// call while the file is unchanged (null when the file cannot be read). Its readers wait for it.
std::shared_ptr<const MovieDecoding> movieDecoding(const QString& path, int stream);

} // namespace media::internal
