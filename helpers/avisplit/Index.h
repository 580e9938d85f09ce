#pragma once
// How an AVI's index may lead its reader astray, and the rule avisplit holds it to. FFmpeg's AVI
// reader takes every entry of the old index (idx1) and of the OpenDML indexes (a super index, indx,
// in a stream's header list, naming standard indexes, ix##, or super indexes again) as a packet to
// read, in the order of the times the entries count, wherever the entry points: entries repeated,
// pointing at the same chunk or back at earlier data, overlapping, running past the file's end or
// into the headers. A movie of 3 MB whose idx1 repeats its entries up to 10 million gave 10 million
// packets, 13 GB of parts, and the index alone 240 MB of memory. A movie's packets are its chunks,
// each once, so:
// - before FFmpeg opens the movie, its indexes are tallied: the chunks that idx1 names, and those
//   that the OpenDML indexes name, may each take no more than the movie data holds, in number
//   (every chunk takes its 8-byte header at least) and in bytes (their sizes added up); and no
//   OpenDML index may be named twice (or name itself). This bounds the time and the memory that
//   reading the indexes takes by the movie data's size.
// - while the movie is read, every packet's bytes must lie in the movie data (from the first
//   movie list on, never in the headers) and none may have come in a packet before
//   (`TakenBytes`). The parts so hold each byte of the movie data once at most.
// Either fault refuses the movie with a message; a good movie's index names each of its chunks
// once, and it splits as it always did.

#include "Basics.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace avisplit {

// Why the movie's indexes cannot be read as a movie's (see above), or "" when they can.
std::string indexFault(FILE* f, const MovieLayout& layout);

// The bytes of the movie data that the movie's packets have taken, as runs [begin, end) apart from
// each other: those that came in file order (a movie read through from its start) in a list, the
// others, out of order, in a map. A packet's bytes are its data; an empty packet takes the last
// byte of its chunk's header, so that it too is taken once.
class TakenBytes {
public:
    // The first byte of [begin, end) taken before, or -1 when none was: then the run is taken now.
    int64_t take(int64_t begin, int64_t end)
    {
        auto listed = std::lower_bound(inOrder_.begin(), inOrder_.end(), std::make_pair(end, int64_t(0)));
        if (listed != inOrder_.begin() && std::prev(listed)->second > begin) return std::max(begin, std::prev(listed)->first);
        auto mapped = others_.lower_bound(end);
        if (mapped != others_.begin() && std::prev(mapped)->second > begin) return std::max(begin, std::prev(mapped)->first);
        if (inOrder_.empty() || begin >= inOrder_.back().second) {
            if (!inOrder_.empty() && begin == inOrder_.back().second) inOrder_.back().second = end;
            else inOrder_.emplace_back(begin, end);
        } else {
            others_.emplace(begin, end);
        }
        return -1;
    }

private:
    std::vector<std::pair<int64_t, int64_t>> inOrder_;
    std::map<int64_t, int64_t> others_;
};

} // namespace avisplit
