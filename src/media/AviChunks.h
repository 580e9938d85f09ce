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

// Where an AVI's movie data and its indexes lie, as FFmpeg's AVI reader finds them.
struct Layout {
    int64_t fileSize = 0;
    int64_t movieData = -1;         // the first chunk of the first movie list; -1 where there is none
    int64_t afterMovieList = -1;    // where that list ends (and FFmpeg looks for the old index, idx1)
    int64_t firstChunk = -1;        // the first chunk of a stream in the movie data
    std::vector<int64_t> indexes;   // the bodies of the OpenDML indexes in the headers
    bool soundInPictures = false;   // a DV stream that carries its sound in its pictures' chunks ("iavs")
    int pictureStream = -1;         // the number of the first picture stream (vids), as its chunks' ids give it
};

// A chunk among the headers larger than this that FFmpeg's AVI reader does not know (1,000,000
// bytes) ends its headers: it takes the movie data to start there, and to run to the file's end.
// Any chunk so large is taken for the movie data's start here: never later than FFmpeg's.
constexpr uint32_t kLostHeaderSize = 1000000;

// The layout of the AVI `f`, found as FFmpeg's AVI reader finds it: from the form's type on (byte
// 12), chunk by chunk up to the first movie list (LIST movi), going into every list whatever size it
// claims, passing every other chunk by its size. The form's own size and type, and the sizes of the
// lists on the way, are not followed: FFmpeg reads a movie whose form is "AVIX", whose form's size is
// 4 or whose header list claims 4 GB as a good one. Each stream header (strh) but a padding
// stream's makes a stream, numbered from 0 as its chunks are. No movie data where the walk reaches
// the file's end first.
Layout layout(FILE* f);

// The pictures the movie lists of the AVI hold: the chunks of its first picture stream that are not
// empty, from its movie data to the file's end, the movie lists of every form (RIFF AVI, AVIX) and
// the lists within them gone into whatever their sizes say, every other chunk passed by its size.
// -1 where the file is no AVI with a picture stream.
int64_t pictureChunks(FILE* f, const Layout& layout);
int64_t pictureChunks(const char* path);

} // namespace media::avi
