#pragma once
// What every part of avisplit shares: its one line on failure, FFmpeg's error as words, the
// little-endian fields of a RIFF file read (media/AviChunks.h) and written in place, and the walk of
// an AVI's headers.
extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
}

#include "media/AviChunks.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace avisplit {

// Says why on standard error ("avisplit: WHY") and gives `code` back, the exit code.
inline int fail(int code, const std::string& why)
{
    std::fprintf(stderr, "avisplit: %s\n", why.c_str());
    return code;
}

inline std::string errorText(int err)
{
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(err, buf, sizeof buf);
    return buf;
}

using media::avi::fileSizeOf;
using media::avi::le32;
using media::avi::readAt;

// Where an AVI's movie data, its indexes and its streams' header chunks lie, as FFmpeg's AVI reader
// finds them (media::avi::layout, the one walk of the headers, which the parts check reads a movie
// by too): for the movie, and for each part once the AVI writer is done with it.
using MovieLayout = media::avi::Layout;
inline MovieLayout movieLayout(FILE* f) { return media::avi::layout(f); }

// An AVI's headers nest lists three deep (the form, hdrl, strl); a few more are tolerated, but not
// lists within lists by the thousand, which no writer makes.
constexpr int kDeepestList = 16;

inline void putLe32(unsigned char* b, uint32_t v)
{
    b[0] = uint8_t(v);
    b[1] = uint8_t(v >> 8);
    b[2] = uint8_t(v >> 16);
    b[3] = uint8_t(v >> 24);
}

} // namespace avisplit
