#include "Riff.h"

#include <algorithm>

namespace avisplit {

std::vector<Chunk> chunksIn(FILE* f, int64_t begin, int64_t end, Chunk* cut)
{
    std::vector<Chunk> chunks;
    for (int64_t at = begin; at + 8 <= end;) {
        unsigned char h[12] = {};
        const size_t got = readAt(f, at, h, sizeof h);
        if (got < 8) break;
        Chunk c;
        c.at = at;
        std::memcpy(c.id, h, 4);
        c.size = le32(h + 4);
        if (got == 12) std::memcpy(c.type, h + 8, 4);
        if (c.end() > end) {
            if (cut) *cut = c;
            break;
        }
        chunks.push_back(c);
        at = c.end() + (c.size & 1);
    }
    return chunks;
}

namespace {

// Adds the streams whose header chunks lie between `begin` and `end` (a list's body, `depth` lists
// down) to `streams`, going into every list on the way; sets `done` at the movie data (LIST movi),
// where the headers end. False where lists nest deeper than kDeepestList.
bool collectStreams(FILE* f, int64_t begin, int64_t end, std::vector<StreamChunks>* streams, bool* done, int depth)
{
    if (depth > kDeepestList) return false;
    Chunk cut;
    for (const Chunk& c : chunksIn(f, begin, end, &cut)) {
        if (c.isList("movi")) *done = true;
        if (*done) return true;
        if (c.is("LIST")) {
            if (c.size >= 4 && !collectStreams(f, c.body() + 4, c.end(), streams, done, depth + 1)) return false;
        } else if (c.is("strh")) {
            if (std::memcmp(c.type, "pads", 4) == 0) continue;   // the header's first field, its type
            StreamChunks s;
            if (c.size >= kStreamHeaderBytes) s.header = c.body();
            streams->push_back(s);
        } else if (c.is("strf") && c.size > 0 && !streams->empty() && streams->back().format == kNoHeader) {
            streams->back().format = c.body();
            streams->back().formatBytes = c.size;
        }
    }
    // A movie list cut short by the file's end (a writer that was stopped) is the movie data still.
    if (cut.isList("movi")) *done = true;
    return true;
}

} // namespace

std::vector<StreamChunks> streamHeaders(FILE* f, bool* tooDeep)
{
    std::vector<StreamChunks> streams;
    unsigned char h[12] = {};
    if (readAt(f, 0, h, sizeof h) != sizeof h || std::memcmp(h, "RIFF", 4) != 0 || std::memcmp(h + 8, "AVI ", 4) != 0)
        return streams;
    const int64_t fileSize = fileSizeOf(f);
    // A writer that was stopped leaves the form's size 0: the file's end bounds it then.
    const uint32_t riffSize = le32(h + 4);
    const int64_t riffEnd = riffSize == 0 ? fileSize : std::min<int64_t>(8 + int64_t(riffSize), fileSize);
    bool done = false;
    if (!collectStreams(f, 12, riffEnd, &streams, &done, 1)) {
        *tooDeep = true;
        streams.clear();
    }
    return streams;
}

} // namespace avisplit
