// avisplit -s MB -i MOVIE -o BASE
//
// Cuts the AVI movie MOVIE into parts BASE-001.avi, BASE-002.avi, ... by stream copy. Each part
// starts at a key frame of the video and holds at most MB MiB (1024 x 1024 bytes), unless a single
// key-frame interval is larger: that interval then makes a part of its own. A key frame is a
// picture that decodes on its own (for MPEG-4 part 2 its picture header says so; the stand-ins of
// packed B-frames only carry the flag). A part starts with its key frame's chunk whole, as the
// movie has it. The B-frames shown just before a key frame, which lean on it and on the pictures
// before it (packed into the key frame's own chunk with Xvid and DivX), can be shown by neither
// part: the decoder drops them, and no picture is shown twice. The other streams are cut by time,
// not by their place in the file: every packet goes into the part whose time span holds its start.
// Times start again at 0 in every part, counted for all streams from the part's first key frame, so
// that sound and picture keep their distance; a stream that starts later than its part (pictures or
// sound that start late, from a start in the movie's stream header or behind empty chunks) says so
// once, in its stream header, and its chunks count from there. Every part's stream headers time its
// packets as the movie's do: each stream keeps the movie's clock (the scale and rate of its stream
// header), its sample size (sound counted by the chunk or by the byte, by the size that FFmpeg and
// mplayer both count it by) and, for sound, the rates and block align of its format, and its start
// is counted in the movie's units. The streams are numbered as FFmpeg's AVI reader numbers them, in
// the movie as in the parts. Times that collide or go back, in the movie or once counted in the
// part's units, are moved on just past the packet before: nothing the movie holds is refused for
// its times. Once every part is written, one line per part (its path) on standard output; exit 0.
// On failure one line on standard error that says why, nothing on standard output, and a non-zero
// exit: 2 for wrong arguments, 1 for everything else (not an AVI, unreadable, header lists nested
// deeper than any AVI's, an index that names more than the movie data holds or has a chunk read
// twice, a write error); every part written, the finished ones and the one being written, is
// removed.
extern "C" {
#include <libavformat/avformat.h>
#include <libavcodec/codec_desc.h>
#include <libavutil/avutil.h>
}

#include "media/Mpeg4Vop.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <malloc.h>
#include <unistd.h>

