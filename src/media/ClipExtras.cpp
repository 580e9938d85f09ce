#include "media/ClipExtras.h"

extern "C" {
#include <libavutil/timecode.h>
}

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

namespace media::internal {
namespace {

constexpr uint32_t kTimecodeTag = MKTAG('t', 'm', 'c', 'd');
constexpr uint32_t kTelemetryTag = MKTAG('g', 'p', 'm', 'd');

int64_t shownAt(const AVPacket* p) { return p->pts != AV_NOPTS_VALUE ? p->pts : p->dts; }

// The sample kind the MOV writer writes for a codec, 0 when it has none.
uint32_t writtenTag(const AVOutputFormat* format, AVCodecID id)
{
    unsigned int tag = 0;
    if (id == AV_CODEC_ID_NONE || !format->codec_tag || !av_codec_get_tag2(format->codec_tag, id, &tag)) return 0;
    return tag;
}
} // namespace

Extra extraKind(const AVStream* st, const AVOutputFormat* clipFormat)
{
    const AVCodecParameters* c = st->codecpar;
    // The libraries mark the tracks a movie holds for them alone (the chapter track) as not to be read.
    if (st->discard == AVDISCARD_ALL || c->codec_tag == kTimecodeTag) return Extra::None;
    if (c->codec_type == AVMEDIA_TYPE_SUBTITLE) {
        if (!writtenTag(clipFormat, c->codec_id)) return Extra::None;
        return c->codec_id == AV_CODEC_ID_MOV_TEXT ? Extra::Cues : Extra::Packets;
    }
    // A data track is written with a description of its samples only where the writer knows its kind
    // (GPMF telemetry); of any other it would write a track that says nothing of what it holds.
    if (c->codec_type == AVMEDIA_TYPE_DATA && c->codec_tag == kTelemetryTag) return Extra::Packets;
    return Extra::None;
}

bool placeExtra(Extra kind, AVPacket* p, int64_t from, int64_t to, bool first)
{
    const int64_t at = shownAt(p);
    const int64_t length = std::max<int64_t>(0, p->duration);
    if (at == AV_NOPTS_VALUE || at >= to) return false;
    if (kind == Extra::Cues) {
        // Shown within the stretch: from its start or the stretch's, to its end or the stretch's.
        if (length > 0 ? at + length <= from : at < from) return false;
    } else if (at < from && !first) {
        return false;   // the clip before holds it
    }
    const int64_t start = std::max(at, from);
    int64_t end = std::max(start, at + length);
    if (to != INT64_MAX) end = std::min(end, to);
    p->pts = p->dts = start;
    p->duration = end - start;
    return true;
}

bool emptyCue(AVPacket* p, int64_t length)
{
    // A mov_text sample: the text's length in two bytes, here 0, and no text.
    if (av_new_packet(p, 2) < 0) return false;
    std::memset(p->data, 0, 2);
    p->pts = p->dts = 0;   // the caller places it
    p->duration = std::max<int64_t>(1, length);
    p->flags |= AV_PKT_FLAG_KEY;
    return true;
}

bool clipChapters(const AVFormatContext* movie, AVFormatContext* clip, AVRational base, int64_t from, int64_t zero,
                  int64_t to, bool first)
{
    const auto in = [base](int64_t t, AVRational chapterBase) {
        return av_rescale_q_rnd(t, base, chapterBase, AVRounding(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
    };
    // The chapters the clip takes: those that start within its stretch and, where none starts where
    // the stretch does, the one the movie is in at the stretch's start (a clip within which no chapter
    // starts takes the one running over it all).
    std::vector<const AVChapter*> taken;
    const AVChapter* running = nullptr;
    bool startsAtFrom = false;
    for (unsigned i = 0; i < movie->nb_chapters; ++i) {
        const AVChapter* c = movie->chapters[i];
        const int64_t start = in(from, c->time_base), end = in(to, c->time_base);
        if (c->start >= end) continue;
        if (c->start >= start || first) {
            taken.push_back(c);
            startsAtFrom = startsAtFrom || c->start <= start;
        } else if (c->end > start && (!running || av_compare_ts(c->start, c->time_base, running->start, running->time_base) > 0)) {
            running = c;
        }
    }
    if (!startsAtFrom && running) taken.push_back(running);
    std::sort(taken.begin(), taken.end(), [](const AVChapter* a, const AVChapter* b) {
        return av_compare_ts(a->start, a->time_base, b->start, b->time_base) < 0;
    });
    std::vector<AVChapter*> made;
    const auto drop = [&made] {
        for (AVChapter* k : made) {
            av_dict_free(&k->metadata);
            av_free(k);
        }
    };
    for (const AVChapter* c : taken) {
        auto* k = static_cast<AVChapter*>(av_mallocz(sizeof(AVChapter)));
        if (!k) return drop(), false;
        made.push_back(k);
        if (av_dict_copy(&k->metadata, c->metadata, 0) < 0) return drop(), false;
        const int64_t origin = in(zero, c->time_base), end = in(to, c->time_base);
        k->id = c->id;
        k->time_base = c->time_base;
        k->start = std::max(c->start, origin) - origin;
        k->end = std::max(k->start, (end == INT64_MAX ? c->end : std::min(c->end, end)) - origin);
    }
    if (made.empty()) return true;
    auto* list = static_cast<AVChapter**>(av_realloc_array(clip->chapters, clip->nb_chapters + made.size(), sizeof(AVChapter*)));
    if (!list) return drop(), false;
    clip->chapters = list;
    for (AVChapter* k : made) clip->chapters[clip->nb_chapters++] = k;
    return true;
}

void clipTimecodes(const AVFormatContext* movie, AVFormatContext* clip, const std::vector<int>& outOf, AVRational base,
                   int64_t shown)
{
    // The writer takes a timecode given for the whole movie over the picture streams' own.
    av_dict_set(&clip->metadata, "timecode", nullptr, 0);
    for (unsigned i = 0; i < movie->nb_streams && i < outOf.size(); ++i) {
        const AVStream* st = movie->streams[i];
        if (st->codecpar->codec_type != AVMEDIA_TYPE_VIDEO || outOf[i] < 0) continue;
        const AVDictionaryEntry* given = av_dict_get(st->metadata, "timecode", nullptr, 0);
        if (!given) continue;
        AVStream* out = clip->streams[outOf[i]];
        av_dict_set(&out->metadata, "timecode", nullptr, 0);
        // The timecode's rate is its track's (the frames it counts a second), else the pictures'.
        AVRational rate{0, 1};
        for (unsigned k = 0; k < movie->nb_streams; ++k) {
            const AVStream* t = movie->streams[k];
            const AVDictionaryEntry* its = av_dict_get(t->metadata, "timecode", nullptr, 0);
            if (t->codecpar->codec_tag == kTimecodeTag && its && std::strcmp(its->value, given->value) == 0
                && t->avg_frame_rate.num > 0 && t->avg_frame_rate.den > 0) {
                rate = t->avg_frame_rate;
                break;
            }
        }
        if (rate.num <= 0) rate = st->avg_frame_rate.num > 0 && st->avg_frame_rate.den > 0 ? st->avg_frame_rate : st->r_frame_rate;
        AVTimecode tc;
        if (rate.num <= 0 || rate.den <= 0 || av_timecode_init_from_string(&tc, rate, given->value, nullptr) < 0) continue;
        tc.flags |= AV_TIMECODE_FLAG_24HOURSMAX;
        const int64_t frames = av_rescale_q_rnd(std::max<int64_t>(0, shown), base, av_inv_q(rate), AV_ROUND_NEAR_INF);
        char text[AV_TIMECODE_STR_SIZE];
        av_timecode_make_string(&tc, text, int(std::min<int64_t>(frames, INT_MAX - tc.start)));
        av_dict_set(&out->metadata, "timecode", text, 0);
        // The writer counts the timecode's frames at the picture stream's rate.
        out->avg_frame_rate = rate;
    }
}

std::vector<AVRational> heldRates(AVFormatContext* clip)
{
    std::vector<AVRational> rates(clip->nb_streams, AVRational{0, 1});
    for (unsigned i = 0; i < clip->nb_streams; ++i) {
        AVStream* st = clip->streams[i];
        if (st->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) continue;
        rates[i] = st->avg_frame_rate;
        st->avg_frame_rate = AVRational{0, 1};
    }
    return rates;
}

void giveRatesBack(AVFormatContext* clip, const std::vector<AVRational>& rates)
{
    for (unsigned i = 0; i < clip->nb_streams && i < rates.size(); ++i)
        if (rates[i].num != 0) clip->streams[i]->avg_frame_rate = rates[i];
}

} // namespace media::internal
