#include "Headers.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace avisplit {

namespace {

using media::avi::HeaderChunk;
using media::avi::Kind;

bool is(const unsigned char* id, const char* tag) { return std::memcmp(id, tag, 4) == 0; }

std::string idText(const unsigned char* id) { return std::string(reinterpret_cast<const char*>(id), 4); }

std::string kindText(Kind k)
{
    switch (k) {
    case Kind::Pictures: return "pictures";
    case Kind::Sound: return "sound";
    case Kind::Text: return "text";
    case Kind::Data: return "data";
    case Kind::None: break;
    }
    return "of no kind";
}

// The header chunk `c` in words: "its main header (avih, at byte 24)".
std::string named(const HeaderChunk& c)
{
    const std::string place = idText(c.id) + ", at byte " + std::to_string(c.at) + ")";
    if (is(c.id, "avih") || is(c.id, "amvh")) return "its main header (" + place;
    if (is(c.id, "strh")) return "its stream header (" + place;
    if (is(c.id, "strf")) return "its stream format (" + place;
    return "its chunk \"" + idText(c.id) + "\" (at byte " + std::to_string(c.at) + ")";
}

// The first header that FFmpeg's reader passes unread behind the chunk `c` (a stream list, stream
// header or format beginning at an even place between its fields' end and where the reader goes
// on), in words ("the stream list at byte 88"); "" where none is found in its first 16 MB.
std::string runOver(FILE* f, const HeaderChunk& c)
{
    constexpr int64_t kMostLooked = 16 << 20;
    const int64_t from = c.at + 8 + c.least, to = std::min({c.next, from + kMostLooked, fileSizeOf(f)});
    if (to - from < 12) return {};
    std::vector<unsigned char> b(size_t(to - from));
    b.resize(readAt(f, from, b.data(), b.size()));
    for (size_t i = (from & 1) ? 1 : 0; i + 12 <= b.size(); i += 2) {
        const int64_t at = from + int64_t(i);
        if (is(&b[i], "LIST") && is(&b[i + 8], "strl")) return "the stream list at byte " + std::to_string(at);
        if (is(&b[i], "strh")) return "the stream header at byte " + std::to_string(at);
        if (is(&b[i], "strf")) return "the stream format at byte " + std::to_string(at);
    }
    return {};
}

// How the streams FFmpeg's reader finds fail the movie: a stream of sound or pictures without a
// format, or a chunk of the movie data that none of them takes; "" where they fit.
std::string misfit(FILE* f, const MovieLayout& layout)
{
    if (layout.soundInPictures) return {};
    for (size_t i = 0; i < layout.streams.size(); ++i) {
        const media::avi::StreamHeaders& s = layout.streams[i];
        if ((s.kind == Kind::Pictures || s.kind == Kind::Sound) && s.format < 0)
            return "its stream " + std::to_string(i) + " (" + kindText(s.kind) + ") has no format.";
    }
    const media::avi::StrayChunk stray = media::avi::strayChunk(f, layout);
    if (stray.at < 0) return {};
    const size_t stream = size_t((stray.id[0] - '0') * 10 + (stray.id[1] - '0'));
    const std::string chunk = "the movie data's chunk \"" + idText(stray.id) + "\" (at byte " + std::to_string(stray.at) + ")";
    if (stream >= layout.streams.size())
        return chunk + " is of stream " + std::to_string(stream) + ", and they give " + std::to_string(layout.streams.size()) +
               (layout.streams.size() == 1 ? " stream." : " streams.");
    const bool sound = stray.id[2] == 'w';
    return chunk + " holds " + (sound ? "sound" : "pictures") + " of stream " + std::to_string(stream) + ", which they give as " +
           kindText(layout.streams[stream].kind) + ".";
}

// Where the reader's walk leaves the movie data: nowhere, or elsewhere than the movie list that the
// file's bytes hold; "" where it finds that list (or the file holds none to find). Headers that
// end at a chunk claiming too much make the reader search for the movie's chunks from there: where
// the first it takes is the movie list's first, it reads them as they are.
std::string misplacedMovies(const MovieLayout& layout)
{
    if (layout.movieData < 0) return "it finds no movie data.";
    if (layout.movieList < 0 || layout.movieData == layout.movieList + 12) return {};
    const int64_t from = layout.guessedData >= 0 ? layout.guessedData : layout.movieData;
    std::string how = "it takes the movie data to begin at byte " + std::to_string(from) + ", and its movie list begins at byte " +
                      std::to_string(layout.movieList);
    if (layout.guessedData >= 0 && layout.searchedTo >= 0)
        how += "; searching on from there, it takes the bytes at byte " + std::to_string(layout.searchedTo) + " for the movie's first chunk";
    return how + ".";
}

// The bytes of a sound's format from its start to its set-up's end (18 and the size its field
// cbSize gives), where that lies past what the chunk claims and a chunk begins there: the
// format's size cuts its codec's set-up (AAC's, a WAVEFORMATEXTENSIBLE's), or the reader is led
// into it. 0 where the format holds all of its set-up, or its codec takes none (AC-3's, and a
// 16-byte format without the field): the reader then reads the sound as it is.
uint32_t cutSetUp(FILE* f, int64_t body, uint32_t claimed)
{
    constexpr uint32_t kSetUpSizeAt = 16, kSetUpAt = 18;
    unsigned char b[2] = {};
    if (readAt(f, body + kSetUpSizeAt, b, sizeof b) != sizeof b) return 0;
    const uint32_t setUp = uint32_t(b[0]) | uint32_t(b[1]) << 8;
    const uint32_t whole = kSetUpAt + setUp;
    if (setUp == 0 || whole <= claimed) return 0;
    unsigned char then[4] = {};
    for (const uint32_t end : {whole, whole + (whole & 1)})
        if (readAt(f, body + end, then, sizeof then) == sizeof then && media::avi::idLike(then)) return whole;
    return 0;
}

// The bits a sample that FFmpeg's reader takes from a sound's format of `held` bytes at `body`
// where they decide its codec (PCM, IEEE float, IMA ADPCM) and differ from the format's own: a
// format of 14 bytes gives it none, and it takes 8. 0 where it reads the format's own.
uint32_t lostBits(FILE* f, int64_t body, uint32_t held)
{
    constexpr uint32_t kWithoutBits = 14;
    if (held != kWithoutBits) return 0;
    unsigned char b[16] = {};
    if (readAt(f, body, b, sizeof b) != sizeof b) return 0;
    const uint32_t tag = uint32_t(b[0]) | uint32_t(b[1]) << 8, bits = uint32_t(b[14]) | uint32_t(b[15]) << 8;
    const bool bitsDecide = tag == 0x0001 || tag == 0x0003 || tag == 0x0011;
    return bitsDecide && bits != 8 ? bits : 0;
}

// What FFmpeg's reader reads of the sound format (strf) at `at` that claims `claimed` bytes, in
// words: "its stream format (strf, at byte 164) claims 14 bytes", or where the end the list at
// `cutBy` claims cuts it to `held` bytes, that list's claim and the bytes of the format it reads.
std::string formatClaim(FILE* f, int64_t at, uint32_t claimed, int64_t cutBy, uint32_t held)
{
    HeaderChunk c;
    c.at = at;
    std::memcpy(c.id, "strf", 4);
    if (cutBy < 0) return named(c) + " claims " + std::to_string(claimed) + " bytes";
    // The format's own claim that ends where a chunk begins is the honest one, and the list lies.
    unsigned char then[4] = {};
    const int64_t own = at + 8 + int64_t(claimed) + (claimed & 1);
    if (readAt(f, own, then, sizeof then) != sizeof then || !media::avi::idLike(then))
        return named(c) + " claims " + std::to_string(claimed) + " bytes, and FFmpeg's AVI reader reads it to the end its list claims: " +
               std::to_string(held) + " bytes";
    unsigned char list[12] = {};
    readAt(f, cutBy, list, sizeof list);
    return "its " + std::string(is(list + 8, "strl") ? "stream list" : "list") + " (LIST " + idText(list + 8) + ", at byte " +
           std::to_string(cutBy) + ") claims " + std::to_string(le32(list + 4)) + " bytes, and FFmpeg's AVI reader reads its stream format (strf, at byte " +
           std::to_string(at) + ", claiming " + std::to_string(claimed) + " bytes) to that end: " + std::to_string(held) + " bytes";
}

std::string formatClaim(FILE* f, const media::avi::StreamHeaders& s)
{
    unsigned char size[4] = {};
    readAt(f, s.format - 4, size, sizeof size);
    return formatClaim(f, s.format - 8, le32(size), s.cutBy, s.formatBytes);
}

// The first header chunk that begins at an even place in [from, to): where a format's claim runs
// over it, FFmpeg's reader takes its bytes for the format's. -1 where none does.
int64_t chunkWithin(FILE* f, int64_t from, int64_t to)
{
    if (to - from < 4 || to - from > (1 << 20)) return -1;
    std::vector<unsigned char> b(size_t(to - from));
    b.resize(readAt(f, from, b.data(), b.size()));
    for (size_t i = (from & 1) ? 1 : 0; i + 4 <= b.size(); i += 2)
        for (const char* tag : {"LIST", "JUNK", "avih", "strh", "strf", "strd", "strn", "indx", "vprp", "dmlh", "IDIT", "idx1"})
            if (is(&b[i], tag)) return from + int64_t(i);
    return -1;
}

// Where FFmpeg's reader takes the bytes of another chunk for a format's codec data: a picture
// format's beyond its bitmap header, a sound's set-up and the field that gives its size (from
// byte 16, where it reads 18 bytes or more). -1 where it reads the format's own.
int64_t borrowedAt(FILE* f, const media::avi::StreamHeaders& s)
{
    constexpr uint32_t kBitmapHeader = 40, kSetUpSizeAt = 16, kSetUpAt = 18;
    if (s.kind == Kind::Pictures && s.formatBytes > kBitmapHeader) return chunkWithin(f, s.format + kBitmapHeader, s.format + s.formatBytes);
    if (s.kind != Kind::Sound || s.formatBytes < kSetUpAt) return -1;
    unsigned char b[2] = {};
    if (readAt(f, s.format + kSetUpSizeAt, b, sizeof b) != sizeof b) return -1;
    const uint32_t setUp = std::min<uint32_t>(s.formatBytes - kSetUpAt, uint32_t(b[0]) | uint32_t(b[1]) << 8);
    return chunkWithin(f, s.format + kSetUpSizeAt, s.format + kSetUpAt + setUp);
}

// The first format that FFmpeg's reader reads otherwise than it stands, in words: a sound's whose
// size cuts its codec's set-up, or leaves out its bits a sample where they decide its codec, and
// one whose size runs over another chunk that the reader then takes for its codec data; "".
std::string shortSetUp(FILE* f, const MovieLayout& layout)
{
    for (const media::avi::StreamHeaders& s : layout.streams) {
        if (s.format < 0) continue;
        if (const int64_t other = borrowedAt(f, s); other >= 0) {
            unsigned char id[4] = {};
            readAt(f, other, id, sizeof id);
            return formatClaim(f, s) + (s.cutBy < 0 ? ", and FFmpeg's AVI reader" : ", and it") + " takes the bytes of its chunk \"" + idText(id) +
                   "\" (at byte " + std::to_string(other) +
                   ") for the format's " + (s.kind == Kind::Sound ? "set-up." : "codec data.");
        }
        if (s.kind != Kind::Sound) continue;
        if (const uint32_t whole = cutSetUp(f, s.format, s.formatBytes); whole != 0)
            return formatClaim(f, s) + ", fewer than the " + std::to_string(whole) +
                   " its codec's set-up takes to its end, and FFmpeg's AVI reader reads the sound without it.";
        if (const uint32_t bits = lostBits(f, s.format, s.formatBytes); bits != 0)
            return formatClaim(f, s) + ", which give no bits a sample, and FFmpeg's AVI reader takes the sound for 8 bits a sample where its format gives " +
                   std::to_string(bits) + ".";
    }
    return {};
}

// Where the reader's walk goes on after the chunk `c`, in words.
std::string wentOn(FILE* f, const MovieLayout& layout, const HeaderChunk& c)
{
    if (c.at == layout.endsHeaders.at && c.next == layout.guessedData) {
        HeaderChunk lost = c;
        lost.next = layout.movieList >= 0 ? layout.movieList : c.next + int64_t(c.size);
        const std::string over = runOver(f, lost);
        return named(c) + " claims " + std::to_string(c.size) + " bytes, more than FFmpeg's AVI reader passes among the headers: it ends them there" +
               (over.empty() ? "" : ", before " + over) + ". ";
    }
    std::string where;
    std::string claim = named(c) + " claims " + std::to_string(c.size) + " bytes, and FFmpeg's AVI reader";
    // A format that its stream list cuts short (a sound's, or the codec data after a picture's
    // bitmap header): the list's size lies.
    for (const media::avi::StreamHeaders& s : layout.streams)
        if ((s.kind == Kind::Sound || s.kind == Kind::Pictures) && s.format == c.at + 8 && s.cutBy >= 0) claim = formatClaim(f, s) + ", and it";
    if (c.next + 8 > layout.fileSize) where = "past the file's end (" + std::to_string(layout.fileSize) + " bytes)";
    else if (layout.movieList >= 0 && c.at < layout.movieList && c.next > layout.movieList)
        where = "past its movie list (at byte " + std::to_string(layout.movieList) + ")";
    else where = "where no chunk begins";
    const std::string over = runOver(f, c);
    return claim + " goes on past them at byte " + std::to_string(c.next) +
           ", " + where + (over.empty() ? "" : ", passing " + over) + ". ";
}

// A picture format after which FFmpeg's reader goes on where no chunk begins, within what its
// stream list holds: the bytes it passes there are the pictures' codec data (the 47 or 48 bytes that
// a stream copy from Matroska keeps after the bitmap header), which the reader leaves out, however
// it finds the movie data after them. "" where that is not so.
std::string lostCodecData(const MovieLayout& layout)
{
    const HeaderChunk& a = layout.astray;
    if (a.at < 0 || !is(a.id, "strf") || a.cutBy >= 0 || a.next + 8 > layout.fileSize) return {};
    if (layout.movieList >= 0 && a.next > layout.movieList) return {};
    for (const media::avi::StreamHeaders& s : layout.streams)
        if (s.kind == Kind::Pictures && s.format == a.at + 8)
            return "it reads the pictures without the codec data their format holds after its first " + std::to_string(s.formatBytes) + " bytes.";
    return {};
}

} // namespace

