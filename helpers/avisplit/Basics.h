#pragma once
// What every part of avisplit shares: its one line on failure, FFmpeg's error as words, and the
// little-endian fields of a RIFF file read and written in place.
extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
}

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

inline uint32_t le32(const unsigned char* b)
{
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

inline void putLe32(unsigned char* b, uint32_t v)
{
    b[0] = uint8_t(v);
    b[1] = uint8_t(v >> 8);
    b[2] = uint8_t(v >> 16);
    b[3] = uint8_t(v >> 24);
}

// Reads `n` bytes at `at`; the count read.
size_t readAt(FILE* f, int64_t at, unsigned char* buf, size_t n);

} // namespace avisplit
