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
// deeper than any AVI's, a header whose size lies so that FFmpeg's AVI reader refuses the movie or
// finds streams that its movie data does not fit, an index that names more than the movie data
// holds, a chunk twice or a chunk outside the movie data, a reading that brings more than the file
// holds, a stream the AVI writer refuses, a write error); every part written, the finished ones and
// the one being written, is removed. The files: media/AviChunks (the one walk of the headers, shared
// with the parts check), Headers (headers that FFmpeg cannot read the movie by), Index (the index's
// bounds), PartHeaders (the parts' stream headers), Splitter (the reading and the writing of the
// parts).
extern "C" {
#include <libavformat/avformat.h>
}

#include "Headers.h"
#include "Index.h"
#include "Splitter.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <malloc.h>
#include <unistd.h>

using namespace avisplit;

namespace {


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
    // Headers that FFmpeg cannot read the movie by (see `headerFault`), then the indexes, are judged
    // before FFmpeg reads them (see `indexFault`).
    MovieLayout layout;
    if (FILE* f = std::fopen(movie, "rb")) {
        layout = movieLayout(f);
        std::string fault = media::avi::isAvi(f) ? headerFault(f, layout) : std::string();
        if (fault.empty() && layout.deepest <= kDeepestList) fault = indexFault(f, layout);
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
    if (layout.deepest > kDeepestList) {
        avformat_close_input(&in);
        return fail(1, std::string("cannot read ") + movie + ": its header lists nest more than " + std::to_string(kDeepestList) + " deep.");
    }
    // The walk of its headers finds the movie data where FFmpeg does: a movie FFmpeg opens without
    // it is none avisplit can hold to its bounds.
    if (layout.movieData < 0) {
        avformat_close_input(&in);
        return fail(1, std::string("cannot read ") + movie + ": its headers lead to no movie data.");
    }
    rc = avformat_find_stream_info(in, nullptr);
    if (rc < 0) {
        avformat_close_input(&in);
        return fail(1, std::string("cannot read ") + movie + ": " + errorText(rc));
    }
    const int result = split(in, base, limit, layout);
    avformat_close_input(&in);
    return result;
}
