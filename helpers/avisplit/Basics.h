#pragma once
// What every part of avisplit shares: its one line on failure, FFmpeg's error as words, and the
// little-endian fields of a RIFF file read (media/AviChunks.h) and written in place.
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

inline void putLe32(unsigned char* b, uint32_t v)
{
    b[0] = uint8_t(v);
    b[1] = uint8_t(v >> 8);
    b[2] = uint8_t(v >> 16);
    b[3] = uint8_t(v >> 24);
}

} // namespace avisplit
