/*
 * Reads a MOV or MP4 file's movie timescale and, for each track, its edit list: the leading empty
 * time, the media start and the duration of the media piece. `lists.plain` is cleared wherever a
 * list is out of range, cut short, has more than one media piece or plays at a rate other than 1.
 * The file also gives a picture stream's frame step in its time base, and `ClockedReading`, which
 * forwards each call to a `Clocked` reader it owns.
 */
#include "media/MovieClock.h"
#include "media/Clocked.h"

#include <QtEndian>

#include <algorithm>

namespace media {
namespace internal {

namespace {
// No movie's edit lists count this many ticks (a year at 285 million a second): a list that does
// tells of no movie, and is not followed.
constexpr int64_t kMostTicks = int64_t(1) << 53;
} // namespace

EditLists editListsOf(const QString& path)
{
    EditLists lists;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return lists;
    // Seeks to the box's body and reads at most `most` bytes of it, so a large box is only partly
    // read.
    const auto contents = [&f](const Box& b, qint64 most) {
        f.seek(b.begin);
        return f.read(std::min(b.end - b.begin, most));
    };
    // A field of a full box (its version picks the field's place and width).
    const auto field = [](const QByteArray& d, int at32, int at64) -> int64_t {
        // Version byte 1 selects the 64-bit layout's offset. The value read there is always 32
        // bits; -1 when the data is too short.
        const bool wide = !d.isEmpty() && d[0] == 1;
        const int at = wide ? at64 : at32;
        if (d.size() < at + 4) return -1;
        return int64_t(qFromBigEndian<quint32>(d.constData() + at));
    };
    // Only the first `moov` is walked: the loop breaks after it.
    for (const Box& moov : boxesIn(f, 0, f.size())) {
        if (moov.type != "moov") continue;
        for (const Box& b : boxesIn(f, moov.begin, moov.end)) {
            // Timescale offset: 12 in version 0 (after version/flags, creation and modification
            // times of 4 bytes each), 20 in version 1 (8-byte times).
            if (b.type == "mvhd") lists.scale = field(contents(b, 32), 12, 20);
            if (b.type != "trak") continue;
            int64_t id = -1;
            bool edited = false;
            TrackEdit edit;
            for (const Box& t : boxesIn(f, b.begin, b.end)) {
                if (t.type == "tkhd") id = field(contents(t, 32), 12, 20);
                if (t.type != "edts") continue;
                for (const Box& e : boxesIn(f, t.begin, t.end)) {
                    if (e.type != "elst") continue;
                    // Reads at most 1 MiB. A longer list fails the size check below.
                    const QByteArray d = contents(e, 1 << 20);
                    const bool wide = !d.isEmpty() && d[0] == 1;
                    const int size = wide ? 20 : 12;
                    const qint64 count = d.size() >= 8 ? qFromBigEndian<quint32>(d.constData() + 4) : 0;
                    // Version 0 with count 2 needs 8 + 2×12 = 32 bytes. Fewer means a cut-short
                    // list, skipped and marked not plain.
                    if (8 + count * size > d.size()) {
                        lists.plain = false;
                        continue;
                    }
                    edited = true;
                    bool media = false;
                    for (qint64 k = 0; k < count; ++k) {
                        const char* at = d.constData() + 8 + k * size;
                        const quint64 length = wide ? qFromBigEndian<quint64>(at) : qFromBigEndian<quint32>(at);
                        const int64_t from = wide ? qFromBigEndian<qint64>(at + 8) : int64_t(qFromBigEndian<qint32>(at + 4));
                        // Rate is 16.16 fixed point, so 0x10000 is normal speed.
                        const int rate = qFromBigEndian<qint32>(at + (wide ? 16 : 8));
                        // Times past any movie's (a length that would go back) leave the tracks as the
                        // libraries place them.
                        if (length > quint64(kMostTicks) || from < -kMostTicks || from > kMostTicks) {
                            lists.plain = false;
                            continue;
                        }
                        const int64_t lasts = int64_t(length);
                        // Example: entries (1000, -1) then (5000, 0) give empty 1000, media 0,
                        // duration 5000.
                        if (from == -1) {
                            // Nothing shown: before the media it delays it; after, the track has ended.
                            if (!media && edit.empty > kMostTicks - lasts) lists.plain = false;
                            else if (!media) edit.empty += lasts;
                            continue;
                        }
                        // A second media piece overwrites the first, so the list cannot be plain.
                        if (media || rate != 0x10000) lists.plain = false;
                        media = true;
                        edit.media = from;
                        edit.duration = lasts;
                    }
                }
            }
            // A track is kept only with a track id and at least one elst that passed the size
            // check.
            if (id >= 0 && edited) lists.tracks[int(id)] = edit;
        }
        break;
    }
    // A missing `mvhd` leaves scale -1. Without a usable scale, lists are plain only when no track
    // was kept.
    if (lists.scale <= 0 || lists.scale > INT32_MAX) lists.plain = lists.tracks.empty();
    return lists;
}

} // namespace internal
using namespace internal;

bool isMov(const AVFormatContext* fmt) { return fmt && fmt->iformat && av_match_name("mov", fmt->iformat->name); }

int64_t frameStep(AVFormatContext* fmt, AVStream* st)
{
    const AVRational rate = av_guess_frame_rate(fmt, st, nullptr);
    // Example: 25 fps in a 1/12800 time base gives 1 × 12800 / 25 = 512.
    return rate.num > 0 && rate.den > 0 ? av_rescale_q(1, av_inv_q(rate), st->time_base) : 0;
}

struct ClockedReading::Impl {
    Clocked movie;
};
ClockedReading::ClockedReading() : impl_(std::make_unique<Impl>()) {}
ClockedReading::~ClockedReading() = default;
bool ClockedReading::open(const QString& path, const std::atomic_bool* stop) { return impl_->movie.open(path, stop, true); }
AVFormatContext* ClockedReading::fmt() const { return impl_->movie.fmt(); }
int ClockedReading::read(AVPacket* p) { return impl_->movie.read(p); }
int64_t ClockedReading::start(int stream) const { return impl_->movie.start(stream); }
int64_t ClockedReading::end(int stream) const { return impl_->movie.end(stream); }
// `INT64_MIN` in the reader's edit start means no edit start was set for that stream.
bool ClockedReading::startsByEdit(int stream) const { return impl_->movie.edits[unsigned(stream)].start != INT64_MIN; }

} // namespace media
