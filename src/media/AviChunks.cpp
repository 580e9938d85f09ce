#include "media/AviChunks.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>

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

// The first movie list of the file (LIST movi) where its bytes stand, whatever the headers' sizes
// say: the place of its list header, -1 where none lies in [from, to).
int64_t movieListIn(FILE* f, int64_t from, int64_t to)
{
    constexpr size_t kBlock = 1 << 16, kSpan = 12;
    std::vector<unsigned char> b(kBlock + kSpan);
    for (int64_t at = from; at + int64_t(kSpan) <= to; at += int64_t(kBlock)) {
        const size_t n = readAt(f, at, b.data(), size_t(std::min<int64_t>(int64_t(b.size()), to - at)));
        for (size_t i = 0; i + kSpan <= n && i < kBlock; ++i)
            if (b[i] == 'L' && is(&b[i], "LIST") && is(&b[i + 8], "movi")) return at + int64_t(i);
        if (n < b.size()) break;
    }
    return -1;
}

// FFmpeg's own idea of the file's size: the form's end where that lies past the file's, and no
// bound where the form claims nothing.
int64_t readerSizeOf(FILE* f, int64_t fileSize)
{
    unsigned char form[8] = {};
    readAt(f, 0, form, sizeof form);
    const int64_t formEnd = 8 + int64_t(le32(form + 4));
    return fileSize >= formEnd ? fileSize : formEnd == 8 ? INT64_MAX : formEnd;
}

// The walk of the headers (see `layout`), a chunk at a time.
class HeaderWalk {
public:
    HeaderWalk(FILE* f, Layout& l) : f_(f), l_(l), readerSize_(readerSizeOf(f, l.fileSize)) {}

    void run()
    {
        const int64_t end = l_.fileSize;
        for (int64_t at = 12; at + 8 <= end;) {
            unsigned char h[12] = {};
            if (readAt(f_, at, h, sizeof h) < 8) break;
            while (!open_.empty() && open_.back() <= at) open_.pop_back();
            if (is(h, "LIST")) {
                if (is(h + 8, "movi")) {
                    enterMovieList(at, le32(h + 4));
                    break;
                }
                enterList(at, le32(h + 4));
                at = is(h + 8, "INFO") ? infoList(at + 12, le32(h + 4)) : at + 12;
                continue;
            }
            Step step = chunk(at, h);
            if (step.stop) break;
            if (le32(h + 4) < step.least && l_.tooShort.at < 0) l_.tooShort = headerChunk(at, h, step.next, step.least);
            if (is(h, "indx")) l_.indexes.push_back(at + 8);
            noteAstray(at, h, step);
            at = step.next;
        }
        if (l_.movieData > end) l_.movieData = -1;
    }

private:
    // Where the reader goes on after a chunk, the bytes it reads of it whatever it claims, and
    // whether the headers end with it.
    struct Step {
        int64_t next;
        uint32_t least = 0;
        bool stop = false;
    };

    void enterMovieList(int64_t at, uint32_t size)
    {
        l_.movieData = at + 12;
        l_.afterMovieList = size == 0 ? l_.fileSize : at + 8 + int64_t(size) + (size & 1);
    }

    void enterList(int64_t at, uint32_t size)
    {
        listAt_ = at;
        listEnd_ = at + 8 + int64_t(size);
        open_.push_back(listEnd_);
        l_.deepest = std::max(l_.deepest, int(open_.size()));
    }

    // The reader reads a list of text (LIST INFO) by a walk of its own, from `body` to the end its
    // size claims (less the type's 4 bytes, counted in 32 bits): each chunk passed by its size
    // and a pad byte after an odd one, while 8 bytes are left before that end; a chunk whose size
    // runs past it is read again from a byte before, and where that runs past it too the walk ends
    // there, after that chunk's size. The headers go on from where it ends. Where the chunk there
    // lies past the file's end the reader finds no movie data.
    int64_t infoList(int64_t body, uint32_t size)
    {
        const int64_t end = body + int64_t(uint32_t(size - 4));
        int64_t at = body;
        while (at <= end - 8) {
            unsigned char h[8] = {}, again[8] = {};
            if (readAt(f_, at, h, sizeof h) < sizeof h) return l_.fileSize;
            int64_t past = at + 8;
            uint32_t n = le32(h + 4);
            const auto over = [&] { return int64_t(n) > end || end - int64_t(n) < at || n == UINT32_MAX; };
            if (over()) {
                past = at + 7;
                if (readAt(f_, at - 1, again, sizeof again) < sizeof again) return l_.fileSize;
                n = le32(again + 4);
                if (over()) {
                    noteAstray(at, h, {past});
                    return past;
                }
            }
            const int64_t next = past + int64_t(n) + (n & 1);
            noteAstray(at, h, {next});
            at = next;
        }
        return at;
    }

