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
    int streams = 0;
    for (int64_t at = 12; at + 8 <= end;) {
        unsigned char h[12] = {};
        if (readAt(f, at, h, sizeof h) < 8) break;
        const uint32_t size = le32(h + 4);
        if (std::memcmp(h, "LIST", 4) == 0 && std::memcmp(h + 8, "movi", 4) == 0) {
            l.movieData = at + 12;
            l.afterMovieList = size == 0 ? end : at + 8 + int64_t(size) + (size & 1);
            break;
        }
        if (std::memcmp(h, "LIST", 4) != 0) {
            if (std::memcmp(h, "indx", 4) == 0) l.indexes.push_back(at + 8);
            if (std::memcmp(h, "strh", 4) == 0 && std::memcmp(h + 8, "pads", 4) != 0) {
                if (std::memcmp(h + 8, "iavs", 4) == 0) l.soundInPictures = true;
                if (std::memcmp(h + 8, "vids", 4) == 0 && l.pictureStream < 0) l.pictureStream = streams;
                ++streams;
            }
            if (size > kLostHeaderSize) {
                l.movieData = at + 8;
                l.afterMovieList = end;
                break;
            }
        }
        at = next(at, h);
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