std::string headerFault(FILE* f, const MovieLayout& layout)
{
    const HeaderChunk& shortOne = layout.tooShort;
    if (shortOne.at >= 0 && shortOne.cutBy >= 0)
        return formatClaim(f, shortOne.at, shortOne.size, shortOne.cutBy, shortOne.held) + ", fewer than the " + std::to_string(shortOne.least) +
               " that it reads of it, and that reader refuses the movie.";
    if (shortOne.at >= 0)
        return named(shortOne) + " claims " + std::to_string(shortOne.size) + " bytes, fewer than the " + std::to_string(shortOne.least) +
               " that FFmpeg's AVI reader reads of it, and that reader refuses the movie.";
    if (layout.deepest > kDeepestList) return {};
    if (std::string cut = shortSetUp(f, layout); !cut.empty()) return cut;
    // A reading that misses the movie list is told by the header that led it astray; one that finds
    // no movie data without such a header is told by the caller.
    std::string how = misplacedMovies(layout);
    if (!how.empty() && layout.astray.at < 0 && layout.movieData < 0) return {};
    if (how.empty()) how = misfit(f, layout);
    if (how.empty()) how = lostCodecData(layout);
    if (how.empty()) return {};
    const HeaderChunk& lie = layout.astray.at >= 0 ? layout.astray : layout.endsHeaders;
    const std::string why = lie.at >= 0 ? wentOn(f, layout, lie) : std::string();
    return why + "As that reader reads its headers, " + how;
}

} // namespace avisplit
