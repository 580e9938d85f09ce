#pragma once
// A movie's picture track decoded once, from its first packet to its last, as players decode it
// (FFmpeg's decoder, its own threads): every picture it gives, in showing order, with its time and its
// pixels as one number, and the time each packet's picture is shown. It is the truth the cutter's
// proofs compare a clip's opening with (media/Proofs.h), and where a track's packets carry no showing
// order of their own, the times its pictures are read with (media/Clocked.h). Kept for the file while
// the file stays as it is, for the cutter and the parts check alike. Not for use outside src/media.
#include "media/Openings.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace media::internal {

struct MovieDecoding {
    // Every picture in the order the decoder gives it, each shown at `at` (the stream's time base, on
    // the cutter's clock: a Clocked reading's), never before the one given before it (FFmpeg's guess
    // for the last pictures of a track without a showing order goes back: players show them after).
    std::vector<ShownPicture> pictures;
    // How long after it is decoded each packet's picture is shown, by the packet's place in the file
    // (the same in every reading of it); a packet that gives no picture is not there.
    std::unordered_map<int64_t, int64_t> shownAfter;
    // How many pictures a decoder may keep to lean on: its reference pictures and those it holds
    // back to reorder them.
    int leanedOn = 0;

    // When the picture of the packet at `pos`, decoded at `decoded`, is shown; where it gives none,
    // when it is decoded.
    int64_t shownAt(int64_t pos, int64_t decoded) const
    {
        const auto found = shownAfter.find(pos);
        return found == shownAfter.end() ? decoded : decoded + found->second;
    }
    // The pictures shown at or after `from` and before `until`, the one on screen at `from` (the last
    // one shown before it, where none starts there) counted as shown at `from` (picturesShown()'s rule).
    std::vector<ShownPicture> over(int64_t from, int64_t until) const;
};

// The file's stream `stream` decoded (a picture track), or the decoding kept from an earlier call
// while the file is unchanged; null when it cannot be decoded or *stop became true.
std::shared_ptr<const MovieDecoding> movieDecoding(const QString& path, int stream, const std::atomic_bool* stop);

} // namespace media::internal