    // A chunk that is no list: passed by its size and the pad byte after an odd one, but for the
    // chunks FFmpeg reads otherwise.
    Step chunk(int64_t at, const unsigned char* h)
    {
        const uint32_t size = le32(h + 4);
        const int64_t body = at + 8;
        if (is(h, "strh")) return streamHeader(body, size, h + 8);
        if (is(h, "strf")) return format(at, h);
        if (is(h, "avih") || is(h, "amvh")) return {pastFields(body, size, 40), 40};
        if (is(h, "indx") || is(h, "vprp")) return {body + int64_t(size)};
        if (size > kLostHeaderSize && !known(h, !l_.streams.empty())) {
            l_.movieData = body;
            l_.afterMovieList = l_.fileSize;
            l_.endsHeaders = headerChunk(at, h, body, 0);
            return {body, 0, true};
        }
        return {body + int64_t(size) + (size & 1)};
    }

    // A stream header makes a stream (but a padding stream's), read field by field.
    Step streamHeader(int64_t body, uint32_t size, const unsigned char* type)
    {
        const uint32_t least = is(type, "pads") ? 8 : is(type, "iavs") || is(type, "ivas") ? 36 : kStreamHeaderBytes;
        if (!is(type, "pads")) {
            if (is(type, "iavs")) l_.soundInPictures = true;
            kind_ = kindOf(type, kind_);
            if (is(type, "vids") && l_.pictureStream < 0) l_.pictureStream = int(l_.streams.size());
            StreamHeaders s;
            if (size >= kStreamHeaderBytes) s.header = body;
            s.kind = kind_;
            l_.streams.push_back(s);
        }
        return {pastFields(body, size, least), least};
    }

    // A stream's first format is read as its kind says (see `layout`) up to the end the list read
    // last claims, where it lies within it; any other passed to there. An empty one of sound or
    // pictures is passed, and no format of a movie whose DV stream carries its sound (nor one before
    // any stream) is cut at the list's end.
    Step format(int64_t at, const unsigned char* h)
    {
        const uint32_t size = le32(h + 4);
        const int64_t body = at + 8;
        if (size == 0 && (kind_ == Kind::Sound || kind_ == Kind::Pictures)) return {body};
        if (l_.streams.empty() || l_.soundInPictures) return {body + int64_t(size)};
        const uint32_t held = body < listEnd_ ? uint32_t(std::min<int64_t>(size, listEnd_ - body)) : size;
        StreamHeaders& s = l_.streams.back();
        if (s.format >= 0 || held == 0) return {body + int64_t(held)};
        if (held < size) s.cutBy = listAt_;
        if (kind_ == Kind::Pictures) {
            s.format = body;
            s.formatBytes = pictureFormatBytes(f_, body, held, readerSize_);
            return {body + int64_t(s.formatBytes)};
        }
        if (kind_ == Kind::Sound) {
            if (held < kLeastSoundFormat) {
                l_.tooShort = headerChunk(at, h, body + int64_t(held), kLeastSoundFormat);
                l_.tooShort.cutBy = s.cutBy;
                l_.tooShort.held = held;
                return {body + int64_t(held), 0, true};
            }
            s.format = body;
            s.formatBytes = held;
            return {body + int64_t(soundFormatBytes(held))};
        }
        s.format = body;
        s.formatBytes = held;
        return {body + int64_t(held)};
    }

    // The first chunk after which the reader goes on where no chunk begins (no id of letters,
    // digits and blanks there), past the file's end, or past the movie list from before it.
    void noteAstray(int64_t at, const unsigned char* h, const Step& step)
    {
        if (l_.astray.at >= 0) return;
        const int64_t next = step.next;
        const bool pastEnd = next + 8 > l_.fileSize;
        const bool overMovies = l_.movieList >= 0 && at < l_.movieList && next > l_.movieList;
        const bool noChunk = !pastEnd && !chunkBegins(next);
        if (pastEnd || overMovies || noChunk) l_.astray = headerChunk(at, h, next, step.least);
    }

