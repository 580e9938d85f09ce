#include "platform/Shown.h"

#include "platform/MovieClock.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/intreadwrite.h>
}

#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <utility>

namespace media {
namespace {

// Where an edit list shows a MOV track, in its own time base: from its start to the end of its edit
// (the libraries' stream start and length). Other containers show every packet as it comes.
struct Window {
    int64_t from = INT64_MIN, to = INT64_MAX;
};
Window windowOf(const AVFormatContext* fmt, const AVStream* st)
{
    Window w;
    if (!std::strstr(fmt->iformat->name, "mov") || st->start_time == AV_NOPTS_VALUE || st->duration == AV_NOPTS_VALUE
        || st->duration <= 0)
        return w;
    return {st->start_time, st->start_time + st->duration};
}

// The same for a stream as the reading places it: a track placed by its edit list shows from where the
// list starts it to where the list ends it; any other, as the libraries place it.
Window windowOn(const ClockedReading& reading, const AVFormatContext* fmt, int stream)
{
    if (reading.end(stream) != INT64_MAX) return {reading.start(stream), reading.end(stream)};
    return windowOf(fmt, fmt->streams[stream]);
}

// The median step from one time to the next of times in order; 0 for fewer than two.
int64_t usualStep(const std::vector<int64_t>& times)
{
    std::vector<int64_t> steps;
    for (size_t i = 1; i < times.size(); ++i)
        if (times[i] > times[i - 1]) steps.push_back(times[i] - times[i - 1]);
    if (steps.empty()) return 0;
    std::nth_element(steps.begin(), steps.begin() + std::ptrdiff_t(steps.size() / 2), steps.end());
    return steps[steps.size() / 2];
}

// One sound packet's time, in the stream's time base; `to` kUnknown: not told by the container or the
// codec.
struct Span {
    int64_t from, to;
};
constexpr int64_t kUnknown = INT64_MIN;

// Joins the packets' spans into stretches (each span cut to the window first), in seconds; *longest:
// the longest span. A packet of unknown length (AAC read without probing) lasts as long as the
// packets' usual step; none lasts past the start of the next. Packets join where one starts within
// a quarter of the usual step (or kTimeRounding) of where the one before ended: Matroska rounds
// each time to the millisecond, and a packet lost leaves a whole step.
std::vector<Stretch> stretchesOf(std::vector<Span>& spans, Window w, double base, double* longest)
{
    std::stable_sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.from < b.from; });
    std::vector<int64_t> starts;
    for (const Span& s : spans) starts.push_back(s.from);
    const int64_t usual = usualStep(starts);
    const double join = std::max(kTimeRounding, double(usual) * base / 4);
    std::vector<Stretch> out;
    int64_t most = 0;
    for (size_t i = 0; i < spans.size(); ++i) {
        Span& s = spans[i];
        if (s.to == kUnknown) s.to = s.from + usual;
        // A packet plays until the next one starts at the latest: a file whose times say that its
        // packets overlap (a sound header whose clock runs at twice the codec's) plays each of them
        // for their step.
        if (i + 1 < spans.size()) s.to = std::min(s.to, spans[i + 1].from);
        most = std::max(most, s.to - s.from);
        const double from = double(std::max(s.from, w.from)) * base, to = double(std::min(s.to, w.to)) * base;
        if (to <= from) continue;
        if (!out.empty() && std::fabs(from - out.back().to) <= join)
            out.back().to = std::max(out.back().to, to);
        else
            out.push_back({from, to});
    }
    *longest = double(most) * base;
    return out;
}
} // namespace

