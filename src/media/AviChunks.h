#pragma once
// An AVI's own chunks, read from the file as FFmpeg's AVI reader walks it, whatever its headers'
// sizes say: where the movie data lies, and how many pictures its movie lists hold. Plain C++ on
// stdio (no Qt, no FFmpeg), so that avisplit and the parts check read a movie the same way.
#include <cstdint>
#include <cstdio>
#include <vector>

namespace media::avi {

// A little-endian field of a RIFF file.
inline uint32_t le32(const unsigned char* b)
{
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}
// Reads `n` bytes at `at`; the count read.
size_t readAt(FILE* f, int64_t at, unsigned char* buf, size_t n);
// The file's size (0 where it cannot be told).
int64_t fileSizeOf(FILE* f);

// What a stream carries, as FFmpeg's AVI reader tells it from the type of its stream header (vids,
// auds, txts, dats): a header of another type keeps the kind of the one before it, and so does the
// reading of its format.
enum class Kind { None, Pictures, Sound, Text, Data };

// Where a stream's header chunks lie, by the start of their bodies: its stream header (strh,
// -1 where it is shorter than the 48 bytes of its fields) and its format (strf, -1 where there is
// none), with the bytes FFmpeg reads of the format.
struct StreamHeaders {
    int64_t header = -1;
    int64_t format = -1;
    uint32_t formatBytes = 0;
    Kind kind = Kind::None;
    int64_t cutBy = -1;   // the list (its LIST) whose claimed end cut the format short of what it claims; -1 where none did
};

// The bytes of a stream header's fields (fccType ... dwSampleSize).
constexpr uint32_t kStreamHeaderBytes = 48;

// A chunk among the headers: where its id is, the id and the size it claims.
struct HeaderChunk {
    int64_t at = -1;               // -1: none
    unsigned char id[4] = {};
    uint32_t size = 0;
    int64_t next = -1;             // where FFmpeg's reader goes on after it
    uint32_t least = 0;            // the bytes FFmpeg reads of it whatever it claims
    int64_t cutBy = -1;            // the list (its LIST) whose claimed end cuts it short of its claim, to `held` bytes
    uint32_t held = 0;
};

// Where an AVI's movie data and its indexes lie, as FFmpeg's AVI reader finds them.
struct Layout {
    int64_t fileSize = 0;
    int64_t movieData = -1;         // the first chunk of the first movie list; -1 where there is none
    int64_t movieList = -1;         // where the file's first movie list stands by its bytes (its LIST), whatever the sizes say
    int64_t afterMovieList = -1;    // where that list ends (and FFmpeg looks for the old index, idx1)
    int64_t firstChunk = -1;        // the first chunk of a stream in the movie data
    std::vector<int64_t> indexes;   // the bodies of the OpenDML indexes in the headers
    bool soundInPictures = false;   // a DV stream that carries its sound in its pictures' chunks ("iavs")
    int pictureStream = -1;         // the number of the first picture stream (vids), as its chunks' ids give it
    std::vector<StreamHeaders> streams;   // each stream's header chunks, by the numbers FFmpeg gives the streams
    int deepest = 0;                // how many lists the headers nest one in the other, by the sizes they claim
    // A header that claims fewer bytes than the fields FFmpeg's reader takes from it (a main header
    // under 40, a stream header under 48, a sound's format under 14): the reader refuses the movie.
    HeaderChunk tooShort;
    // The chunk that ends the reader's headers by its size: one it does not know that claims more than
    // 1,000,000 bytes (a size read from a header's middle, or a filler's that lies). The reader takes
    // the movie data to begin just after its size, and to run to the file's end, reads no old index
    // (idx1), and looks for the movie's chunks from there byte by byte.
    HeaderChunk endsHeaders;
    // Where that search first takes bytes for a chunk of a stream (-1: nowhere). Where that is the
    // first chunk of the movie list, the reader reads the movie's chunks as they are, and the movie
    // data is taken to begin at that list (`movieData`); elsewhere it reads bytes of the headers, or
    // of the movie data's middle, for a chunk, or has passed the movie list's first chunks.
    int64_t searchedTo = -1;
    int64_t guessedData = -1;   // where the reader takes the movie data to begin after `endsHeaders`
    // The first header chunk after which FFmpeg's reader goes on where no chunk begins (no id of
    // letters, digits and blanks there), past the file's end, or past the movie list from before
    // it: the size it claims lies, and the headers after it are read from the middle of other
    // chunks, or passed.
    HeaderChunk astray;
};

// A chunk among the headers larger than this that FFmpeg's AVI reader does not know (1,000,000
// bytes) ends its headers: it takes the movie data to start there, and to run to the file's end.
constexpr uint32_t kLostHeaderSize = 1000000;

// Whether the four bytes could be a chunk's id: letters, digits and blanks.
bool idLike(const unsigned char* id);

// Whether the file `f` is a RIFF form of AVI ("AVI ", "AVIX", ...).
bool isAvi(FILE* f);

// The layout of the AVI `f`, found as FFmpeg's AVI reader finds it: from the form's type on (byte
// 12), chunk by chunk up to the first movie list (LIST movi), going into every list whatever size it
// claims, passing every other chunk by its size (and the pad byte after an odd one, but for the
// chunks FFmpeg reads field by field: a stream header, the main header, a super index, the video
// properties, a format read past). The form's own size and type, and the sizes of the lists on the
// way, are not followed: FFmpeg reads a movie whose form is "AVIX", whose form's size is 4 or whose
// header list claims 4 GB as a good one. Each stream header (strh) but a padding stream's ("pads")
// makes a stream, in whatever list it stands, numbered from 0 as its chunks are; a stream list
// without a stream header makes none. A format (strf) belongs to the stream whose header came last
// before it, and only the first that is not empty counts. FFmpeg reads a sound's format up to the
// end the list read last claims, where that lies within it (and its pad byte), but a picture
// stream's always takes its whole bitmap header (40 bytes, whatever size the chunk claims: a
// format that claims 4 bytes is read as 40) and the codec data the size gives beyond it; and it
// goes on from there. A main header or a stream header is read field by field and then passed by
// the size it claims, counted from its fields' end (a size under the fields' runs 4 GB on). The
// same four letters elsewhere (in other chunks' data, in the movie itself) are never taken for a
// chunk. No movie data where the walk reaches the file's end first. It is the one walk of an AVI's
// headers, for avisplit and the parts check alike: a walk of its own by the lists' sizes numbers
// the streams otherwise where a size lies, and one that passes a format by the size it claims gives
// the streams after a lying one another's headers.
Layout layout(FILE* f);

// A chunk of the movie data that the streams FFmpeg's AVI reader finds in the headers cannot take:
// one of a stream number it has no stream for, or pictures ("dc", "db") of a stream it reads as
// sound, or sound ("wb") of one it reads as pictures. Its place is -1 where the first chunks of the
// movie data all fit.
struct StrayChunk {
    int64_t at = -1;
    unsigned char id[4] = {};
};
// The first such chunk among the first `most` chunks of the movie data (whose streams all show early
// in an interleaved movie); none in a DV movie that carries its sound in its pictures.
StrayChunk strayChunk(FILE* f, const Layout& layout, int most = 4096);

// The longest chunk of each stream (by the numbers of their ids, 0 to 99) among the first `most`
// chunks of the movie data.
std::vector<uint32_t> longestChunks(FILE* f, const Layout& layout, int most = 4096);

// The pictures the movie lists of the AVI hold: the chunks of its first picture stream that are not
// empty, from its movie data to the file's end, the movie lists of every form (RIFF AVI, AVIX) and
// the lists within them gone into whatever their sizes say, every other chunk passed by its size.
// -1 where the file is no AVI with a picture stream.
int64_t pictureChunks(FILE* f, const Layout& layout);
int64_t pictureChunks(const char* path);

} // namespace media::avi
