#include "media/AviChunks.h"

#include <algorithm>
#include <cstring>

namespace media::avi {

size_t readAt(FILE* f, int64_t at, unsigned char* buf, size_t n)
{
    if (at < 0 || ::fseeko(f, off_t(at), SEEK_SET) != 0) return 0;
    return std::fread(buf, 1, n, f);
}

int64_t fileSizeOf(FILE* f)
{
    if (::fseeko(f, 0, SEEK_END) != 0) return 0;
    return std::max<int64_t>(int64_t(::ftello(f)), 0);
}

namespace {

bool digit(unsigned char c) { return c >= '0' && c <= '9'; }

bool is(const unsigned char* id, const char* tag) { return std::memcmp(id, tag, 4) == 0; }

// Whether FFmpeg's AVI reader knows the header chunk `id` (however large it is): a stream's
// name only once a stream is there.
bool known(const unsigned char* id, bool streams)
{
    for (const char* tag : {"IDIT", "dmlh", "strd", "idx1"})
        if (is(id, tag)) return true;
    return streams && is(id, "strn");
}

// The next chunk's place after the one at `at` whose header is `h`: into a form or list, else past it.
int64_t next(int64_t at, const unsigned char* h)
{
    if (std::memcmp(h, "LIST", 4) == 0 || std::memcmp(h, "RIFF", 4) == 0) return at + 12;
    const uint32_t size = le32(h + 4);
    return at + 8 + int64_t(size) + (size & 1);
}

} // namespace

Layout layout(FILE* f)
{
    Layout l;
    l.fileSize = fileSizeOf(f);
    const int64_t end = l.fileSize;
    std::vector<int64_t> open;   // the ends the lists gone into claim, the innermost last
    int64_t listEnd = -1;        // the end the list read last claims
    for (int64_t at = 12; at + 8 <= end;) {
        unsigned char h[12] = {};
        if (readAt(f, at, h, sizeof h) < 8) break;
        while (!open.empty() && open.back() <= at) open.pop_back();
        const uint32_t size = le32(h + 4);
        const int64_t body = at + 8;
        if (is(h, "LIST")) {
            if (is(h + 8, "movi")) {
                l.movieData = at + 12;
                l.afterMovieList = size == 0 ? end : body + int64_t(size) + (size & 1);
                break;
            }
            listEnd = body + int64_t(size);
            open.push_back(listEnd);
            l.deepest = std::max(l.deepest, int(open.size()));
            at += 12;
            continue;
        }
        // Where FFmpeg reads on: past the chunk by its size and the pad byte after an odd one, but
        // for the chunks it reads field by field, whose pad byte it does not pass.
        int64_t next = body + int64_t(size) + (size & 1);
        if (is(h, "strh")) {
            next = body + int64_t(size);
            if (!is(h + 8, "pads")) {
                if (is(h + 8, "iavs")) l.soundInPictures = true;
                if (is(h + 8, "vids") && l.pictureStream < 0) l.pictureStream = int(l.streams.size());
                StreamHeaders s;
                if (size >= kStreamHeaderBytes) s.header = body;
                s.soundOrPictures = is(h + 8, "auds") || is(h + 8, "vids");
                l.streams.push_back(s);
            }
        } else if (is(h, "strf")) {
            // A stream's first format is read up to the end the list read last claims, where it
            // lies within it, and then its pad byte (sound and pictures); any other passed.
            const uint32_t held = body < listEnd ? uint32_t(std::min<int64_t>(size, listEnd - body)) : size;
            next = body + int64_t(size);
            if (!l.streams.empty() && !l.soundInPictures) {
                StreamHeaders& s = l.streams.back();
                next = body + int64_t(held);
                if (held > 0 && s.format < 0) {
                    s.format = body;
                    s.formatBytes = held;
                    if (s.soundOrPictures) next += held & 1;
                }
            }
        } else if (is(h, "avih") || is(h, "amvh") || is(h, "indx") || is(h, "vprp")) {
            next = body + int64_t(size);
        } else if (size > kLostHeaderSize && !known(h, !l.streams.empty())) {
            l.movieData = body;
            l.afterMovieList = end;
            break;
        }
        if (is(h, "indx")) l.indexes.push_back(body);
        at = next;
    }
    if (l.movieData > end) l.movieData = -1;
    // The first chunk FFmpeg finds in the movie data, past the heads of lists within it and
    // filler: the one the old index's first entry names.
    for (int64_t at = l.movieData; at >= 0 && at + 8 <= end;) {
        unsigned char h[8] = {};
        if (readAt(f, at, h, sizeof h) != sizeof h) break;
        if (digit(h[0]) && digit(h[1])) {
            l.firstChunk = at;
            break;
        }
        at = next(at, h);
    }
    return l;
}

int64_t pictureChunks(FILE* f, const Layout& l)
{
    if (l.movieData < 0 || l.pictureStream < 0 || l.pictureStream > 99) return -1;
    const unsigned char tens = '0' + l.pictureStream / 10, ones = '0' + l.pictureStream % 10;
    int64_t count = 0;
    for (int64_t at = l.movieData; at + 8 <= l.fileSize;) {
        unsigned char h[8] = {};
        if (readAt(f, at, h, sizeof h) != sizeof h) break;
        if (h[0] == tens && h[1] == ones && (std::memcmp(h + 2, "dc", 2) == 0 || std::memcmp(h + 2, "db", 2) == 0) && le32(h + 4) > 0)
            ++count;
        at = next(at, h);
    }
    return count;
}

int64_t pictureChunks(const char* path)
{
    FILE* f = std::fopen(path, "rb");
    if (!f) return -1;
    unsigned char h[12] = {};
    int64_t count = -1;
    if (readAt(f, 0, h, sizeof h) == sizeof h && std::memcmp(h, "RIFF", 4) == 0 && std::memcmp(h + 8, "AVI", 3) == 0)
        count = pictureChunks(f, layout(f));
    std::fclose(f);
    return count;
}

} // namespace media::avi