    // Whether a chunk begins at `at`: the id of a chunk that AVI headers hold, or another id of
    // letters, digits and blanks whose end by its size lies in the file, at its end or before
    // another such id (the four letters of a field of a header read from its middle claim a size
    // that leads nowhere).
    bool chunkBegins(int64_t at) const
    {
        unsigned char h[8] = {};
        if (readAt(f_, at, h, sizeof h) != sizeof h || !idLike(h)) return false;
        for (const char* tag : {"LIST", "RIFF", "JUNK", "avih", "strh", "strf", "strd", "strn", "indx", "vprp", "dmlh", "IDIT", "idx1"})
            if (is(h, tag)) return true;
        const uint32_t size = le32(h + 4);
        const int64_t end = at + 8 + int64_t(size) + (size & 1);
        unsigned char then[4] = {};
        return end <= l_.fileSize && (end + 8 > l_.fileSize || (readAt(f_, end, then, sizeof then) == sizeof then && idLike(then)));
    }

    FILE* f_;
    Layout& l_;
    const int64_t readerSize_;
    std::vector<int64_t> open_;   // the ends the lists gone into claim, the innermost last
    int64_t listAt_ = -1;         // the list read last
    int64_t listEnd_ = -1;        // the end it claims
    Kind kind_ = Kind::None;      // the kind the stream header read last gives its format
};

// The first chunk FFmpeg finds in the movie data, past the heads of lists within it and filler:
// the one the old index's first entry names.
int64_t firstChunkOf(FILE* f, int64_t movieData, int64_t end)
{
    for (int64_t at = movieData; at >= 0 && at + 8 <= end;) {
        unsigned char h[8] = {};
        if (readAt(f, at, h, sizeof h) != sizeof h) break;
        if (digit(h[0]) && digit(h[1])) return at;
        at = next(at, h);
    }
    return -1;
}

// Whether FFmpeg's AVI reader counts an empty chunk of the stream `s` as a unit of its clock:
// pictures always, any other stream counted by the chunk (sample size 0) whose format gives no
// block align.
bool emptyChunkCounts(FILE* f, const StreamHeaders& s)
{
    if (s.kind == Kind::Pictures) return true;
    unsigned char b[4] = {};
    if (s.header >= 0 && readAt(f, s.header + 44, b, 4) == 4 && le32(b) != 0) return false;
    unsigned char align[2] = {};
    return !(s.kind == Kind::Sound && s.format >= 0 && s.formatBytes >= 14 && readAt(f, s.format + 12, align, 2) == 2 && (align[0] | align[1]) != 0);
}

// Where FFmpeg's AVI reader, reading on from `from` without an index, first takes bytes for a
// chunk of one of the streams of `l`, as its search for the next chunk does: byte by byte, a
// size that leads past `readerSize` passes the place, filler, indexes (idx1, indx, ix##, ##ix)
// are passed by their sizes and a list's head by its 12 bytes, and two digits of a stream it has
// followed by any two bytes under 128 are a chunk; an empty one is passed, unless it counts as a
// unit of its stream's clock. -1 where it finds none before `until` (bytes past it are not looked
// at).
int64_t firstSearched(FILE* f, const Layout& l, int64_t from, int64_t until, int64_t readerSize)
{
    const size_t streams = l.streams.size();
    const auto stream = [](const unsigned char* d) { return digit(d[0]) && digit(d[1]) ? size_t((d[0] - '0') * 10 + (d[1] - '0')) : 100; };
    constexpr size_t kBlock = 1 << 16;
    std::vector<unsigned char> b;
    int64_t blockAt = -1;
    for (int64_t at = from; at >= 0 && at <= until;) {
        if (blockAt < 0 || at < blockAt || at + 8 > blockAt + int64_t(b.size())) {
            b.assign(kBlock + 8, 0);
            blockAt = at;
            b.resize(readAt(f, at, b.data(), b.size()));
            if (b.size() < 8) return -1;
        }
        const unsigned char* d = &b[size_t(at - blockAt)];
        const uint32_t size = le32(d + 4);
        const int64_t last = at + 7;   // the reader's place once it holds the eight bytes
        if (last + int64_t(size) > readerSize || d[0] > 127) {
            ++at;
            continue;
        }
        if ((d[0] == 'i' && d[1] == 'x' && stream(d + 2) < streams) || is(d, "JUNK") || is(d, "idx1") || is(d, "indx")) {
            at += 8 + int64_t(size);
            continue;
        }
        if (is(d, "LIST")) {
            at += 12;
            continue;
        }
        const size_t n = stream(d);
        // Where the eighth byte lies an even distance from where the reader's last packet ended
        // (none yet: the file's start), a place with a stream's digits one byte on is passed.
        if ((last & 1) == 0 && stream(d + 1) < streams) {
            ++at;
            continue;
        }
        if (n < streams && d[2] == 'i' && d[3] == 'x') {
            at += 8 + int64_t(size);
            continue;
        }
        if (n < streams && d[2] == 'w' && d[3] == 'c') {
            at += 8 + 56;
            continue;
        }
        if (n < streams && d[2] < 128 && d[3] < 128) {
            if (size == 0 && !emptyChunkCounts(f, l.streams[n])) {
                at += 8;
                continue;
            }
            return at;
        }
        ++at;
    }
    return -1;
}

} // namespace

