#include "media/AviChunks.h"

#include <algorithm>
#include <cctype>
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

// Whether the four bytes could be a chunk's id: letters, digits and blanks.
bool idLike(const unsigned char* id)
{
    return std::all_of(id, id + 4, [](unsigned char c) { return std::isalnum(c) || c == ' '; });
}

// The stream kind a stream header's type gives FFmpeg's reader; `before` for a type it does not know.
Kind kindOf(const unsigned char* type, Kind before)
{
    if (is(type, "vids")) return Kind::Pictures;
    if (is(type, "auds")) return Kind::Sound;
    if (is(type, "txts")) return Kind::Text;
    if (is(type, "dats")) return Kind::Data;
    return before;
}

HeaderChunk headerChunk(int64_t at, const unsigned char* h, int64_t next, uint32_t least)
{
    HeaderChunk c;
    c.at = at;
    std::memcpy(c.id, h, 4);
    c.size = le32(h + 4);
    c.next = next;
    c.least = least;
    return c;
}

// The bitmap header of a picture stream's format (BITMAPINFOHEADER): FFmpeg reads all of it.
constexpr uint32_t kBitmapHeaderBytes = 40;
// A sound's format: FFmpeg refuses one under 14 bytes, and reads 16 of one under 18.
constexpr uint32_t kLeastSoundFormat = 14, kSoundFormatBits = 16, kSoundFormatEx = 18;

// The bytes FFmpeg reads of a picture stream's first format at `body`, which claims `held` bytes up
// to the list's end: the bitmap header whatever it claims, then the codec data the size gives (the
// bitmap header's own size where it says one byte less, and odd), and a pad byte after odd codec
// data. No codec data for a size of 1 GB or more, or not under `readerSize` (the file's, or the
// form's where that is larger), or for DivX subtitles (DXSB, DXSA), which end at the bitmap header.
uint32_t pictureFormatBytes(FILE* f, int64_t body, uint32_t held, int64_t readerSize)
{
    unsigned char bmp[kBitmapHeaderBytes] = {};
    readAt(f, body, bmp, sizeof bmp);
    if (is(bmp + 16, "DXSB") || is(bmp + 16, "DXSA")) return kBitmapHeaderBytes;
    if (held <= kBitmapHeaderBytes || held >= (1u << 30) || int64_t(held) >= readerSize) return kBitmapHeaderBytes;
    const uint32_t own = le32(bmp);
    const uint32_t codecData = own == held - 1 && (own & 1) ? own - kBitmapHeaderBytes : held - kBitmapHeaderBytes;
    return kBitmapHeaderBytes + codecData + (codecData & 1);
}

// The bytes FFmpeg reads of a sound's first format that claims `held` bytes (at least 14) up to the
// list's end, and the pad byte after an odd size.
uint32_t soundFormatBytes(uint32_t held)
{
    const uint32_t read = held == kLeastSoundFormat ? held : held < kSoundFormatEx ? kSoundFormatBits : held;
    return read + (held & 1);
}

// Where FFmpeg goes on after a chunk at `body` that claims `size` bytes, of which it reads the first
// `fields` one by one and then passes the rest by the size, counted in 32 bits: a size under the
// fields' runs 4 GB on.
int64_t pastFields(int64_t body, uint32_t size, uint32_t fields) { return body + fields + int64_t(uint32_t(size - fields)); }

} // namespace

