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

} // namespace

std::string headerFault(FILE* f, const MovieLayout& layout)
{
    if (layout.tooShort.at >= 0)
        return named(layout.tooShort) + " claims " + std::to_string(layout.tooShort.size) + " bytes, fewer than the " +
               std::to_string(layout.tooShort.least) + " that FFmpeg's AVI reader reads of it, and that reader refuses the movie.";
    if (layout.deepest > kDeepestList) return {};
    const std::string how = misfit(f, layout);
    if (how.empty()) return {};
    std::string why;
    if (layout.astray.at >= 0) {
        const std::string over = runOver(f, layout.astray);
        why = named(layout.astray) + " claims " + std::to_string(layout.astray.size) + " bytes, and FFmpeg's AVI reader goes on past them at byte " +
              std::to_string(layout.astray.next) + ", where no chunk begins" + (over.empty() ? "" : ", passing " + over) + ". ";
    }
    return why + "As that reader reads its headers, " + how;
}

} // namespace avisplit