bool idLike(const unsigned char* id)
{
    return std::all_of(id, id + 4, [](unsigned char c) { return std::isalnum(c) || c == ' '; });
}

Layout layout(FILE* f)
{
    Layout l;
    l.fileSize = fileSizeOf(f);
    l.movieList = movieListIn(f, 12, l.fileSize);
    HeaderWalk(f, l).run();
    // Where the headers end at a chunk that claims too much, the reader searches for the movie's
    // chunks from there: where the first it takes is the movie list's first, it reads the movie
    // data as it stands (without its old index), and the movie data is that list's.
    if (l.endsHeaders.at >= 0 && l.movieData >= 0 && l.movieList >= 0 && !l.soundInPictures) {
        l.guessedData = l.movieData;
        const int64_t first = firstChunkOf(f, l.movieList + 12, l.fileSize);
        l.searchedTo = firstSearched(f, l, l.guessedData, std::max(first, l.guessedData), readerSizeOf(f, l.fileSize));
        if (first >= 0 && l.searchedTo == first) l.movieData = l.movieList + 12;
    }
    l.firstChunk = firstChunkOf(f, l.movieData, l.fileSize);
    return l;
}

namespace {

// Calls `each` with the place and header of the first `most` chunks of streams in the movie data,
// until it gives false.
void eachStreamChunk(FILE* f, const Layout& l, int most, const std::function<bool(int64_t, const unsigned char*)>& each)
{
    int seen = 0;
    for (int64_t at = l.movieData; at >= 0 && at + 8 <= l.fileSize && seen < most;) {
        unsigned char h[8] = {};
        if (readAt(f, at, h, sizeof h) != sizeof h) break;
        if (digit(h[0]) && digit(h[1])) {
            ++seen;
            if (!each(at, h)) return;
        }
        at = next(at, h);
    }
}

size_t streamOf(const unsigned char* id) { return size_t((id[0] - '0') * 10 + (id[1] - '0')); }

} // namespace

StrayChunk strayChunk(FILE* f, const Layout& l, int most)
{
    StrayChunk stray;
    if (l.soundInPictures) return stray;
    eachStreamChunk(f, l, most, [&](int64_t at, const unsigned char* h) {
        const size_t stream = streamOf(h);
        const bool pictures = std::memcmp(h + 2, "dc", 2) == 0 || std::memcmp(h + 2, "db", 2) == 0;
        const bool sound = std::memcmp(h + 2, "wb", 2) == 0;
        const Kind k = stream < l.streams.size() ? l.streams[stream].kind : Kind::None;
        if (stream < l.streams.size() && !(pictures && k == Kind::Sound) && !(sound && k == Kind::Pictures)) return true;
        stray.at = at;
        std::memcpy(stray.id, h, 4);
        return false;
    });
    return stray;
}

std::vector<uint32_t> longestChunks(FILE* f, const Layout& l, int most)
{
    std::vector<uint32_t> longest(100, 0);
    eachStreamChunk(f, l, most, [&](int64_t, const unsigned char* h) {
        uint32_t& n = longest[streamOf(h)];
        n = std::max(n, le32(h + 4));
        return true;
    });
    return longest;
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