namespace {

int fail(int code, const std::string& why)
{
    std::fprintf(stderr, "avisplit: %s\n", why.c_str());
    return code;
}

std::string errorText(int err)
{
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(err, buf, sizeof buf);
    return buf;
}

// A positive decimal number of megabytes: digits with at most one point ("0100", "1.5").
bool parseSize(const char* text, double* mb)
{
    int digits = 0, points = 0;
    for (const char* p = text; *p; ++p) {
        if (*p >= '0' && *p <= '9') ++digits;
        else if (*p == '.' && points == 0) ++points;
        else return false;
    }
    if (digits == 0) return false;
    const double v = std::strtod(text, nullptr);
    if (!std::isfinite(v) || v <= 0) return false;
    *mb = v;
    return true;
}

// What a packet costs in the file beside its bytes: chunk header, padding to an even size and its
// entries in the two kinds of index an AVI may carry.
constexpr int64_t kPacketOverhead = 8 + 1 + 16 + 8;
// The index headers and the extra RIFF lists of a large part.
constexpr int64_t kTrailerReserve = 4096;
// How far the video may run ahead of a sound stream that has gone quiet before a key-frame interval
// counts as complete without it (microseconds).
constexpr int64_t kQuietStreamSlack = 10 * AV_TIME_BASE;

// Whether an MPEG-4 part 2 packet starts with a coded intra picture (media::mpeg4::firstVop); -1 when
// the packet holds no picture header at all. A video object layer header on the way tells the width
// of the time field for the pictures after it.
int mpeg4Intra(const uint8_t* p, size_t n, int* timeBits)
{
    const media::mpeg4::Vop vop = media::mpeg4::firstVop(p, n, timeBits);
    return vop.type < 0 ? -1 : int(vop.codedIntra());
}

uint32_t le32(const unsigned char* b)
{
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

// Reads `n` bytes at `at`; the count read.
size_t readAt(FILE* f, int64_t at, unsigned char* buf, size_t n)
{
    if (at < 0 || ::fseeko(f, off_t(at), SEEK_SET) != 0) return 0;
    return std::fread(buf, 1, n, f);
}

// One chunk of a RIFF list: where it begins, its id, its size and, for a LIST, the list's type.
struct Chunk {
    int64_t at = 0;
    uint32_t size = 0;
    char id[4] = {};
    char type[4] = {};
    bool is(const char* tag) const { return std::memcmp(id, tag, 4) == 0; }
    bool isList(const char* kind) const { return is("LIST") && size >= 4 && std::memcmp(type, kind, 4) == 0; }
    int64_t body() const { return at + 8; }
    int64_t end() const { return at + 8 + int64_t(size); }
};

// The chunks between `begin` and `end` (a list's body). Each size is followed, with the pad byte
// after an odd size; a chunk that claims more than the list holds ends the walk (and is given in
// `cut`, when asked for: a writer that was stopped leaves its movie list so).
std::vector<Chunk> chunksIn(FILE* f, int64_t begin, int64_t end, Chunk* cut = nullptr)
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

constexpr int64_t kNoHeader = -1;
// strh: fccType, fccHandler, dwFlags, wPriority, wLanguage, dwInitialFrames, dwScale, dwRate,
// dwStart, dwLength, dwSuggestedBufferSize, dwQuality, dwSampleSize (offsets from the chunk's body)
constexpr int64_t kScaleAt = 20, kRateAt = 24, kStartAt = 28, kSampleSizeAt = 44;
constexpr uint32_t kStreamHeaderBytes = 48;
// strf of a sound stream (WAVEFORMAT): wFormatTag, nChannels, nSamplesPerSec, nAvgBytesPerSec,
// nBlockAlign, wBitsPerSample (offsets from the chunk's body). The sample rate, the bytes a second
// and the block align lie together.
constexpr int64_t kSampleRateAt = 4, kBlockAlignAt = 12, kBlockAlignEnd = 14;

// Where a stream's header chunks lie in an AVI, by the start of their bodies: its stream header
// (strh, kNoHeader unless whole) and its format (strf, kNoHeader where there is none).
struct StreamChunks {
    int64_t header = kNoHeader;
    int64_t format = kNoHeader;
    uint32_t formatBytes = 0;
};

// An AVI's headers nest lists three deep (the form, hdrl, strl); a few more are tolerated, but not
// lists within lists by the thousand, which no reader needs to follow.
constexpr int kDeepestList = 16;

// Where an AVI's movie data and its indexes lie, as FFmpeg's AVI reader finds them: the first movie
// list (LIST movi), where the headers end, and every OpenDML index (indx) among the headers.
struct MovieLayout {
    int64_t fileSize = 0;
    int64_t movieData = -1;         // the first chunk of the first movie list; -1 where there is none
    int64_t afterMovieList = -1;    // where that list ends (and FFmpeg looks for the old index, idx1)
    std::vector<int64_t> indexes;   // the bodies of the OpenDML indexes in the headers
    bool soundInPictures = false;   // a DV stream that carries its sound in its pictures' chunks ("iavs")
};

// The movie list `c` (`whole`: its size holds within the file) into `layout`, as FFmpeg takes it:
// a list whose size is 0 (a writer that was stopped) runs to the file's end.
void noteMovieList(const Chunk& c, MovieLayout* layout)
{
    if (!layout || layout->movieData >= 0) return;
    layout->movieData = c.body() + 4;
    layout->afterMovieList = c.size == 0 ? layout->fileSize : c.end() + (c.size & 1);
}

// Adds the streams whose header chunks lie between `begin` and `end` (a list's body, `depth` lists
// down) to `streams`, going into every list on the way; sets `done` at the movie data (LIST movi),
// where the headers end, and notes in `layout` (when given) where it and the OpenDML indexes lie.
// False where lists nest deeper than kDeepestList.
bool collectStreams(FILE* f, int64_t begin, int64_t end, std::vector<StreamChunks>* streams, bool* done, int depth,
                    MovieLayout* layout)
{
    if (depth > kDeepestList) return false;
    Chunk cut;
    for (const Chunk& c : chunksIn(f, begin, end, &cut)) {
        if (c.isList("movi")) {
            *done = true;
            noteMovieList(c, layout);
        }
        if (*done) return true;
        if (c.is("LIST")) {
            if (c.size >= 4 && !collectStreams(f, c.body() + 4, c.end(), streams, done, depth + 1, layout)) return false;
        } else if (c.is("indx")) {
            if (layout) layout->indexes.push_back(c.body());
        } else if (c.is("strh")) {
            if (std::memcmp(c.type, "pads", 4) == 0) continue;   // the header's first field, its type
            if (layout && std::memcmp(c.type, "iavs", 4) == 0) layout->soundInPictures = true;
            StreamChunks s;
            if (c.size >= kStreamHeaderBytes) s.header = c.body();
            streams->push_back(s);
        } else if (c.is("strf") && c.size > 0 && !streams->empty() && streams->back().format == kNoHeader) {
            streams->back().format = c.body();
            streams->back().formatBytes = c.size;
        }
    }
    // A movie list cut short by the file's end (a writer that was stopped) is the movie data still.
    if (cut.isList("movi")) {
        *done = true;
        noteMovieList(cut, layout);
    }
    return true;
}

// The header chunks of each stream of an AVI, numbered as FFmpeg's AVI reader numbers the streams
// whose packets avisplit reads and writes. It reads the RIFF "AVI " form chunk by chunk up to the
// movie data (LIST movi), going into every other list on the way (the header list hdrl and its
// stream lists strl). Each stream header (strh) makes a stream, but for one of the type "pads" (a
// padding stream, which has no packets); a list without a stream header makes none, whatever it is
// called. A format (strf) belongs to the stream whose header came last before it, and only the
// first that is not empty counts. The same four letters elsewhere (in other chunks' data, in the
// movie itself) are never taken for a chunk. (mplayer counts a padding stream too: the streams
// after one get the next number, and the packets written with FFmpeg's numbers go unplayed.)
// Empty for a file that is no AVI, and for one whose lists nest too deep (then `tooDeep` is set).
std::vector<StreamChunks> streamHeaders(FILE* f, bool* tooDeep, MovieLayout* layout = nullptr)
{
    std::vector<StreamChunks> streams;
    unsigned char h[12] = {};
    if (readAt(f, 0, h, sizeof h) != sizeof h || std::memcmp(h, "RIFF", 4) != 0 || std::memcmp(h + 8, "AVI ", 4) != 0)
        return streams;
    if (::fseeko(f, 0, SEEK_END) != 0) return streams;
    const int64_t fileSize = int64_t(::ftello(f));
    // A writer that was stopped leaves the form's size 0: the file's end bounds it then.
    const uint32_t riffSize = le32(h + 4);
    const int64_t riffEnd = riffSize == 0 ? fileSize : std::min<int64_t>(8 + int64_t(riffSize), fileSize);
    if (layout) layout->fileSize = fileSize;
    bool done = false;
    if (!collectStreams(f, 12, riffEnd, &streams, &done, 1, layout)) {
        *tooDeep = true;
        streams.clear();
    }
    return streams;
}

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

// The bytes of the movie lists (LIST movi) of every RIFF form in the file (an OpenDML movie has a
// form for each gigabyte), each cut at the file's end.
int64_t movieDataBytes(FILE* f, int64_t fileSize)
{
    int64_t bytes = 0;
    for (int64_t at = 0; at + 12 <= fileSize;) {
        unsigned char h[12] = {};
        if (readAt(f, at, h, sizeof h) != sizeof h || std::memcmp(h, "RIFF", 4) != 0) break;
        const uint32_t size = le32(h + 4);
        const int64_t end = size == 0 ? fileSize : std::min<int64_t>(at + 8 + int64_t(size), fileSize);
        Chunk cut;
        std::vector<Chunk> chunks = chunksIn(f, at + 12, end, &cut);
        if (cut.isList("movi")) chunks.push_back(cut);
        for (const Chunk& c : chunks)
            if (c.isList("movi")) bytes += (c.size == 0 ? fileSize : std::min(c.end(), fileSize)) - c.body() - 4;
        if (size == 0) break;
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

// Whether the old index (idx1) names no more than the movie data holds. FFmpeg looks for it after
// the first movie list, passing lists, and takes every idx1 there up to the first other chunk after
// one (16 bytes an entry, up to the file's end); an entry names a chunk of a stream (its id starts
// with the stream's number: not a "rec " list, which holds chunks named on their own) whose size is
// not 0, unless it names the chunk the entry before named (FFmpeg takes that chunk once).
bool oldIndexHolds(FILE* f, const MovieLayout& layout, int64_t dataBytes)
{
    Tally tally(dataBytes);
    bool found = false, holds = true;
    int64_t last = -1;
    for (int64_t at = layout.afterMovieList; holds && at >= 0 && at + 8 <= layout.fileSize;) {
        unsigned char h[8] = {};
        if (readAt(f, at, h, sizeof h) != sizeof h) break;
        const uint32_t size = le32(h + 4);
        if (std::memcmp(h, "idx1", 4) == 0 && size >= 16) {
            found = true;
            eachEntry(f, at + 8, std::min<int64_t>(size / 16, (layout.fileSize - at - 8) / 16), 16, [&](const unsigned char* e) {
                const uint32_t pos = le32(e + 8), bytes = le32(e + 12);
                if (e[0] >= '0' && e[0] <= '9' && e[1] >= '0' && e[1] <= '9' && bytes > 0 && pos != last) {
                    holds = tally.add(bytes);
                    last = pos;
                }
                return holds;
            });
        } else if (std::memcmp(h, "LIST", 4) != 0 && found) {
            break;
        }
        at += 8 + int64_t(size) + (size & 1);
    }
    return holds;
}

// Why the movie's indexes cannot be read as a movie's (see above), or "" when they can. The
// OpenDML indexes are followed as FFmpeg follows them: a super index's entries name the chunks of
// further indexes (FFmpeg reads an index's header 8 bytes on, past the chunk's id and size), a
// standard index's entries the movie's chunks (an entry's size in its low 31 bits; one that names
// the chunk the entry before named FFmpeg takes once); indexes of a kind FFmpeg refuses are passed.
std::string indexFault(FILE* f, const MovieLayout& layout)
{
    if (layout.movieData < 0) return {};
    const int64_t dataBytes = movieDataBytes(f, layout.fileSize);
    const std::string tooMany = "its index names more than its " + std::to_string(dataBytes) + " bytes of movie data hold.";
    if (!oldIndexHolds(f, layout, dataBytes)) return tooMany;
    Tally tally(dataBytes);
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
    }
    return {};
}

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

// A stream's header chunks as the movie has them, whole: its stream header and its format (empty
// where the movie has none); and for sound the sample size that its readers count its bytes by.
struct MovieHeader {
    std::vector<unsigned char> stream;
    std::vector<unsigned char> format;
    uint32_t sampleSize = 0;
    uint32_t field(int64_t at) const { return le32(stream.data() + at); }
    bool isSound() const { return stream.size() >= 4 && std::memcmp(stream.data(), "auds", 4) == 0; }
};

// The sample size that FFmpeg and mplayer both count a sound's bytes by. Where the stream header's
// sample size (not 0) and the format's block align differ, FFmpeg counts the bytes by the block
// align and mplayer always does; but FFmpeg counts the start (dwStart, in the header's clock) in
// units of the header's sample size, and mplayer in the clock alone. 16-bit stereo PCM with a
// sample size of 1 starts a quarter as late for FFmpeg as for mplayer. With the block align as its
// sample size, both read a part's start as the one start the movie's clock gives. AAC and MP3
// whose block align is a frame's samples FFmpeg counts by the chunk instead: their header's own
// size stays, as does every other stream's.
uint32_t countedSampleSize(const MovieHeader& m, AVCodecID codec)
{
    const uint32_t header = m.field(kSampleSizeAt);
    if (!m.isSound() || header == 0 || m.format.size() < kBlockAlignEnd) return header;
    const uint32_t align = uint32_t(m.format[kBlockAlignAt]) | uint32_t(m.format[kBlockAlignAt + 1]) << 8;
    if (align == 0 || align == header) return header;
    if ((codec == AV_CODEC_ID_AAC && (align == 1024 || align == 4096)) || (codec == AV_CODEC_ID_MP3 && align == 1152))
        return header;
    return align;
}

// Each stream's header chunks as the movie `in` has them, by FFmpeg's numbers; none, with `tooDeep`
// set, where its lists nest too deep.
std::vector<MovieHeader> readMovieHeaders(const AVFormatContext* in, bool* tooDeep)
{
    std::vector<MovieHeader> headers;
    FILE* f = std::fopen(in->url, "rb");
    if (!f) return headers;
    for (const StreamChunks& c : streamHeaders(f, tooDeep)) {
        MovieHeader m;
        if (c.header != kNoHeader) {
            m.stream.resize(kStreamHeaderBytes);
            if (readAt(f, c.header, m.stream.data(), m.stream.size()) != m.stream.size()) m.stream.clear();
        }
        if (c.format != kNoHeader && !m.stream.empty()) {
            m.format.resize(c.formatBytes);
            if (readAt(f, c.format, m.format.data(), m.format.size()) != m.format.size()) m.format.clear();
        }
        if (!m.stream.empty()) {
            const size_t i = headers.size();
            m.sampleSize = countedSampleSize(m, i < in->nb_streams ? in->streams[i]->codecpar->codec_id : AV_CODEC_ID_NONE);
        }
        headers.push_back(std::move(m));
    }
    std::fclose(f);
    return headers;
}

void putLe32(unsigned char* b, uint32_t v)
{
    b[0] = uint8_t(v);
    b[1] = uint8_t(v >> 8);
    b[2] = uint8_t(v >> 16);
    b[3] = uint8_t(v >> 24);
}

// A part's stream: the clock its times are counted in and where it starts, in that clock's units
// (AV_NOPTS_VALUE while the part holds none of its packets). `movieHeader`: that clock is the one of
// the movie's stream header, and the part's header takes the movie's back once the writer is done.
struct StreamTimes {
    AVRational clock{0, 1};
    bool movieHeader = false;
    int64_t start = 0;
};

// A written part, open to change its stream headers in place. The first failure is kept, and
// every read or write after it does nothing.
class PartFile {
public:
    explicit PartFile(const std::string& path) : f_(std::fopen(path.c_str(), "r+b"))
    {
        if (!f_) rc_ = AVERROR(errno);
    }
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;
    ~PartFile() { close(); }

    bool ok() const { return rc_ == 0; }
    FILE* file() const { return f_; }
    void fail(int rc)
    {
        if (rc_ == 0) rc_ = rc;
    }
    void put(int64_t at, const unsigned char* bytes, size_t n)
    {
        errno = 0;
        if (ok() && (::fseeko(f_, off_t(at), SEEK_SET) != 0 || std::fwrite(bytes, 1, n, f_) != n)) fail(AVERROR(errno ? errno : EIO));
    }
    void put32(int64_t at, uint32_t v)
    {
        unsigned char bytes[4];
        putLe32(bytes, v);
        put(at, bytes, sizeof bytes);
    }
    uint32_t get32(int64_t at)
    {
        unsigned char bytes[4] = {};
        if (ok() && readAt(f_, at, bytes, sizeof bytes) != sizeof bytes) fail(AVERROR_INVALIDDATA);
        return le32(bytes);
    }
    // The first failure, or the closing's own: 0 when all went well.
    int close()
    {
        if (f_ && std::fclose(f_) != 0) fail(AVERROR(errno));
        f_ = nullptr;
        return rc_;
    }

private:
    FILE* f_;
    int rc_ = 0;
};

// The movie's clock (dwScale, dwRate, which lie together) and the sample size its readers count it
// by (dwSampleSize) into the part's stream header at `header`.
void copyClock(PartFile& part, int64_t header, const MovieHeader& movie)
{
    part.put(header + kScaleAt, movie.stream.data() + kScaleAt, 8);
    part.put32(header + kSampleSizeAt, movie.sampleSize);
}

// A sound's format: the movie's whole where the writer's is as long (MP3's own fields too), else
// its sample rate, bytes a second and block align.
void copyFormat(PartFile& part, const StreamChunks& at, const MovieHeader& movie)
{
    if (at.format == kNoHeader) return;
    if (at.formatBytes == movie.format.size())
        part.put(at.format, movie.format.data(), movie.format.size());
    else if (at.formatBytes >= kBlockAlignEnd && movie.format.size() >= kBlockAlignEnd)
        part.put(at.format + kSampleRateAt, movie.format.data() + kSampleRateAt, kBlockAlignEnd - kSampleRateAt);
}

// Why a stream's start cannot be written: it starts `seconds` after the part, and `units` of the
// clock `scale`/`rate` are more than the stream header's 32 bits hold, or the header has no clock.
std::string startUnheld(const std::string& path, size_t stream, double seconds, bool counted, int64_t units, uint32_t scale,
                        uint32_t rate)
{
    return "cannot write " + path + ": its stream " + std::to_string(stream) + " starts " + std::to_string(seconds) +
           " s after the part, more than its stream header can say (" +
           (counted ? std::to_string(units) + " units of " + std::to_string(scale) + "/" + std::to_string(rate) + " s" : "it has no clock") +
           ").";
}

// The stream's start (dwStart) into its header at `header`, counted in the units of the clock that
// header holds by now. A start that the header cannot say fails the part, `why` saying so.
void writeStart(PartFile& part, const std::string& path, int64_t header, size_t stream, const StreamTimes& t, std::string* why)
{
    const uint32_t scale = part.get32(header + kScaleAt), rate = part.get32(header + kRateAt);
    if (!part.ok()) return;
    const bool counted = scale > 0 && rate > 0 && scale <= INT_MAX && rate <= INT_MAX;
    const int64_t units = counted ? av_rescale_q_rnd(t.start, t.clock, AVRational{int(scale), int(rate)}, AV_ROUND_NEAR_INF) : 0;
    if (!counted || units > UINT32_MAX) {
        *why = startUnheld(path, stream, av_q2d(t.clock) * double(t.start), counted, units, scale, rate);
        part.fail(AVERROR(ERANGE));
        return;
    }
    part.put32(header + kStartAt, uint32_t(units));
}

// Once the AVI writer is done with the part at `path`: every stream counted in the movie's clock
// takes back from the movie's headers all that readers time its packets by, since the writer
// computes its own from the codec (for MP3 at 22.05 kHz stored by the byte: scale 32, rate 1225 and
// a block align of 576, and FFmpeg then takes 576 bytes, 72 ms of it at 64 kb/s, for 26 ms). In the
// stream header the clock (dwScale, dwRate) and the sample size (dwSampleSize: counted by the chunk
// or by the byte, by the size both FFmpeg and mplayer count by); in a sound's format (strf) the
// sample rate, the bytes a second and the block align (nBlockAlign: mplayer counts a chunk's blocks
// by it), or the whole format where the writer's is as long. The length (dwLength) stays the writer's: it counts the part's
// chunks, or its bytes by that sample size, which the writer was given. Then each stream's start
// (dwStart), in the units of the clock its header holds. The part's streams are numbered as the
// movie's, both by FFmpeg's count.
int writeStreamHeaders(const std::string& path, const std::vector<StreamTimes>& streams, const std::vector<MovieHeader>& movie,
                       std::string* why)
{
    PartFile part(path);
    bool tooDeep = false;
    const std::vector<StreamChunks> headers = part.ok() ? streamHeaders(part.file(), &tooDeep) : std::vector<StreamChunks>{};
    if (tooDeep || headers.size() < streams.size()) part.fail(AVERROR_INVALIDDATA);
    for (size_t stream = 0; part.ok() && stream < streams.size(); ++stream) {
        const StreamChunks& at = headers[stream];
        const StreamTimes& t = streams[stream];
        if (at.header == kNoHeader) continue;
        if (t.movieHeader && stream < movie.size() && !movie[stream].stream.empty()) {
            copyClock(part, at.header, movie[stream]);
            if (movie[stream].isSound()) copyFormat(part, at, movie[stream]);
        }
        if (t.start > 0) writeStart(part, path, at.header, stream, t, why);
    }
    return part.close();
}

// One key-frame interval of the video with the packets of the other streams whose time falls in it.
struct Interval {
    int64_t start = INT64_MIN;      // time of its key frame (microseconds); the first one takes all before
    int64_t startDts = 0;           // the same in the video's time base
    std::vector<AVPacket*> packets;
    int64_t bytes = 0;
    bool streamed = false;          // written as it comes: it makes a part of its own
};

class Splitter {
public:
    Splitter(AVFormatContext* in, std::string base, int64_t limit, MovieLayout layout)
        : in_(in), base_(std::move(base)), limit_(limit), layout_(std::move(layout))
    {
        video_ = av_find_best_stream(in_, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        movieHeaders_ = readMovieHeaders(in_, &listsTooDeep_);
        heard_.assign(in_->nb_streams, INT64_MIN);
        lastDts_.assign(in_->nb_streams, AV_NOPTS_VALUE);
        if (video_ >= 0) {
            const AVCodecParameters* par = in_->streams[video_]->codecpar;
            mpeg4_ = par->codec_id == AV_CODEC_ID_MPEG4;
            if (mpeg4_ && par->extradata) mpeg4Intra(par->extradata, size_t(par->extradata_size), &timeBits_);
        }
    }
    ~Splitter()
    {
        for (Interval& g : open_)
            for (AVPacket* p : g.packets) av_packet_free(&p);
        for (Pending& p : pending_) av_packet_free(&p.packet);
        if (out_) abandon();
    }

    int run()
    {
        if (listsTooDeep_)
            return fail(1, "cannot read " + std::string(in_->url) + ": its header lists nest more than " + std::to_string(kDeepestList)
                               + " deep.");
        AVPacket* pkt = av_packet_alloc();
        int rc = 0;
        for (;;) {
            rc = av_read_frame(in_, pkt);
            if (rc == AVERROR_EOF) { rc = 0; break; }
            if (rc < 0) { av_packet_free(&pkt); return fail(1, "cannot read " + std::string(in_->url) + ": " + errorText(rc)); }
            const std::string fault = misread(pkt);
            if (!fault.empty()) { av_packet_free(&pkt); return fail(1, "cannot read " + std::string(in_->url) + ": " + fault); }
            rc = take(pkt);
            av_packet_unref(pkt);
            if (rc != 0) break;
        }
        av_packet_free(&pkt);
        if (rc != 0) return rc;
        // The end: whatever still waits goes where its time puts it.
        for (Pending& p : pending_) {
            if (rc == 0) rc = assign(p);
            else av_packet_free(&p.packet);
        }
        pending_.clear();
        if (rc != 0) return rc;
        while (!open_.empty())
            if ((rc = place()) != 0) return rc;
        if (!out_ && parts_ == 0) return fail(1, std::string(in_->url) + " holds no frames.");
        if ((rc = closePart()) != 0) return rc;
        // The parts are named only now that they all stand: a failure on the way removes every one,
        // and names printed before it would tell of files that are gone.
        for (const std::string& p : written_) std::printf("%s\n", p.c_str());
        std::fflush(stdout);
        return 0;
    }

private:
    struct Pending { AVPacket* packet; int64_t at; };

    // Why the packet is none of the movie's own (see `indexFault`), or "": its bytes lie in the
    // headers, or came in a packet before. The packets that are no bytes of the file are passed:
    // text subtitles (the cues of the subtitle file a chunk holds, read from it in memory), and the
    // sound of a DV stream that carries it in its pictures' chunks (taken from the chunk just read).
    std::string misread(const AVPacket* p)
    {
        if (layout_.movieData < 0 || p->pos < 0) return {};
        const AVCodecDescriptor* codec = avcodec_descriptor_get(in_->streams[p->stream_index]->codecpar->codec_id);
        if (codec && (codec->props & AV_CODEC_PROP_TEXT_SUB)) return {};
        const bool sameChunk = layout_.soundInPictures && p->pos == lastPos_ && p->stream_index != lastStream_;
        lastPos_ = p->pos;
        lastStream_ = p->stream_index;
        if (sameChunk) return {};
        const int64_t begin = p->size > 0 ? p->pos : p->pos - 1;
        const int64_t end = p->size > 0 ? p->pos + p->size : p->pos;
        if (begin < layout_.movieData)
            return "its index points into its headers (at byte " + std::to_string(p->pos) + "), before its movie data.";
        const int64_t taken = taken_.take(begin, end);
        if (taken >= 0) return "its index names the movie data at byte " + std::to_string(taken) + " more than once.";
        return {};
    }

    // The packet's time in microseconds: when it starts (for video, when it is decoded).
    int64_t timeOf(const AVPacket* p) const
    {
        const int64_t ts = p->dts != AV_NOPTS_VALUE ? p->dts : p->pts;
        if (ts == AV_NOPTS_VALUE) return AV_NOPTS_VALUE;
        return av_rescale_q(ts, in_->streams[p->stream_index]->time_base, AV_TIME_BASE_Q);
    }

    bool startsInterval(const AVPacket* p)
    {
        if (mpeg4_) {
            const int intra = mpeg4Intra(p->data, size_t(p->size), &timeBits_);
            if (intra >= 0) return intra == 1;
        }
        return (p->flags & AV_PKT_FLAG_KEY) && p->size > 0;
    }

    int take(AVPacket* pkt)
    {
        AVPacket* own = av_packet_clone(pkt);
        if (!own) return fail(1, "out of memory");
        const int s = own->stream_index;
        if (video_ < 0) {
            // No picture to cut at: any packet may start a part.
            Interval g;
            const int64_t ts = own->dts != AV_NOPTS_VALUE ? own->dts : own->pts;
            if (parts_ > 0 || out_) g.start = ts == AV_NOPTS_VALUE ? 0 : av_rescale_q(ts, in_->streams[s]->time_base, AV_TIME_BASE_Q);
            g.packets.push_back(own);
            g.bytes = own->size + kPacketOverhead;
            open_.push_back(std::move(g));
            return place();
        }
        if (s != video_) {
            const int64_t at = timeOf(own);
            if (at != AV_NOPTS_VALUE) heard_[s] = std::max(heard_[s], at);
            if (at == AV_NOPTS_VALUE || at < lastVideo_) {
                if (int rc = assign({own, at})) return rc;
            } else {
                pending_.push_back({own, at});
            }
            return settle(false);
        }
        return video(own, timeOf(own) != AV_NOPTS_VALUE && startsInterval(own));
    }

    int video(AVPacket* own, bool key)
    {
        const int64_t t = timeOf(own);
        if (t != AV_NOPTS_VALUE) lastVideo_ = std::max(lastVideo_, t);
        // Packets before the first key frame go with the first key-frame interval.
        if (open_.empty()) {
            open_.emplace_back();
        } else if (key && seenKey_) {
            Interval g;
            g.start = t;
            g.startDts = own->dts != AV_NOPTS_VALUE ? own->dts : own->pts;
            open_.push_back(std::move(g));
        }
        if (key) seenKey_ = true;
        if (int rc = add(open_.back(), own)) return rc;
        return settle(true);
    }

    // Puts a packet into an interval: written at once when that interval is being streamed.
    int add(Interval& g, AVPacket* p)
    {
        g.bytes += p->size + kPacketOverhead;
        if (!g.streamed) {
            g.packets.push_back(p);
            return 0;
        }
        partBytes_ += p->size + kPacketOverhead;
        const int rc = write(p);
        av_packet_free(&p);
        return rc;
    }

    // The interval a sound packet belongs to: the last one that starts at or before its time.
    int assign(const Pending& p)
    {
        if (open_.empty()) open_.emplace_back();
        auto it = open_.end();
        while (it != open_.begin()) {
            --it;
            if (p.at == AV_NOPTS_VALUE || it->start <= p.at) break;
        }
        return add(*it, p.packet);
    }

    // Hands sound packets to their intervals once the video has passed them (after a video packet),
    // and intervals whose sound is complete to the parts.
    int settle(bool videoMoved)
    {
        if (videoMoved) {
            size_t kept = 0;
            int rc = 0;
            for (size_t i = 0; i < pending_.size(); ++i) {
                if (rc == 0 && (pending_[i].at == AV_NOPTS_VALUE || pending_[i].at < lastVideo_)) rc = assign(pending_[i]);
                else pending_[kept++] = pending_[i];
            }
            pending_.resize(kept);
            if (rc != 0) return rc;
        }
        while (open_.size() > 1 && complete(open_[1].start))
            if (int rc = place()) return rc;
        // A key-frame interval larger than a part starts a part of its own and the rest of it goes
        // there as it comes, instead of being held back whole.
        if (!open_.empty() && !open_.front().streamed && headerBytes_ + kTrailerReserve + open_.front().bytes > limit_) {
            if (out_ && partPackets_ > 0)
                if (int rc = closePart()) return rc;
            Interval& g = open_.front();
            if (int rc = placeInto(g)) return rc;
            g.streamed = true;
        }
        return 0;
    }

    // Whether every other stream has reached the time `end`, or gone quiet long before it.
    bool complete(int64_t end) const
    {
        for (unsigned s = 0; s < in_->nb_streams; ++s) {
            if (int(s) == video_ || in_->streams[s]->discard >= AVDISCARD_ALL) continue;
            if (heard_[s] < end && lastVideo_ - end < kQuietStreamSlack) return false;
        }
        return true;
    }

    // Writes the first open interval into the current part, or into a new one when it does not fit.
    int place()
    {
        Interval g = std::move(open_.front());
        open_.pop_front();
        int rc = 0;
        if (!g.streamed) {
            if (out_ && partPackets_ > 0 && partBytes_ + g.bytes > limit_) rc = closePart();
            if (rc == 0) rc = placeInto(g);
        }
        for (AVPacket*& p : g.packets) av_packet_free(&p);
        return rc;
    }

    int placeInto(Interval& g)
    {
        if (!out_)
            if (int rc = openPart(g)) return rc;
        partBytes_ += g.bytes;
        int rc = 0;
        for (AVPacket*& p : g.packets) {
            if (rc == 0) rc = write(p);
            av_packet_free(&p);
        }
        g.packets.clear();
        return rc;
    }

    int openPart(const Interval& first)
    {
        char number[32];
        std::snprintf(number, sizeof number, "-%03d.avi", parts_ + 1);
        path_ = base_ + number;
        int rc = avformat_alloc_output_context2(&out_, nullptr, "avi", path_.c_str());
        if (rc < 0 || !out_) { out_ = nullptr; return fail(1, "cannot write " + path_ + ": " + errorText(rc)); }
        for (unsigned i = 0; i < in_->nb_streams; ++i) {
            const AVStream* is = in_->streams[i];
            AVStream* os = avformat_new_stream(out_, nullptr);
            if (!os || avcodec_parameters_copy(os->codecpar, is->codecpar) < 0) return fail(1, "cannot write " + path_ + ": out of memory");
            // Keep the source's four-character code when the AVI writer knows it for this codec.
            const unsigned tag = os->codecpar->codec_tag;
            if (tag && av_codec_get_id(out_->oformat->codec_tag, tag) != os->codecpar->codec_id) os->codecpar->codec_tag = 0;
            // Sound is stored as the movie stores it: by the chunk (one codec frame a chunk, sample
            // size 0 in its stream header) or by the byte, in blocks of the sample size its readers
            // count by. The AVI writer takes the block align for that sample size: the format's
            // own (AC-3's 3840 bytes, MP3's 1152) would make the part's times wrong.
            if (os->codecpar->codec_type == AVMEDIA_TYPE_AUDIO && i < movieHeaders_.size() && !movieHeaders_[i].stream.empty())
                os->codecpar->block_align = int(std::min<uint32_t>(movieHeaders_[i].sampleSize, INT_MAX));
            os->time_base = is->time_base;
            os->avg_frame_rate = is->avg_frame_rate;
            os->r_frame_rate = is->r_frame_rate;
            os->sample_aspect_ratio = is->sample_aspect_ratio;
            os->disposition = is->disposition;
        }
        rc = avio_open(&out_->pb, path_.c_str(), AVIO_FLAG_WRITE);
        if (rc < 0) {
            avformat_free_context(out_);
            out_ = nullptr;
            return fail(1, "cannot write " + path_ + ": " + errorText(rc));
        }
        rc = avformat_write_header(out_, nullptr);
        if (rc < 0) { abandon(); return fail(1, "cannot write " + path_ + ": " + errorText(rc)); }
        headerBytes_ = avio_tell(out_->pb);
        // Each stream's times count in the clock of the movie's stream header (its scale and rate,
        // the units the movie's packets are timed in), and the part's header says what the movie's
        // says once written. The AVI writer sets its own clock from the codec's frame and rate: for
        // sound stored by the byte that is no unit of the stream at all, and a chunk may be counted
        // shorter or longer than it plays. Only a stream whose header gives no clock that the
        // movie's times are counted in keeps the writer's.
        times_.assign(in_->nb_streams, StreamTimes{});
        for (unsigned i = 0; i < in_->nb_streams; ++i) {
            const AVRational movie = in_->streams[i]->time_base;
            StreamTimes& t = times_[i];
            if (i < movieHeaders_.size() && !movieHeaders_[i].stream.empty()) {
                const uint32_t scale = movieHeaders_[i].field(kScaleAt), rate = movieHeaders_[i].field(kRateAt);
                t.movieHeader = scale > 0 && rate > 0 && scale <= INT_MAX && rate <= INT_MAX &&
                                av_cmp_q(movie, AVRational{int(scale), int(rate)}) == 0;
            }
            t.clock = t.movieHeader ? movie : out_->streams[i]->time_base;
            t.start = AV_NOPTS_VALUE;
        }
        lastWritten_.assign(in_->nb_streams, AV_NOPTS_VALUE);
        partBytes_ = headerBytes_ + kTrailerReserve;
        partPackets_ = 0;
        // Every stream's times count from the part's first key frame, so that sound and picture
        // keep the distance they have in the movie. The first part keeps the movie's own times.
        origin_ = first.start == INT64_MIN ? 0 : first.start;
        originDts_ = first.start == INT64_MIN ? 0 : first.startDts;
        lastDts_.assign(in_->nb_streams, AV_NOPTS_VALUE);
        return 0;
    }

    int write(AVPacket* p)
    {
        const int s = p->stream_index;
        const AVRational tb = in_->streams[s]->time_base;
        StreamTimes& times = times_[s];
        const AVRational ob = times.clock;
        const int64_t off = s == video_ ? originDts_ : av_rescale_q(origin_, AV_TIME_BASE_Q, tb);
        if (p->dts != AV_NOPTS_VALUE) p->dts -= off;
        if (p->pts != AV_NOPTS_VALUE) p->pts -= off;
        av_packet_rescale_ts(p, tb, ob);
        // No time goes below 0 or back, counted in the part's own units: times that collide in the
        // movie (several sound frames in one chunk, a chunk counted shorter than it plays) or that
        // a coarser clock in the part makes collide follow the packet before. A packet without a
        // time comes right after the one before.
        const int64_t floor = lastDts_[s] == AV_NOPTS_VALUE ? 0 : lastDts_[s] + 1;
        if (p->dts == AV_NOPTS_VALUE) p->dts = s != video_ && p->pts != AV_NOPTS_VALUE ? p->pts : floor;
        if (p->dts < floor) {
            if (p->pts != AV_NOPTS_VALUE) p->pts += floor - p->dts;
            p->dts = floor;
        }
        if (p->pts != AV_NOPTS_VALUE && p->pts < p->dts) p->pts = p->dts;
        lastDts_[s] = p->dts;
        // The stream starts in the part where its first packet does, and its chunks count from
        // there: the header says where once the part is written, and the writer, which puts a
        // stream's first chunk at 0 whatever its time and fills a gap after it with empty chunks,
        // adds no start of its own. A late start (pictures or sound, from a start in the movie's
        // stream header or from empty chunks before the first) is so kept once.
        if (times.start == AV_NOPTS_VALUE) times.start = p->dts;
        p->dts -= times.start;
        if (p->pts != AV_NOPTS_VALUE) p->pts -= times.start;
        // Sound stored by the byte is timed by its bytes alone: its times only tell the writer how
        // to interleave its chunks with the pictures', and go to it in the writer's own units.
        const AVStream* os = out_->streams[s];
        if (os->codecpar->codec_type == AVMEDIA_TYPE_AUDIO && os->codecpar->block_align > 0 && av_cmp_q(ob, os->time_base) != 0) {
            av_packet_rescale_ts(p, ob, os->time_base);
            if (lastWritten_[s] != AV_NOPTS_VALUE && p->dts <= lastWritten_[s]) {
                if (p->pts != AV_NOPTS_VALUE) p->pts += lastWritten_[s] + 1 - p->dts;
                p->dts = lastWritten_[s] + 1;
            }
        }
        lastWritten_[s] = p->dts;
        p->pos = -1;
        ++partPackets_;
        const int rc = av_interleaved_write_frame(out_, p);
        if (rc < 0) { abandon(); return fail(1, "cannot write " + path_ + ": " + errorText(rc)); }
        return 0;
    }

    int closePart()
    {
        if (!out_) return 0;
        int rc = av_write_trailer(out_);
        if (rc >= 0 && out_->pb->error < 0) rc = out_->pb->error;
        const int closed = avio_closep(&out_->pb);
        if (rc >= 0 && closed < 0) rc = closed;
        avformat_free_context(out_);
        out_ = nullptr;
        std::string why;
        if (rc >= 0) rc = writeStreamHeaders(path_, times_, movieHeaders_, &why);
        if (rc < 0) {
            ::unlink(path_.c_str());
            return fail(1, why.empty() ? "cannot write " + path_ + ": " + errorText(rc) : why);
        }
        ++parts_;
        written_.push_back(path_);
        return 0;
    }

public:
    // After a failure: the parts finished before it go too (the one being written went already).
    void removeWritten()
    {
        for (const std::string& p : written_) ::unlink(p.c_str());
        written_.clear();
    }

private:
    void abandon()
    {
        if (out_->pb) avio_closep(&out_->pb);
        avformat_free_context(out_);
        out_ = nullptr;
        ::unlink(path_.c_str());
    }

    AVFormatContext* in_;
    std::string base_;
    int64_t limit_;
    MovieLayout layout_;            // where the movie data lies
    TakenBytes taken_;              // the bytes of it that packets have taken
    int64_t lastPos_ = -1;          // the place and stream of the packet read last
    int lastStream_ = -1;
    int video_ = -1;
    std::vector<MovieHeader> movieHeaders_;  // per stream: the movie's stream header and format
    bool listsTooDeep_ = false;              // the movie's header lists nest deeper than avisplit follows
    bool mpeg4_ = false;
    int timeBits_ = 0;              // width of the MPEG-4 picture time field, once a layer header told it
    bool seenKey_ = false;
    AVFormatContext* out_ = nullptr;
    std::string path_;
    int parts_ = 0;
    std::vector<std::string> written_;  // the parts finished so far
    int64_t headerBytes_ = 16384;   // until the first part tells the real size
    int64_t partBytes_ = 0;
    int64_t partPackets_ = 0;
    int64_t origin_ = 0;            // the part's start (microseconds) and the same in video time
    int64_t originDts_ = 0;
    std::deque<Interval> open_;     // key-frame intervals not yet written, oldest first
    std::vector<Pending> pending_;  // sound ahead of the video, not yet given an interval
    std::vector<int64_t> heard_;    // per stream: the latest time read
    std::vector<int64_t> lastDts_;  // per stream: the last time written into the part
    std::vector<int64_t> lastWritten_;  // per stream: the same as handed to the writer
    std::vector<StreamTimes> times_;    // per stream: its clock in the part and its start there
    int64_t lastVideo_ = INT64_MIN;
};

} // namespace

int main(int argc, char** argv)
{
    // A key-frame interval of large packets is held back before it is written. Keep freed packet
    // memory in the heap for the next interval instead of mapping fresh pages for every packet.
    mallopt(M_MMAP_THRESHOLD, 64 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
    const char* size = nullptr;
    const char* movie = nullptr;
    const char* base = nullptr;
    const char* usage = "usage: avisplit -s MB -i MOVIE -o BASE";
    for (int i = 1; i < argc; ++i) {
        const char** slot = nullptr;
        if (std::strcmp(argv[i], "-s") == 0) slot = &size;
        else if (std::strcmp(argv[i], "-i") == 0) slot = &movie;
        else if (std::strcmp(argv[i], "-o") == 0) slot = &base;
        if (!slot || *slot || i + 1 >= argc) return fail(2, usage);
        *slot = argv[++i];
    }
    if (!size || !movie || !base || !*movie || !*base) return fail(2, usage);
    double mb = 0;
    if (!parseSize(size, &mb)) return fail(2, std::string("the part size \"") + size + "\" is no positive number of megabytes.");
    const double bytes = mb * 1024.0 * 1024.0;
    const int64_t limit = bytes >= 9e18 ? INT64_MAX : int64_t(bytes);

    // On failure avisplit says why in one line; FFmpeg's own complaints of a damaged movie stay out of it.
    av_log_set_level(AV_LOG_QUIET);
    if (::access(movie, R_OK) != 0) return fail(1, std::string("cannot read ") + movie + ": " + std::strerror(errno));
    // The indexes are judged before FFmpeg reads them (see `indexFault`).
    MovieLayout layout;
    if (FILE* f = std::fopen(movie, "rb")) {
        bool tooDeep = false;
        streamHeaders(f, &tooDeep, &layout);
        const std::string fault = tooDeep ? std::string() : indexFault(f, layout);
        std::fclose(f);
        if (!fault.empty()) return fail(1, std::string("cannot read ") + movie + ": " + fault);
    }
    AVFormatContext* in = nullptr;
    int rc = avformat_open_input(&in, movie, nullptr, nullptr);
    if (rc < 0) return fail(1, std::string(movie) + " is not an AVI movie.");
    if (std::strcmp(in->iformat->name, "avi") != 0) {
        avformat_close_input(&in);
        return fail(1, std::string(movie) + " is not an AVI movie.");
    }
    rc = avformat_find_stream_info(in, nullptr);
    if (rc < 0) {
        avformat_close_input(&in);
        return fail(1, std::string("cannot read ") + movie + ": " + errorText(rc));
    }
    int result;
    {
        Splitter s(in, base, limit, layout);
        result = s.run();
        if (result != 0) s.removeWritten();
    }
    avformat_close_input(&in);
    return result;
}