Shown shown(const QString& path, const std::atomic_bool* stop)
{
    Shown s;
    auto stopped = [stop] { return stop && stop->load(); };
    // On the movie's own clock, as the cutter reads it: a MOV track placed as its edit list places it.
    ClockedReading reading;
    if (!reading.open(path, stop) || stopped()) return s;
    AVFormatContext* fmt = reading.fmt();
    int picture = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (picture >= 0 && (fmt->streams[picture]->disposition & AV_DISPOSITION_ATTACHED_PIC)) picture = -1;
    const int sound = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    for (unsigned i = 0; i < fmt->nb_streams; ++i)
        if (int(i) != picture && int(i) != sound) fmt->streams[i]->discard = AVDISCARD_ALL;

    // The pictures: (start, size), and the last one's own length; and the picture on screen where
    // the track starts to be shown, when none starts there (an edit that starts within a picture, as
    // in a movie cut with `-ss ... -c copy`, or a clip of a picture held across its start).
    std::vector<std::pair<int64_t, int>> pictures;
    std::pair<int64_t, int> onScreen{INT64_MIN, 0};
    const bool edited = std::strstr(fmt->iformat->name, "mov");
    const int64_t pictureFrom = picture >= 0 && edited ? reading.start(picture) : INT64_MIN;
    int64_t lastStart = INT64_MIN, lastLength = 0;
    const AVStream* ps = picture >= 0 ? fmt->streams[picture] : nullptr;
    int64_t rateStep = 0;
    if (ps) {
        const AVRational rate = av_guess_frame_rate(fmt, const_cast<AVStream*>(ps), nullptr);
        if (rate.num > 0 && rate.den > 0) rateStep = av_rescale_q(1, av_inv_q(rate), ps->time_base);
    }
    // The sound: each packet's span, and where an edit list's start cuts into its first ones.
    std::vector<Span> spans;
    const AVStream* ss = sound >= 0 ? fmt->streams[sound] : nullptr;
    int64_t soundFrom = INT64_MIN;

    std::unique_ptr<AVPacket, void (*)(AVPacket*)> pkt(av_packet_alloc(), [](AVPacket* p) { av_packet_free(&p); });
    for (;;) {
        if (stopped()) return Shown{};
        const int rc = reading.read(pkt.get());
        if (rc == AVERROR(EAGAIN)) continue;
        if (rc < 0) break;   // the end, or a damaged tail: what was read stands
        const int64_t t = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
        const bool hidden = (pkt->flags & AV_PKT_FLAG_DISCARD) || t == AV_NOPTS_VALUE;
        if (pkt->stream_index == picture && t != AV_NOPTS_VALUE && t < pictureFrom) {
            if (t > onScreen.first) onScreen = {t, pkt->size};
        } else if (pkt->stream_index == picture && !hidden) {
            pictures.emplace_back(t, pkt->size);
            const int64_t length = pkt->duration > 0 ? pkt->duration : rateStep;
            if (t >= lastStart) {
                lastStart = t;
                lastLength = length;
            }
        } else if (pkt->stream_index == sound && t != AV_NOPTS_VALUE) {
            // Samples skipped at a packet's start (from an edit list's start on, which may lie
            // packets later) or dropped at its end.
            size_t n = 0;
            const uint8_t* skip = av_packet_get_side_data(pkt.get(), AV_PKT_DATA_SKIP_SAMPLES, &n);
            const AVRational perSample{1, std::max(1, ss->codecpar->sample_rate)};
            int64_t dropped = 0;
            if (skip && n >= 8) {
                if (AV_RL32(skip) > 0) soundFrom = std::max(soundFrom, t + av_rescale_q(AV_RL32(skip), perSample, ss->time_base));
                dropped = av_rescale_q(AV_RL32(skip + 4), perSample, ss->time_base);
            }
            if (!hidden) {
                // A packet's length: the container's, else its codec's frame or PCM's bytes.
                const int64_t length = pkt->duration > 0 ? pkt->duration
                                                          : av_rescale_q(av_get_audio_frame_duration2(ss->codecpar, pkt->size), perSample, ss->time_base);
                spans.push_back({t, length > 0 ? std::max(t, t + length - dropped) : kUnknown});
            }
        }
        av_packet_unref(pkt.get());
    }
    if (stopped()) return Shown{};
    s.readable = true;

    if (ps) {
        const double base = av_q2d(ps->time_base);
        // A picture that starts where its track's edit ends (within the rounding of the edit's time
        // scale) is not shown: a last picture without length.
        const Window w = windowOn(reading, fmt, picture);
        const bool startsThere = std::any_of(pictures.begin(), pictures.end(), [&](const auto& p) { return p.first == pictureFrom; });
        if (onScreen.first != INT64_MIN && !startsThere) {
            pictures.emplace_back(pictureFrom, onScreen.second);
            if (pictureFrom >= lastStart) {
                lastStart = pictureFrom;
                lastLength = rateStep;
            }
        }
        const int64_t rounding = av_rescale_q(std::llround(kTimeRounding * AV_TIME_BASE), AV_TIME_BASE_Q, ps->time_base);
        pictures.erase(std::remove_if(pictures.begin(), pictures.end(), [&](const auto& p) { return w.to != INT64_MAX && p.first >= w.to - rounding; }),
                       pictures.end());
        std::stable_sort(pictures.begin(), pictures.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        s.pictures.present = true;
        std::vector<int64_t> starts;
        s.pictures.starts.reserve(pictures.size());
        s.pictures.sizes.reserve(pictures.size());
        for (const auto& [t, size] : pictures) {
            starts.push_back(t);
            s.pictures.starts.push_back(double(t) * base);
            s.pictures.sizes.push_back(size);
        }
        if (!pictures.empty()) s.pictures.end = double(w.to != INT64_MAX ? w.to : lastStart + lastLength) * base;
        s.pictures.edited = w.to != INT64_MAX;
        const int64_t usual = usualStep(starts);
        s.pictures.frame = double(usual > 0 ? usual : lastLength) * base;
    }
    if (ss) {
        Window w = windowOn(reading, fmt, sound);
        w.from = std::max(w.from, soundFrom);
        s.sound.present = true;
        s.sound.stretches = stretchesOf(spans, w, av_q2d(ss->time_base), &s.sound.frame);
    }
    return s;
}

} // namespace media
