#include "Index.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <iterator>
#include <set>

namespace avisplit {

namespace {

// The bytes of the movie lists (LIST movi) in the file, each cut at the file's end: the first, where
// FFmpeg's reader finds it, and those of the forms after it (an OpenDML movie has a form for each
// gigabyte, RIFF AVIX), found as FFmpeg's reader goes on: into every form and list from the first
// movie list's end on, passing every other chunk by its size. No header's size is followed past
// the file's end.
int64_t movieDataBytes(FILE* f, const MovieLayout& layout)
{
    const int64_t end = layout.fileSize;
    int64_t bytes = std::max<int64_t>(std::min(layout.afterMovieList, end) - layout.movieData, 0);
    for (int64_t at = layout.afterMovieList; at + 12 <= end;) {
        unsigned char h[12] = {};
        if (readAt(f, at, h, sizeof h) != sizeof h) break;
        const uint32_t size = le32(h + 4);
        const bool list = std::memcmp(h, "LIST", 4) == 0;
        if (list && std::memcmp(h + 8, "movi", 4) == 0) {
            bytes += std::max<int64_t>((size == 0 ? end : std::min<int64_t>(at + 8 + int64_t(size), end)) - at - 12, 0);
            if (size == 0) break;
        } else if (list || std::memcmp(h, "RIFF", 4) == 0) {
            at += 12;
            continue;
        }
        at += 8 + int64_t(size) + (size & 1);
    }
    return bytes;
}

// The chunks that one kind of index names, against what the movie data holds.
class Tally {
public:
    explicit Tally(int64_t dataBytes) : data_(dataBytes) {}
    // Counts a chunk of `size` bytes; false once the chunks named are more than the data holds.
    bool add(uint32_t size)
    {
        ++chunks_;
        bytes_ += size;
        return chunks_ <= data_ / 8 + 1 && bytes_ <= data_;
    }

private:
    int64_t data_;
    int64_t chunks_ = 0;
    int64_t bytes_ = 0;
};

// `count` entries of `width` bytes from `at` on, read in blocks, each handed to `take` (false stops).
template <class Take>
void eachEntry(FILE* f, int64_t at, int64_t count, int width, Take take)
{
    std::vector<unsigned char> block(size_t(width) * 4096);
    for (int64_t done = 0; done < count;) {
        const int64_t n = std::min<int64_t>(count - done, 4096);
        const size_t got = readAt(f, at + done * width, block.data(), size_t(n * width)) / size_t(width);
        for (size_t i = 0; i < got; ++i)
            if (!take(block.data() + i * size_t(width))) return;
        if (got < size_t(n)) return;
        done += n;
    }
}

// Where the chunks that one kind of index names lie: each in the file, from the movie data on, no
// byte of the movie data named twice, and each where the file holds a chunk of its stream (its id
// starting with the stream's number: FFmpeg reads what lies there, chunk or not). A chunk is its
// header and the bytes its entry gives it, up to the file's end. A place is said as a byte of the
// file, never as a count that runs below its start or wraps.
class Places {
public:
    Places(FILE* f, const MovieLayout& layout) : f_(f), layout_(layout) {}
    // Why the chunk of the stream `stream` (its id's first two letters) whose header is at `at`, of
    // `size` bytes, is none of the movie's; "" when it is.
    std::string fault(int64_t at, uint32_t size, const unsigned char* stream)
    {
        if (at < 0) return "its index names a chunk " + std::to_string(-at) + " bytes before the file's start.";
        const std::string chunk = "its index names a chunk at byte " + std::to_string(at);
        if (at < layout_.movieData) return chunk + ", before its movie data.";
        if (at + 8 > layout_.fileSize) return chunk + ", past the file's end.";
        const int64_t taken = taken_.take(at, std::min<int64_t>(at + 8 + int64_t(size), layout_.fileSize));
        if (taken >= 0) return "its index names the movie data at byte " + std::to_string(taken) + " more than once.";
        unsigned char id[2] = {};
        if (readAt(f_, at, id, sizeof id) != sizeof id || std::memcmp(id, stream, 2) != 0) return chunk + ", where the file holds none.";
        return {};
    }

private:
    FILE* f_;
    const MovieLayout& layout_;
    TakenBytes taken_;
};

// Why the old index (idx1) cannot be read as the movie's, or "". FFmpeg looks for it after the first
// movie list, passing lists, and takes every idx1 there up to the first other chunk after one (16
// bytes an entry, up to the file's end); an entry names a chunk of a stream (its id starts with the
// stream's number: not a "rec " list, which holds chunks named on their own) whose size is not 0,
// unless it names the chunk the entry before named (FFmpeg takes that chunk once). Its places count
// from the movie data's first chunk, which the first entry names (as FFmpeg takes them). First the
// chunks named are tallied against the movie data, then each is placed.
std::string oldIndexFault(FILE* f, const MovieLayout& layout, int64_t dataBytes, const std::string& tooMany)
{
    std::vector<std::pair<int64_t, int64_t>> lists;   // each idx1's first entry and its count
    bool found = false;
    for (int64_t at = layout.afterMovieList; at >= 0 && at + 8 <= layout.fileSize;) {
        unsigned char h[8] = {};
        if (readAt(f, at, h, sizeof h) != sizeof h) break;
        const uint32_t size = le32(h + 4);
        if (std::memcmp(h, "idx1", 4) == 0 && size >= 16) {
            found = true;
            lists.emplace_back(at + 8, std::min<int64_t>(size / 16, (layout.fileSize - at - 8) / 16));
        } else if (std::memcmp(h, "LIST", 4) != 0 && found) {
            break;
        }
        at += 8 + int64_t(size) + (size & 1);
    }
    // Each entry FFmpeg takes, handed to `take` with its place, its size and its chunk's id (false
    // stops); `firstPlace` is the place the first entry of a stream gives, taken or not (FFmpeg
    // counts the places from it).
    int64_t firstPlace = -1;
    auto taken = [&](auto take) {
        int64_t last = -1;
        bool going = true;
        for (const auto& [at, count] : lists) {
            eachEntry(f, at, count, 16, [&](const unsigned char* e) {
                const uint32_t pos = le32(e + 8), bytes = le32(e + 12);
                const bool palette = e[2] == 'p' && e[3] == 'c';   // a palette's change, which FFmpeg passes
                if (!(e[0] >= '0' && e[0] <= '9' && e[1] >= '0' && e[1] <= '9') || palette) return true;
                if (firstPlace < 0) firstPlace = pos;
                if (bytes > 0 && pos != last) {
                    going = take(pos, bytes, e);
                    last = pos;
                }
                return going;
            });
            if (!going) return;
        }
    };
    Tally tally(dataBytes);
    bool holds = true;
    taken([&](uint32_t, uint32_t bytes, const unsigned char*) { return holds = tally.add(bytes); });
    if (!holds) return tooMany;
    if (layout.firstChunk < 0 || firstPlace < 0) return {};
    Places places(f, layout);
    std::string fault;
    // The first entry names the first chunk, unless it names the movie data's start and that chunk
    // lies well past it: then the places are the file's own.
    const int64_t offset = firstPlace == layout.movieData && firstPlace + 500 <= layout.firstChunk ? 0 : layout.firstChunk - firstPlace;
    taken([&](uint32_t pos, uint32_t bytes, const unsigned char* id) {
        fault = places.fault(int64_t(pos) + offset, bytes, id);
        return fault.empty();
    });
    // Where the first entry itself lies past the file's end (read as the file's own places, or
    // from the movie list on, further still), the places counted from it are not the file's: that
    // entry is the fault.
    if (!fault.empty() && firstPlace + 8 > layout.fileSize)
        return "its index names a chunk at byte " + std::to_string(firstPlace) + ", past the file's end.";
    return fault;
}

} // namespace

// Why the movie's indexes cannot be read as a movie's (see above), or "" when they can. The
// OpenDML indexes are followed as FFmpeg follows them: a super index's entries name the chunks of
// further indexes (FFmpeg reads an index's header 8 bytes on, past the chunk's id and size), a
// standard index's entries the movie's chunks (an entry's size in its low 31 bits; one that names
// the chunk the entry before named FFmpeg takes once); indexes of a kind FFmpeg refuses are passed.
std::string indexFault(FILE* f, const MovieLayout& layout)
{
    if (layout.movieData < 0) return {};
    const int64_t dataBytes = movieDataBytes(f, layout);
    const std::string tooMany = "its index names more than its " + std::to_string(dataBytes) + " bytes of movie data hold.";
    if (std::string fault = oldIndexFault(f, layout, dataBytes, tooMany); !fault.empty()) return fault;
    Tally tally(dataBytes);
    struct Standard { int64_t entries, count, base; unsigned char id[4]; };
    std::vector<Standard> standards;   // the standard indexes read, in order
    std::set<int64_t> read;   // the indexes read so far, by the start of their headers
    std::vector<int64_t> waiting(layout.indexes.rbegin(), layout.indexes.rend());
    while (!waiting.empty()) {
        const int64_t at = waiting.back();
        waiting.pop_back();
        if (!read.insert(at).second) return "its index names the index at byte " + std::to_string(at - 8) + " more than once.";
        // wLongsPerEntry, bIndexSubType, bIndexType, nEntriesInUse, dwChunkId, then 12 bytes (the
        // base offset of a standard index and a reserved field); the entries follow.
        unsigned char h[24] = {};
        if (readAt(f, at, h, sizeof h) != sizeof h) continue;
        const unsigned longs = unsigned(h[0]) | unsigned(h[1]) << 8, subType = h[2], type = h[3];
        const uint32_t inUse = le32(h + 4);
        if (subType != 0 || type > 1 || inUse > INT32_MAX || (type == 1 && longs != 2)) continue;
        const int width = type == 1 ? 8 : 16;
        const int64_t count = std::min<int64_t>(inUse, std::max<int64_t>((layout.fileSize - at - 24) / width, 0));
        bool holds = true;
        std::vector<int64_t> named;
        int64_t last = -1;
        eachEntry(f, at + 24, count, width, [&](const unsigned char* e) {
            if (type == 1) {
                if (le32(e) != last) holds = tally.add(le32(e + 4) & 0x7fffffff);   // dwOffset, dwSize
                last = le32(e);
            } else {
                // An index of indexes: qwOffset, dwSize, dwDuration an entry. Each counts as a
                // chunk named, so that following them takes no more than the movie data's size.
                holds = tally.add(0);
                const uint64_t offset = uint64_t(le32(e)) | uint64_t(le32(e + 4)) << 32;
                if (offset < uint64_t(layout.fileSize)) named.push_back(int64_t(offset) + 8);
            }
            return holds;
        });
        if (!holds) return tooMany;
        waiting.insert(waiting.end(), named.rbegin(), named.rend());
        // A standard index's entries count from its base (qwBaseOffset), which FFmpeg takes only
        // within the file (or, where its two halves are alike, its low half).
        uint64_t base = uint64_t(le32(h + 12)) | uint64_t(le32(h + 16)) << 32;
        if (base >= uint64_t(layout.fileSize) && (base >> 32 != (base & 0xffffffff) || (base & 0xffffffff) >= uint64_t(layout.fileSize)))
            continue;
        if (type == 1) {
            Standard s{at + 24, count, int64_t(base & (base < uint64_t(layout.fileSize) ? ~0ull : 0xffffffffull)), {}};
            std::memcpy(s.id, h + 8, 4);   // dwChunkId: the id of the chunks it names
            standards.push_back(s);
        }
    }
    // Then each chunk the standard indexes name is placed: an entry's dwOffset is where its data
    // begin, 8 bytes past the chunk's header.
    Places places(f, layout);
    for (const Standard& s : standards) {
        std::string fault;
        int64_t last = -1;
        eachEntry(f, s.entries, s.count, 8, [&](const unsigned char* e) {
            if (le32(e) != last) fault = places.fault(int64_t(le32(e)) + s.base - 8, le32(e + 4) & 0x7fffffff, s.id);
            last = le32(e);
            return fault.empty();
        });
        if (!fault.empty()) return fault;
    }
    return {};
}


} // namespace avisplit