Layout layout(FILE* f)
{
    Layout l;
    l.fileSize = fileSizeOf(f);
    const int64_t end = l.fileSize;
    // FFmpeg's own idea of the file's size: the form's end where that lies past the file's.
    unsigned char form[8] = {};
    readAt(f, 0, form, sizeof form);
    const int64_t formEnd = 8 + int64_t(le32(form + 4));
    const int64_t readerSize = end >= formEnd ? end : formEnd == 8 ? INT64_MAX : formEnd;
    std::vector<int64_t> open;   // the ends the lists gone into claim, the innermost last
    int64_t listEnd = -1;        // the end the list read last claims
    Kind kind = Kind::None;      // the kind the stream header read last gives its format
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
        // for the chunks it reads otherwise.
        int64_t next = body + int64_t(size) + (size & 1);
        uint32_t least = 0;   // the bytes FFmpeg reads of it whatever it claims
        if (is(h, "strh")) {
            least = is(h + 8, "pads") ? 8 : is(h + 8, "iavs") || is(h + 8, "ivas") ? 36 : kStreamHeaderBytes;
            next = pastFields(body, size, least);
            if (!is(h + 8, "pads")) {
                if (is(h + 8, "iavs")) l.soundInPictures = true;
                kind = kindOf(h + 8, kind);
                if (is(h + 8, "vids") && l.pictureStream < 0) l.pictureStream = int(l.streams.size());
                StreamHeaders s;
                if (size >= kStreamHeaderBytes) s.header = body;
                s.kind = kind;
                l.streams.push_back(s);
            }
        } else if (is(h, "strf")) {
            // A stream's first format is read as its kind says (see `layout`) up to the end the list
            // read last claims, where it lies within it; any other passed to there. An empty one
            // of sound or pictures is passed, and no format of a movie whose DV stream carries its
            // sound (nor one before any stream) is cut at the list's end.
            next = body + int64_t(size);
            if (size == 0 && (kind == Kind::Sound || kind == Kind::Pictures)) {
                next = body;
            } else if (!l.streams.empty() && !l.soundInPictures) {
                const uint32_t held = body < listEnd ? uint32_t(std::min<int64_t>(size, listEnd - body)) : size;
                StreamHeaders& s = l.streams.back();
                next = body + int64_t(held);
                if (s.format < 0 && held > 0 && kind == Kind::Pictures) {
                    s.format = body;
                    s.formatBytes = pictureFormatBytes(f, body, held, readerSize);
                    next = body + int64_t(s.formatBytes);
                } else if (s.format < 0 && held > 0 && kind == Kind::Sound) {
                    if (held < kLeastSoundFormat) {
                        l.tooShort = headerChunk(at, h, next, kLeastSoundFormat);
                        break;
                    }
                    s.format = body;
                    s.formatBytes = held;
                    next = body + int64_t(soundFormatBytes(held));
                } else if (s.format < 0 && held > 0) {
                    s.format = body;
                    s.formatBytes = held;
                }
            }
        } else if (is(h, "avih") || is(h, "amvh")) {
            least = 40;
            next = pastFields(body, size, least);
        } else if (is(h, "indx") || is(h, "vprp")) {
            next = body + int64_t(size);
        } else if (size > kLostHeaderSize && !known(h, !l.streams.empty())) {
            l.movieData = body;
            l.afterMovieList = end;
            break;
        }
        if (size < least && l.tooShort.at < 0) l.tooShort = headerChunk(at, h, next, least);
        if (is(h, "indx")) l.indexes.push_back(body);
        unsigned char then[4] = {};
        if (l.astray.at < 0 && next + 8 <= end && readAt(f, next, then, sizeof then) == sizeof then && !idLike(then))
            l.astray = headerChunk(at, h, next, least);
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

StrayChunk strayChunk(FILE* f, const Layout& l, int most)
{
    StrayChunk stray;
    if (l.movieData < 0 || l.soundInPictures) return stray;
    int seen = 0;
    for (int64_t at = l.movieData; at + 8 <= l.fileSize && seen < most;) {
        unsigned char h[8] = {};
        if (readAt(f, at, h, sizeof h) != sizeof h) break;
        if (digit(h[0]) && digit(h[1])) {
            ++seen;
            const size_t stream = size_t((h[0] - '0') * 10 + (h[1] - '0'));
            const bool pictures = std::memcmp(h + 2, "dc", 2) == 0 || std::memcmp(h + 2, "db", 2) == 0;
            const bool sound = std::memcmp(h + 2, "wb", 2) == 0;
            const Kind k = stream < l.streams.size() ? l.streams[stream].kind : Kind::None;
            if (stream >= l.streams.size() || (pictures && k == Kind::Sound) || (sound && k == Kind::Pictures)) {
                stray.at = at;
                std::memcpy(stray.id, h, 4);
                return stray;
            }
        }
        at = next(at, h);
    }
    return stray;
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

bool isAvi(FILE* f)
{
    unsigned char h[12] = {};
    return readAt(f, 0, h, sizeof h) == sizeof h && is(h, "RIFF") && std::memcmp(h + 8, "AVI", 3) == 0;
}

int64_t pictureChunks(const char* path)
{
    FILE* f = std::fopen(path, "rb");
    if (!f) return -1;
    const int64_t count = isAvi(f) ? pictureChunks(f, layout(f)) : -1;
    std::fclose(f);
    return count;
}

} // namespace media::avi
