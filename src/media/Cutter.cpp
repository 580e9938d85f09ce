#include "media/ClipExtras.h"
#include "media/ClipHeaders.h"
#include "media/Cores.h"
#include "media/Media.h"
#include "media/Clocked.h"
#include "media/MovieClock.h"
#include "media/KeyFrames.h"
#include "media/NalUnits.h"
#include "media/Proofs.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <cmath>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>
#include <sys/stat.h>

namespace media {
using namespace internal;
namespace {

// The process's umask, read without changing it (umask() would race with other threads).
mode_t processUmask()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (f.open(QIODevice::ReadOnly))
        for (const QByteArray& line : f.readAll().split('\n'))
            if (line.startsWith("Umask:")) return mode_t(line.mid(6).trimmed().toUInt(nullptr, 8));
    return 022;
}

struct ClipOutput {
    AVFormatContext* fmt = nullptr;
    QString temporary;
    bool committed = false;
    ~ClipOutput()
    {
        close();
        if (!committed && !temporary.isEmpty()) QFile::remove(temporary);
    }
    bool open(const QString& target, const std::atomic_bool* stop)
    {
        QTemporaryFile t(QFileInfo(target).absolutePath() + QStringLiteral("/.vistrelle_clip_XXXXXX.mov"));
        t.setAutoRemove(false);
        if (!t.open()) return false;
        temporary = t.fileName();
        t.close();
        const QByteArray p = QFile::encodeName(temporary);
        if (avformat_alloc_output_context2(&fmt, nullptr, "mov", p.constData()) < 0 || !fmt) return false;
        fmt->interrupt_callback = {stopRequested, const_cast<std::atomic_bool*>(stop)};
        return true;
    }
    void close()
    {
        if (!fmt) return;
        if (fmt->pb) avio_closep(&fmt->pb);
        avformat_free_context(fmt);
        fmt = nullptr;
    }
    bool commit(const QString& target)
    {
        close();
        // The temporary was made private (0600); the clip gets the modes a new file of the user gets.
        ::chmod(QFile::encodeName(temporary).constData(), 0666 & ~processUmask());
        committed = ::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(target).constData()) == 0;
        return committed;
    }
};

bool sameExistingFile(const QString& a, const QString& b)
{
    struct stat sa {}, sb {};
    if (::stat(QFile::encodeName(a).constData(), &sa) != 0 || ::stat(QFile::encodeName(b).constData(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}


// The pictures (not a cover picture) and sound a clip takes; the other tracks it takes are in
// ClipExtras.h.
bool copiedStream(const AVStream* st)
{
    return isPictureTrack(st) || st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO;
}

// Whether the MOV writer takes the movie's codec tag for its codec: a tag of its own table, read
// from a MOV or MP4 file (another container's tags, an AVI's "H264", mean other things).
bool movTagKept(const AVFormatContext* movie, const AVOutputFormat* writer, const AVCodecParameters* c)
{
    if (!c->codec_tag || !writer->codec_tag || !isMov(movie)) return false;
    return av_codec_get_id(writer->codec_tag, c->codec_tag) == c->codec_id;
}

// The movie's metadata, less a time code: the writer would make a time code track of it, which would
// give the movie's first time code to every clip.
void copyMetadata(AVDictionary** to, const AVDictionary* from)
{
    av_dict_copy(to, from, 0);
    av_dict_set(to, "timecode", nullptr, 0);
}

// A picture or sound track of the clip as the movie holds it, as far as the writer takes it from the
// stream: the codec tag, the side data (the picture's turn, mastering display, light levels, stereo
// layout...), the marks (which track plays), the pixel aspect the container gives, the metadata
// (language, handler name). keepMovieHeaders() then copies what the writer writes its own way.
bool keepAsTheMovieHolds(const AVFormatContext* movie, const AVStream* in, const AVOutputFormat* writer, AVStream* out)
{
    out->codecpar->codec_tag = movTagKept(movie, writer, in->codecpar) ? in->codecpar->codec_tag : 0;
    for (int k = 0; k < in->nb_side_data; ++k) {
        const AVPacketSideData& sd = in->side_data[k];
        uint8_t* data = av_stream_new_side_data(out, sd.type, sd.size);
        if (!data) return false;
        std::memcpy(data, sd.data, sd.size);
    }
    out->disposition = in->disposition;
    // As ffmpeg copies a stream: the container's pixel aspect where it gives one, else the codec's.
    const AVRational sar = in->sample_aspect_ratio.num ? in->sample_aspect_ratio : in->codecpar->sample_aspect_ratio;
    out->sample_aspect_ratio = out->codecpar->sample_aspect_ratio = sar;
    copyMetadata(&out->metadata, in->metadata);
    return true;
}

// The movie's own metadata (title, make, model, place, creation time...) for the whole clip.
void keepMovieMetadata(const AVFormatContext* movie, AVFormatContext* clip) { copyMetadata(&clip->metadata, movie->metadata); }

// The first time at or after `seconds` past `origin`, in ticks of `base`.
int64_t lineAt(int64_t origin, AVRational base, double seconds)
{
    const double micro = std::round(seconds * AV_TIME_BASE);
    if (!(micro < 9e18)) return INT64_MAX;
    return origin + av_rescale_q_rnd(int64_t(micro), AV_TIME_BASE_Q, base, AV_ROUND_UP);
}

// The time line the cutter cuts on (see cutFacts): the stream that gives it, the first picture stream
// or, without one, the first sound stream, and where it starts, in that stream's time base. The same
// file opened twice gives the same.
struct TimeLine {
    int stream = -1;
    int64_t origin = 0;
    AVRational base{1, 1};
    // The first time of the stream at or after the given second of the line.
    int64_t at(double seconds) const { return lineAt(origin, base, seconds); }
};
TimeLine timeLine(const Clocked& movie)
{
    TimeLine line;
    const AVFormatContext* fmt = movie.fmt();
    for (const AVMediaType type : {AVMEDIA_TYPE_VIDEO, AVMEDIA_TYPE_AUDIO})
        for (unsigned i = 0; i < fmt->nb_streams && line.stream < 0; ++i)
            if (fmt->streams[i]->codecpar->codec_type == type && copiedStream(fmt->streams[i])) line.stream = int(i);
    if (line.stream >= 0) {
        line.origin = movie.start(line.stream);
        line.base = fmt->streams[line.stream]->time_base;
    }
    return line;
}

// One frame of a stream: one step of its frame rate, or the samples of one sound frame of a codec
// whose frames hold a fixed number (0 when unknown).
int64_t frameLength(AVFormatContext* fmt, AVStream* st)
{
    const AVCodecParameters* c = st->codecpar;
    if (c->codec_type == AVMEDIA_TYPE_AUDIO)
        return c->frame_size > 0 && c->sample_rate > 0 ? av_rescale_q(c->frame_size, AVRational{1, c->sample_rate}, st->time_base) : 0;
    return c->codec_type == AVMEDIA_TYPE_VIDEO ? frameStep(fmt, st) : 0;
}

// A stream's packets' lengths where a packet gives none: one frame of the stream (frameLength()), else,
// where the header does not tell it (AAC read without probing), as long as the stream's packet before.
// A movie's last sound packet often has no length, and a clip's edit list must not end where it starts.
struct PacketLength {
    int64_t frame = 0;
    int64_t last = 0;   // the length of the latest packet that gave one
    int64_t of(const AVPacket* p)
    {
        if (p->duration > 0) return last = p->duration;
        return frame > 0 ? frame : last;
    }
};

// Where a stream's packets end: the packet shown last, and its own length (a picture shown last lasts
// as long as its packet does, not as long as one decoded later).
struct StreamEnd {
    int64_t lastStart = INT64_MIN;   // INT64_MIN: no packet was met
    int64_t end = INT64_MIN;
    void met(int64_t at, int64_t length)
    {
        if (at < lastStart) return;
        lastStart = at;
        end = at + length;
    }
};

// Reads from where the reading is to the file's end; where the shown packets of the stream met end.
// The other streams are not read.
StreamEnd readEnd(Clocked& movie, int index)
{
    AVFormatContext* fmt = movie.fmt();
    AVStream* st = fmt->streams[index];
    for (unsigned i = 0; i < fmt->nb_streams; ++i)
        if (int(i) != index) fmt->streams[i]->discard = AVDISCARD_ALL;
    PacketLength length{frameLength(fmt, st)};
    StreamEnd end;
    PacketOwner pkt = newPacket();
    for (;;) {
        const int rc = movie.read(pkt.get());
        if (rc == AVERROR(EAGAIN)) continue;
        if (rc < 0) return end;   // the end, or a damaged tail: what was read stands
        if (pkt->stream_index == index && !(pkt->flags & AV_PKT_FLAG_DISCARD) && shownAt(pkt.get()) != AV_NOPTS_VALUE)
            end.met(shownAt(pkt.get()), length.of(pkt.get()));
        av_packet_unref(pkt.get());
    }
}

// How many sound frames before a clip's first one the decoder must see to give that frame's samples
// as the movie's own: one where each frame overlaps the one before (AAC and most others); four for
// MP3, whose frame may take its data from the frames before it (the bit reservoir) and whose decoder
// gives its samples about half a frame late, so that the first samples of three frames decoded without
// their past are still wrong; none for PCM and the other lossless codecs, whose frames stand alone. (Every
// sound codec is "intra only" to the libraries: any packet may start a decoding, not decode right.)
int primingFrames(const AVCodecParameters* c)
{
    if (c->codec_type != AVMEDIA_TYPE_AUDIO) return 0;
    const AVCodecDescriptor* d = avcodec_descriptor_get(c->codec_id);
    if (d && (d->props & AV_CODEC_PROP_LOSSLESS)) return 0;
    return c->codec_id == AV_CODEC_ID_MP3 ? 4 : 1;
}

// One stream of the movie as it goes into a clip. Its stretch is [from, to) in the stream's own time
// base; `shift` is the time that becomes the clip's 0.
struct ClipTrack {
    int out = -1;
    bool video = false, done = false;
    Extra extra = Extra::None;   // a track beside the pictures and sound (ClipExtras.h)
    bool wrote = false;          // such a track: a packet of it went into the clip
    int64_t from = 0, to = INT64_MAX, shift = 0;
    PacketLength length;         // a picture's or a sound packet's length where it gives none
    // Sound: how many packets before the stretch's first the decoder needs, the latest of those read
    // so far, and whether the stretch's first has been written.
    int priming = 0;
    std::vector<PacketOwner> before;
    bool begun = false;
};

// The end of a clip's pictures, all in one place: the picture of the stretch shown last (its time and
// its own length) and the first one shown at or after the stretch's end met so far; `settling`: every
// picture of the stretch has been read, and the reading goes on until no later one can be shown
// before `next`. The pictures shown after the end are held (`tail`) until it is known which of them
// the clip needs, and the latest picture taken (`held`) is written one behind the reading, so that
// the last one written can carry the end.
struct PictureEnd {
    int64_t lastShown = INT64_MIN, lastLength = 0, next = INT64_MAX;
    bool settling = false;
    std::vector<PacketOwner> tail;
    PacketOwner held{nullptr, [](AVPacket* p) { av_packet_free(&p); }};

    // A picture of the stretch: it may be the one shown last.
    void shown(int64_t at, int64_t length)
    {
        if (at < lastShown) return;
        lastShown = at;
        lastLength = length;
    }
    // Where the clip stops showing its last picture, for a stretch that ends at `to`: where the next
    // picture starts, or at `to` where that comes first (a picture held across the end, or an edit
    // list that ends the movie there); with no picture after it, at the end of the last one.
    int64_t until(int64_t to) const
    {
        if (next != INT64_MAX) return std::min(next, to);
        return lastShown == INT64_MIN ? INT64_MIN : std::min(lastShown + lastLength, to);
    }
};

} // namespace

CutFacts cutFacts(const QString& path)
{
    CutFacts facts;
    // (Read as the file gives its times: a track without a showing order of its own is not decoded
    // to measure it. Its last picture is shown where the last packet is decoded, as its decoder
    // gives it, within the times the file gives.)
    Clocked movie;
    movie.byDecoding = false;
    if (!movie.open(path, nullptr)) return facts;
    const TimeLine line = timeLine(movie);
    if (line.stream < 0) return facts;
    AVFormatContext* fmt = movie.fmt();
    AVStream* st = fmt->streams[line.stream];
    // Where the stream ends, as its edit list or the header puts it: the packets of the last seconds
    // before it are read, a longer stretch when the stream has none there.
    int64_t claimed = movie.end(line.stream);
    if (claimed == INT64_MAX) {
        claimed = AV_NOPTS_VALUE;
        if (st->duration != AV_NOPTS_VALUE && st->duration > 0) claimed = line.origin + st->duration;
        else if (fmt->duration != AV_NOPTS_VALUE && fmt->duration > 0)
            claimed = av_rescale_q((fmt->start_time == AV_NOPTS_VALUE ? 0 : fmt->start_time) + fmt->duration, AV_TIME_BASE_Q,
                                   st->time_base);
    }
    StreamEnd end;
    for (const int64_t seconds : {int64_t(2), int64_t(30)}) {
        if (claimed == AV_NOPTS_VALUE) break;
        const int64_t back = av_rescale_q(seconds * AV_TIME_BASE, AV_TIME_BASE_Q, st->time_base);
        if (claimed - back <= line.origin || movie.seekBack(line.stream, claimed - back) < 0) break;
        end = readEnd(movie, line.stream);
        if (end.lastStart != INT64_MIN) break;
    }
    if (end.lastStart == INT64_MIN) {
        // The whole file, opened afresh: a seek back to the start is not one on every container.
        Clocked again;
        again.byDecoding = false;
        if (!again.open(path, nullptr)) return facts;
        end = readEnd(again, line.stream);
    }
    if (end.lastStart == INT64_MIN) {
        facts.length = facts.lastStart = 0;
        return facts;
    }
    // The time line ends where the last picture does, or where the edit list stops showing it.
    const int64_t stops = std::max(line.origin, std::min(end.end, movie.end(line.stream)));
    const double tick = av_q2d(st->time_base);
    facts.num = st->time_base.num;
    facts.den = st->time_base.den;
    facts.origin = line.origin;
    facts.endAt = stops;
    facts.lastStartAt = std::clamp(end.lastStart, line.origin, stops);
    facts.length = double(stops - line.origin) * tick;
    facts.lastStart = double(facts.lastStartAt - line.origin) * tick;
    return facts;
}

CutFacts lineOfLength(double seconds)
{
    CutFacts facts;
    if (!(seconds > 0) || !(seconds < 9e12)) return facts;   // (no time line: no clip)
    facts.num = 1;
    facts.den = AV_TIME_BASE;
    facts.endAt = std::max<qint64>(1, std::llround(seconds * AV_TIME_BASE));
    facts.lastStartAt = facts.endAt - 1;
    facts.length = double(facts.endAt) / AV_TIME_BASE;
    facts.lastStart = double(facts.lastStartAt) / AV_TIME_BASE;
    return facts;
}

// The clip that begins at cut i (at i clip lengths) is written where a picture starts at or after the
// cut (it starts with that picture, or, where that one starts only after the next cut, with the
// picture on screen at the cut, held across it), or where no picture does but the whole stretch up to
// the next cut lies within the time line (the last picture held across the cut). Both hold for every
// cut up to some number, so the clips are one more than the last cut for which either does. Cuts
// are counted in doubles, whole while below kMostCuts: a clip length that gives more (one below the
// time line's length over 2^50) has no count, and gets infinity, which no split takes.
double clipCount(const CutFacts& facts, double seconds)
{
    static constexpr double kMostCuts = 1125899906842624.0;   // 2^50
    if (facts.length <= 0 || !(seconds > 0) || !std::isfinite(seconds) || facts.den <= 0) return 0;
    if (!(facts.length / seconds < kMostCuts)) return HUGE_VAL;
    const AVRational base{facts.num, facts.den};
    const auto cut = [&](double i) { return lineAt(facts.origin, base, seconds * i); };
    // The last i (0 when none) for which `holds` does, `holds` holding from 0 up to some i and no
    // further, found from `guess` in steps that double, then by halves: a few dozen looks, also where
    // many cuts fall within one tick of the stream's clock.
    const auto lastCut = [](double guess, const auto& holds) {
        double yes = 0, no = kMostCuts * 2;   // holds(yes), and not holds(no)
        const double from = std::min(std::max(0.0, guess), kMostCuts);
        if (holds(from)) {
            yes = from;
            for (double step = 1; yes + step < no; step *= 2) {
                if (!holds(yes + step)) {
                    no = yes + step;
                    break;
                }
                yes += step;
            }
        } else {
            no = from;
            for (double step = 1; no - step > 0; step *= 2) {
                if (holds(no - step)) {
                    yes = no - step;
                    break;
                }
                no -= step;
            }
        }
        while (no - yes > 1) {
            const double mid = std::floor((yes + no) / 2);
            (holds(mid) ? yes : no) = mid;
        }
        return yes;
    };
    const double startsAPicture = lastCut(std::floor(facts.lastStart / seconds),
                                          [&](double i) { return i == 0 || cut(i) <= facts.lastStartAt; });
    const double holdsTheLast = lastCut(std::floor(facts.length / seconds) - 1,
                                        [&](double i) { return i == 0 || cut(i + 1) <= facts.endAt; });
    return 1 + std::max(startsAPicture, holdsTheLast);
}

struct Cutter::Movie {
    QString path;
    const std::atomic_bool* stop = nullptr;
    std::unique_ptr<Clocked> input;
    TimeLine line;
    bool read = false;   // the reading has moved from the start
    // What a MOV or MP4 movie's header holds that its clips keep, read for the first clip.
    std::shared_ptr<const MovieHeaders> headers;
    bool headersRead = false;
    // The movie opened afresh (a seek to the start is not one on every container).
    bool reopen()
    {
        // (The new opening before the old one goes: a decoding of the movie they share goes on.)
        auto fresh = std::make_unique<Clocked>();
        read = false;
        if (fresh->open(path, stop)) {
            line = timeLine(*fresh);
            input = std::move(fresh);
            if (line.stream >= 0) return true;
        }
        input.reset();
        return false;
    }
    bool stopped() const { return stop && stop->load(); }
    // The first error the movie's readings met that was not its end (Clocked::failure()); 0: none.
    int failure() const
    {
        if (stopped()) return 0;
        if (input && input->failure()) return input->failure();
        return probe ? probe->failure() : 0;
    }

    // Where a picture is first shown at or after `t` (the picture stream's time base), INT64_MAX when
    // none is. The clips' bounds are moved to these times where they come before the next cut, so that
    // a picture is shown by one clip from its start to its end, and a clip's sound starts and ends with
    // its pictures. Read with an opening of its own, so that the cut's reading is never moved;
    // remembered, as a clip's end is the next clip's start.
    int64_t firstShownFrom(int picture, int64_t t)
    {
        if (const auto known = firstShown.find(t); known != firstShown.end()) return known->second;
        const auto opened = [this] {
            probe = std::make_unique<Clocked>();
            if (probe->open(path, stop)) return true;
            probe.reset();
            return false;
        };
        if (!probe && !opened()) return INT64_MAX;
        // From a key frame well before t: a picture shown from t on may be decoded a few pictures
        // earlier (B pictures), never seconds earlier. Where the seek fails, a fresh opening reads
        // from the start.
        const int64_t back = av_rescale_q(2 * int64_t(AV_TIME_BASE), AV_TIME_BASE_Q, probe->fmt()->streams[picture]->time_base);
        if (probe->seekBack(picture, t - back) < 0 && !opened()) return INT64_MAX;
        int64_t first = INT64_MAX;
        PacketOwner p = newPacket();
        while (!stopped()) {
            const int rc = probe->read(p.get());
            if (rc == AVERROR(EAGAIN)) continue;
            if (rc < 0) break;
            if (p->stream_index == picture && !(p->flags & AV_PKT_FLAG_DISCARD)) {
                const int64_t decoded = decodedAt(p.get()), shown = shownAt(p.get());
                // Later pictures are decoded later, so shown later than this one is decoded.
                if (decoded != AV_NOPTS_VALUE && decoded >= first) {
                    av_packet_unref(p.get());
                    break;
                }
                if (shown != AV_NOPTS_VALUE && shown >= t) first = std::min(first, shown);
            }
            av_packet_unref(p.get());
        }
        if (stopped()) return INT64_MAX;
        firstShown[t] = first;
        return first;
    }

    // How long before a clip's start its decoding had to begin (µs), the most a proof by decoding
    // found so far: the next clips begin at least as far back.
    int64_t learnedLeadUs = 0;
    // Whether a clip's proof by decoding found it whole: till then the cuts wait for their proofs,
    // as a clip cut before the first lead-in is learned would be cut again.
    bool leadInProved = false;
    // The movie's pictures decoded (its stream), which the proofs compare the clips with.
    std::shared_ptr<const MovieDecoding> decoding;
    int decodingStream = -1;

private:
    std::unique_ptr<Clocked> probe;
    std::unordered_map<int64_t, int64_t> firstShown;
};

// One clip being cut, step by step: the output and its tracks, where the pictures start, the copy to
// the end, the held tail of pictures, the finish.
struct Cutter::Cut {
    Cut(Movie& m, double start, double length, int64_t leadUs)
        : movie(m), start(start), toTheEnd(!std::isfinite(length) || length >= double(INT64_MAX / 2) / AV_TIME_BASE),
          length(length), leadUs(leadUs)
    {
    }
    bool openOutput(const QString& outPath);
    bool findStart();
    bool copyToEnd();
    bool finish();
    bool commit(const QString& outPath) { return out.commit(outPath); }
    // Whether the stream's own marks prove that decoding begun at the clip's first packet gives the
    // movie's pictures: the clip starts where the movie does, or at a key frame whose headers were
    // read, with pictures in order or placed by composition offsets.
    bool startProven() const;
    ClipOpening opening() const;

private:
    enum class Pass { Found, Again, Failed };
    AVFormatContext* in() const { return movie.input->fmt(); }
    ClipTrack* trackOf(const AVPacket* p);
    void placeStretches();
    bool placeExtras();
    int64_t primingLead() const;
    Pass readLead();
    void follow(const StartReader::Packet& found, int64_t n, int64_t at, int64_t by, int64_t beginBy);
    Pass backFrom(int64_t landing);
    void hold(int64_t number);
    void dropHeldPictures(int64_t before);
    void showHeldPicture();
    bool tracksOpen() const;
    bool take(PacketOwner& p);
    bool takeOther(PacketOwner& p, ClipTrack& t);
    bool takeExtra(PacketOwner& p, ClipTrack& t);
    void endExtrasPassed(int64_t reached);
    bool writeEmptyCues();
    bool writeExtra(AVPacket* p, ClipTrack& t);
    bool endStreamsLeftBehind(unsigned read, int64_t reached);
    bool settleTail(ClipTrack& t);
    bool write(AVPacket* p, ClipTrack& t);
    bool writeInTurn(AVPacket* p, ClipTrack& t);
    bool writeNow(AVPacket* p, ClipTrack& t);

    Movie& movie;
    const double start;
    const bool toTheEnd;
    const double length;
    // How long before the stretch's start the clip's decoding must begin at least (a longer lead-in,
    // where decoding proved the first one short), in microseconds.
    const int64_t leadUs;
    int64_t leadTicks = 0;             // the same in the picture's time base
    ClipOutput out;
    std::vector<ClipTrack> tracks;
    int picture = -1;                  // the picture stream the clip is cut to; -1: sound alone
    std::vector<PacketOwner> lead;     // what the reading met while it looked for the start, in file order
    std::vector<int64_t> leadNumber;   // and each one's number among the pictures read (-1: another track's)
    PictureEnd ending;                 // where the clip's pictures end
    std::vector<PacketOwner> leading;  // pictures shown before the stretch, not written yet (write())
    PacketOwner pkt = newPacket();
    bool haveKey = false, atEnd = false;
    bool pictureBegun = false;         // the clip's first picture is written
    StartReader starts;                // where decoding may begin, read from the picture packets
    StartReader::Packet first;         // the clip's first picture packet, where its decoding begins
    int64_t firstDecoded = 0;          // and where it is decoded
    bool offsets = false;              // a picture packet shown at another time than it is decoded
    // The recovery points shown at or before the start that the reading holds pictures from, whose
    // pictures are not whole yet, by their numbers among the pictures read.
    nal::RecoveryPoints points;
    // Where the next seek for the start goes, in the picture's time base, and where the last one
    // landed; how much further back the one after goes.
    int64_t target = 0, lastLanding = INT64_MIN, reach = 0;
    bool fromBeginning = false;
    int written = 0;
    std::vector<AVRational> timecodeRates;   // see heldRates()
    std::vector<TrackPair> kept;       // the clip's tracks that keep the movie's headers, with theirs
};

ClipTrack* Cutter::Cut::trackOf(const AVPacket* p)
{
    const unsigned si = unsigned(p->stream_index);
    if (si >= tracks.size() || tracks[si].out < 0 || shownAt(p) == AV_NOPTS_VALUE) return nullptr;
    return &tracks[si];
}

// Each track's stretch in its own time base. The time line's stream gives it exactly (a time base as
// coarse as a frame, as DV's, must not take a picture before it); the others follow, rounded up. The
// stretch's start becomes the clip's 0, except in the first clip: it takes each stream from where the
// movie starts showing it (sound that begins before the first picture is the movie's too), and starts
// with the earliest. The last clip takes each stream to where the movie stops showing it.
void Cutter::Cut::placeStretches()
{
    const TimeLine& line = movie.line;
    const Clocked& clock = *movie.input;
    int64_t from = line.at(start), to = toTheEnd ? clock.end(line.stream) : line.at(start + length);
    if (picture >= 0) {
        // A bound moves to the first picture shown at or after it where that picture starts before the
        // following cut (one clip length on): the clip before shows the picture on screen to its end.
        // Where none does, the picture on screen is held across the bound, and the clips on both sides
        // show it, each over its own stretch.
        const auto bound = [this](int64_t cut, int64_t following) {
            const int64_t first = movie.firstShownFrom(picture, cut);
            return first < following ? first : cut;
        };
        if (start > 0) from = bound(from, toTheEnd ? INT64_MAX : to);
        if (!toTheEnd) to = bound(to, line.at(start + 2 * length));
    }
    int zero = line.stream;
    for (unsigned k = 0; k < tracks.size(); ++k) {
        ClipTrack& t = tracks[k];
        if (t.out < 0 || t.extra != Extra::None) continue;
        const AVStream* st = in()->streams[k];
        const bool own = int(k) == line.stream;
        // Past the first clip, sound takes the sample nearest to a bound (a picture's start seldom falls
        // on one); a clip's end and the next one's start round alike, so no sample is lost or played
        // twice, and the clip's 0 is its first picture's start.
        const AVRounding round = t.video ? AV_ROUND_UP : AV_ROUND_NEAR_INF;
        t.from = own ? from : rescaled(from, line.base, st->time_base, start <= 0 ? AV_ROUND_UP : round);
        t.to = own ? to : toTheEnd ? clock.end(int(k)) : rescaled(to, line.base, st->time_base, round);
        if (start > 0) continue;
        if (!own) t.from = std::min(t.from, clock.start(int(k)));
        if (av_compare_ts(t.from, st->time_base, tracks[zero].from, in()->streams[zero]->time_base) < 0) zero = int(k);
    }
    const AVRational zeroBase = in()->streams[zero]->time_base;
    for (unsigned k = 0; k < tracks.size(); ++k)
        if (tracks[k].out >= 0 && tracks[k].extra == Extra::None)
            tracks[k].shift = int(k) == zero ? tracks[k].from
                                             : rescaled(tracks[zero].from, zeroBase, in()->streams[k]->time_base,
                                                        tracks[k].video || start <= 0 ? AV_ROUND_UP : AV_ROUND_NEAR_INF);
}

bool Cutter::Cut::openOutput(const QString& outPath)
{
    if (!out.open(outPath, movie.stop)) return false;
    // Video and sound are copied as they are, and the tracks beside them that a clip takes
    // (extraKind()); the others (cover pictures, the chapter and timecode tracks) are left.
    tracks.resize(in()->nb_streams);
    for (unsigned i = 0; i < in()->nb_streams; ++i) {
        AVStream* is = in()->streams[i];
        const Extra extra = copiedStream(is) ? Extra::None : extraKind(is, out.fmt->oformat);
        if (!copiedStream(is) && extra == Extra::None) continue;
        AVStream* os = avformat_new_stream(out.fmt, nullptr);
        if (!os || avcodec_parameters_copy(os->codecpar, is->codecpar) < 0) return false;
        if (!keepAsTheMovieHolds(in(), is, out.fmt->oformat, os)) return false;
        kept.push_back({uint32_t(os->index + 1), uint32_t(is->id)});   // the writer numbers its tracks from 1
        os->time_base = is->time_base;
        ClipTrack& t = tracks[i];
        t.out = os->index;
        t.video = is->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
        t.length.frame = frameLength(in(), is);
        t.priming = primingFrames(is->codecpar);
        t.extra = extra;
    }
    keepMovieMetadata(in(), out.fmt);
    if (!movie.headersRead) {
        movie.headersRead = true;
        if (isMov(in())) movie.headers = movieHeadersOf(movie.path);
    }
    if (movie.line.stream >= 0 && tracks[movie.line.stream].video) picture = movie.line.stream;
    placeStretches();
    if (!placeExtras()) return false;
    const QByteArray tmp = QFile::encodeName(out.temporary);
    if (avio_open2(&out.fmt->pb, tmp.constData(), AVIO_FLAG_WRITE, &out.fmt->interrupt_callback, nullptr) < 0) return false;
    // The edit lists that cut the clip to its stretch are written in the movie's time scale: the
    // picture track's own, so that the picture's edit ends exactly where its last picture does
    // (the default, milliseconds, rounds up and shows a hidden picture that falls in the rounding).
    AVDictionary* options = nullptr;
    if (picture >= 0) {
        int scale = in()->streams[picture]->time_base.den;
        while (scale > 0 && scale < 10000) scale *= 2;
        if (scale > 0) {
            av_dict_set_int(&options, "video_track_timescale", scale, 0);
            av_dict_set_int(&options, "movie_timescale", scale, 0);
        }
    }
    const int header = avformat_write_header(out.fmt, &options);
    av_dict_free(&options);
    timecodeRates = heldRates(out.fmt);
    return header >= 0;
}

// How far before the stretch's start the reading begins so that the sound's priming frames are met,
// in the time base of the stream the start is sought on (a seek puts the sound where the picture
// it lands on is decoded, which may be the start itself).
int64_t Cutter::Cut::primingLead() const
{
    const AVRational base = movie.line.base;
    int64_t lead = 0;
    for (unsigned k = 0; k < tracks.size(); ++k) {
        const AVCodecParameters* c = in()->streams[k]->codecpar;
        if (tracks[k].out < 0 || tracks[k].priming == 0 || c->sample_rate <= 0) continue;
        const int64_t samples = int64_t(tracks[k].priming + 1) * (c->frame_size > 0 ? c->frame_size : 2048);
        lead = std::max(lead, av_rescale_q_rnd(samples, AVRational{1, c->sample_rate}, base, AV_ROUND_UP));
    }
    return lead;
}

// The start. The clip's pictures begin at the last key frame shown at or before the stretch's start:
// every picture of the stretch comes after it in decoding order and needs nothing before it (the
// pictures an open group shows before its key frame fall before the start, where the clip's edit
// list hides them); or later, at a recovery point (x264's intra refresh, whose P pictures FFmpeg marks
// as key frames) whose pictures are whole by the start: decoding begun there gives every picture shown
// from its recovery on (media/NalUnits.h tells which recovery points a decoder can begin at). The
// packets from there on are held until the reading passes the start, when no later key frame can be
// shown earlier. A seek lands on a marked packet by its decoding time, which may be shown after the
// start, or be a recovery point whose pictures are not whole by then, or one no decoder begins at:
// then the reading goes back further, each time twice as far, and at worst reads from the movie's
// beginning, where a clip may begin where the movie itself does, at its first marked packet. Sound
// alone starts anywhere. A stretch that starts within a held picture (a pause) or within the movie's
// first one (an edit list that starts between two pictures) takes that picture as the others before
// its start: a held one starts at the clip's 0 (showHeldPicture()), the movie's first is shown from
// the start on by the clip's edit list, as by the movie's.
// The clip marks as key frames its first picture, where players begin decoding it (the last key frame
// shown at or before its edit's start), and the true key frames after it (an intra picture whose
// recovery point counts 0, an open group's, too); never another recovery point, whatever its count
// (write()): a player begun at one within the hidden pictures before the start would show the
// stretch's first pictures before they are whole (FFmpeg's decoder shows none of them).
bool Cutter::Cut::findStart()
{
    const int64_t before = primingLead();
    if (picture < 0) {
        const int line = movie.line.stream;
        if (start > 0) movie.input->seekBack(line, tracks[line].from - before);
        haveKey = true;
        return true;
    }
    starts = StartReader(in()->streams[picture]->codecpar);
    leadTicks = av_rescale_q(leadUs, AV_TIME_BASE_Q, in()->streams[picture]->time_base);
    target = tracks[picture].from - leadTicks - before;
    fromBeginning = start <= 0;
    for (;;) {
        lead.clear();
        leadNumber.clear();
        points.clear();
        haveKey = false;
        if (!fromBeginning && movie.input->seekBack(picture, target) < 0) fromBeginning = true;
        if (fromBeginning && start > 0) {
            if (!movie.reopen()) return false;
            movie.read = true;
        }
        const Pass pass = readLead();
        if (pass != Pass::Again) return pass == Pass::Found;
    }
}

// One reading from where the seek put it, until it passes the stretch's start with a key frame held
// (or reaches the movie's end: a stretch within its last picture, held). Where decoding proved a
// lead-in short, the clip's decoding must begin `leadTicks` before the start.
Cutter::Cut::Pass Cutter::Cut::readLead()
{
    const int64_t by = tracks[picture].from, beginBy = by - leadTicks;
    atEnd = false;
    int64_t landing = AV_NOPTS_VALUE;   // where the seek landed: where the first picture read is decoded
    int64_t number = 0;                 // the pictures read, in decoding order
    bool markedMet = false;             // a packet marked as a key frame was read
    for (;;) {
        if (movie.stopped()) return Pass::Failed;
        const int rc = movie.input->read(pkt.get());
        if (rc == AVERROR(EAGAIN)) continue;
        if (rc < 0) {
            atEnd = true;
            return Pass::Found;
        }
        if (!trackOf(pkt.get())) {
            av_packet_unref(pkt.get());
            continue;
        }
        if (pkt->stream_index != picture) {
            // Sound (and any further picture stream), in order: take() keeps what the stretch needs.
            hold(-1);
            continue;
        }
        // Where decoding may start at the packet, as the parts check reads it (media/KeyFrames.h).
        const StartReader::Packet found = starts.read(pkt->data, pkt->size, pkt->flags & AV_PKT_FLAG_KEY);
        const int64_t at = shownAt(pkt.get()), decoded = decodedAt(pkt.get()), n = number++;
        const bool firstMarked = (pkt->flags & AV_PKT_FLAG_KEY) && !markedMet;
        markedMet = markedMet || (pkt->flags & AV_PKT_FLAG_KEY);
        if (landing == AV_NOPTS_VALUE) landing = decoded;
        if (!haveKey && !points.following() && found.frames >= 0 && at > beginBy && !fromBeginning) {
            // The seek's key frame is shown after the start: go back before it.
            av_packet_unref(pkt.get());
            return backFrom(landing);
        }
        // From the movie's beginning: where it begins itself, or at the first place a decoder can.
        if ((found.frames >= 0 || firstMarked) && fromBeginning) haveKey = true;
        follow(found, n, at, by, beginBy);
        av_packet_unref(pkt.get());
        const bool passed = decoded >= by;
        // Later pictures are decoded later, so shown later: the start is chosen. The held packets
        // reach the stretch's start before the copy goes on.
        if (passed && haveKey) return Pass::Found;
        // No place to begin by the start from where the seek landed: the recovery points met are not
        // whole by then, or none is a place a decoder begins at.
        if (passed && !fromBeginning) return backFrom(landing);
    }
}

// The picture packet read into `pkt`, numbered `n` and shown at `at`, told to the choice of the
// clip's start, which must be shown by `beginBy` and give whole pictures by `by`: a key frame shown
// by then begins the clip there; a recovery point shown by then is followed to its recovery picture;
// from where the clip can begin on, the packets are held.
void Cutter::Cut::follow(const StartReader::Packet& found, int64_t n, int64_t at, int64_t by, int64_t beginBy)
{
    if (found.frames == 0 && at <= beginBy) {
        // A later key frame shown before the start: the clip can begin there.
        dropHeldPictures(n);
        points.forgetBefore(n);
        haveKey = true;
    }
    const bool followed = found.frames > 0 && at <= beginBy;
    if (!haveKey && !points.following() && !followed) return;
    hold(n);
    // The recovery points whose recovery picture this is: every picture shown from it on is whole.
    // Those where it is shown by the start, the latest of them, can begin the clip; the others cannot.
    points.next(n, followed ? found.frames : -1, found.reference, [&](int64_t point) {
        if (at > by) return;
        dropHeldPictures(point);
        points.forgetBefore(point);
        haveKey = true;
    });
}

// Back before where the reading landed: a seek further back, each time twice as far, else a reading
// from the beginning.
Cutter::Cut::Pass Cutter::Cut::backFrom(int64_t landing)
{
    if (landing == lastLanding || landing == AV_NOPTS_VALUE) {
        fromBeginning = true;
    } else {
        target = std::min(target, landing) - 1 - reach;
        reach = reach > 0 ? std::min(reach, INT64_MAX / 4) * 2 : av_rescale_q(AV_TIME_BASE, AV_TIME_BASE_Q, in()->streams[picture]->time_base);
    }
    lastLanding = landing;
    return Pass::Again;
}

// The packet read into `pkt` held in `lead`, as the picture numbered `number` (-1: of another track).
void Cutter::Cut::hold(int64_t number)
{
    lead.push_back(taken(pkt.get()));
    leadNumber.push_back(number);
}

// Leaves out the held pictures numbered before `before`.
void Cutter::Cut::dropHeldPictures(int64_t before)
{
    size_t to = 0;
    for (size_t k = 0; k < lead.size(); ++k) {
        if (leadNumber[k] >= 0 && leadNumber[k] < before) continue;
        lead[to] = std::move(lead[k]);
        leadNumber[to++] = leadNumber[k];
    }
    lead.erase(lead.begin() + std::ptrdiff_t(to), lead.end());
    leadNumber.resize(to);
}

// A stretch that starts within a picture held across the cut: that picture is shown from the clip's
// 0 on. It starts there in the clip: players that place a track by its edit list as FFmpeg does hide
// a picture that starts before the edit (they show the next one early, or, where it is the clip's
// only one, nothing: a clip within a pause would show no picture), and QuickTime shows it from the
// edit's start all the same. The first clip starts as the movie does, where its edit list may start
// within its first picture: players show that clip's start as they show the movie's.
void Cutter::Cut::showHeldPicture()
{
    if (picture < 0 || start <= 0) return;
    const int64_t from = tracks[unsigned(picture)].from;
    AVPacket* held = nullptr;
    for (const PacketOwner& p : lead) {
        if (p->stream_index != picture || shownAt(p.get()) == AV_NOPTS_VALUE) continue;
        const int64_t at = shownAt(p.get());
        if (at == from) return;   // a picture starts where the stretch does
        if (at < from && (!held || at > shownAt(held))) held = p.get();
    }
    if (held && held->pts != AV_NOPTS_VALUE) held->pts = from;
}

// The end. A picture belongs to the clip when it is shown before the stretch's end. In decoding
// order a picture shown after the end can come before the last one shown before it (a B picture
// needs the picture after it): such a picture is kept, and shown at the clip's end with no length,
// where the edit list hides it. The packets from the first picture shown after the end are held
// until one is decoded after the end; then it is known which of them the clip needs.
bool Cutter::Cut::copyToEnd()
{
    showHeldPicture();
    for (PacketOwner& p : lead)
        if (!take(p)) return false;
    lead.clear();
    leadNumber.clear();
    while (!atEnd && tracksOpen()) {
        if (movie.stopped()) return false;
        const int rc = movie.input->read(pkt.get());
        if (rc == AVERROR(EAGAIN)) continue;
        if (rc < 0) break;   // the end, or a damaged tail: keep what was read
        if (!trackOf(pkt.get()) || (pkt->stream_index == picture && !haveKey)) {
            av_packet_unref(pkt.get());
            continue;
        }
        const unsigned si = unsigned(pkt->stream_index);
        const int64_t reached = av_rescale_q(decodedAt(pkt.get()), in()->streams[si]->time_base, AV_TIME_BASE_Q);
        PacketOwner p = taken(pkt.get());
        if (!take(p) || !endStreamsLeftBehind(si, reached)) return false;
        endExtrasPassed(reached);
    }
    return true;
}

bool Cutter::Cut::tracksOpen() const
{
    for (const ClipTrack& t : tracks)
        if (t.out >= 0 && !t.done) return true;
    return false;
}

bool Cutter::Cut::take(PacketOwner& p)
{
    ClipTrack& t = tracks[unsigned(p->stream_index)];
    if (t.done) return true;
    if (t.extra != Extra::None) return takeExtra(p, t);
    if (p->stream_index != picture) return takeOther(p, t);
    if (shownAt(p.get()) >= t.to) ending.next = std::min(ending.next, shownAt(p.get()));
    if (ending.settling || decodedAt(p.get()) >= t.to) {
        // No picture of the stretch comes later. A picture is decoded before it is shown, so once one is
        // decoded at or after the first picture shown after the stretch, none can be shown before that.
        ending.settling = true;
        if (decodedAt(p.get()) < ending.next && shownAt(p.get()) >= decodedAt(p.get())) return true;
        t.done = true;
        return settleTail(t);
    }
    if (shownAt(p.get()) >= t.to || !ending.tail.empty()) {
        ending.tail.push_back(std::move(p));
        return true;
    }
    ending.shown(shownAt(p.get()), t.length.of(p.get()));
    return write(p.get(), t);
}

// Sound (and any further picture stream): from the packet that holds the stretch's start, after the
// ones before it that the decoder needs (they lie before the clip's 0, where the track's edit list
// hides them), to the one that holds the end.
bool Cutter::Cut::takeOther(PacketOwner& p, ClipTrack& t)
{
    const int64_t at = shownAt(p.get());
    if (at >= t.to) {
        t.done = true;
        return true;
    }
    if (!t.begun) {
        const int64_t d = t.length.of(p.get());
        if (at + d <= t.from && !(d == 0 && at >= t.from)) {
            t.before.push_back(std::move(p));
            if (int(t.before.size()) > t.priming) t.before.erase(t.before.begin());
            return true;
        }
        t.begun = true;
        for (PacketOwner& b : t.before)
            if (!write(b.get(), t)) return false;
        t.before.clear();
    }
    return write(p.get(), t);
}

// A stream that has ended before the clip's end (sound that stops early) ends the clip's track once
// the reading is well past the end: the movie's streams are read in time order, and the last clip
// alone reads to the movie's end.
bool Cutter::Cut::endStreamsLeftBehind(unsigned read, int64_t reached)
{
    for (unsigned k = 0; k < tracks.size(); ++k) {
        ClipTrack& t = tracks[k];
        if (t.out < 0 || t.done || t.to == INT64_MAX || k == read) continue;
        if (reached - av_rescale_q(t.to, in()->streams[k]->time_base, AV_TIME_BASE_Q) <= 5 * int64_t(AV_TIME_BASE)) continue;
        t.done = true;
        if (int(k) == picture && !settleTail(t)) return false;
    }
    return true;
}

// The held tail: the pictures up to the last one shown before the end are written, those among them
// shown after the end at the clip's end with no length. The clip shows its last picture to where the next
// one in showing order starts, or to the stretch's end where the picture is held past it (the movie's
// next picture, or the end of the movie's last), never for the length its packet has in decoding
// order: a picture's packet tells the step to the next one decoded, which with B pictures and a changing
// rate is not the time it is shown. Every picture but the last one written goes in with no length (a
// length shows only in where the track ends), and that last one carries the end.
bool Cutter::Cut::settleTail(ClipTrack& t)
{
    std::vector<PacketOwner>& tail = ending.tail;
    size_t last = tail.size();
    for (size_t k = 0; k < tail.size(); ++k)
        if (shownAt(tail[k].get()) < t.to) {
            last = k;
            ending.shown(shownAt(tail[k].get()), t.length.of(tail[k].get()));
        }
    const int64_t end = ending.until(t.to);
    for (size_t k = 0; last != tail.size() && k <= last; ++k) {
        AVPacket* p = tail[k].get();
        if (shownAt(p) >= t.to) p->pts = std::max(end, decodedAt(p));
        if (!write(p, t)) return false;
    }
    tail.clear();
    AVPacket* held = ending.held.get();
    if (!held) return true;
    if (end != INT64_MIN && shownAt(held) <= end) held->duration = end - shownAt(held);
    return writeNow(held, t);
}

// Packets of the clip's picture are written one behind the reading, with no length: the last one is
// written by settleTail(), with the length that ends the track where the clip's last picture ends.
// The first one is where players begin decoding the clip, marked as a key frame; after it only the
// true key frames keep their mark (see findStart).
bool Cutter::Cut::write(AVPacket* p, ClipTrack& t)
{
    if (p->stream_index != picture) return writeNow(p, t);
    // A picture shown before the stretch and decoded after the clip's first one (an open group's
    // leading pictures, hidden by the edit list) waits until a picture the clip shows comes after it:
    // only that one may need it. Those still waiting at the end are left out: no picture of the clip
    // needs them, and FFmpeg's decoder, which drops them as it cannot make them whole, stops giving
    // pictures at the first it drops once its input has ended, so that a clip that shows one key
    // picture alone would show nothing.
    if (pictureBegun && start > 0 && shownAt(p) != AV_NOPTS_VALUE && shownAt(p) < t.from) {
        leading.push_back(taken(p));
        return true;
    }
    for (PacketOwner& q : leading)
        if (!writeInTurn(q.get(), t)) return false;
    leading.clear();
    return writeInTurn(p, t);
}

bool Cutter::Cut::writeInTurn(AVPacket* p, ClipTrack& t)
{
    const StartReader::Packet found = starts.read(p->data, p->size, p->flags & AV_PKT_FLAG_KEY);
    offsets = offsets || (p->pts != AV_NOPTS_VALUE && p->dts != AV_NOPTS_VALUE && p->pts != p->dts);
    if (!pictureBegun) {
        first = found;
        firstDecoded = decodedAt(p);
        p->flags |= AV_PKT_FLAG_KEY;
        pictureBegun = true;
    } else if ((p->flags & AV_PKT_FLAG_KEY) && !found.key && !(found.frames == 0 && found.intra)) {
        p->flags &= ~AV_PKT_FLAG_KEY;
    }
    PacketOwner now = newPacket();
    av_packet_move_ref(now.get(), p);
    std::swap(now, ending.held);
    if (!now) return true;
    now->duration = 0;
    return writeNow(now.get(), t);
}

bool Cutter::Cut::writeNow(AVPacket* p, ClipTrack& t)
{
    AVStream* is = in()->streams[p->stream_index];
    if (!t.video) {
        // A sound packet without a length (the movie's last, as a rule) lasts its frame; one that runs
        // past the clip's end lasts to the end, so that the track's edit list hides the rest of it (the
        // next clip plays it from there).
        const int64_t at = shownAt(p);
        p->duration = t.length.of(p);
        if (t.to != INT64_MAX && at != AV_NOPTS_VALUE && at < t.to && at + p->duration > t.to) {
            p->duration = t.to - at;
            // PCM samples stand alone: the rest is left out as well, for the readers that do not
            // apply the end of an edit list (FFmpeg's).
            const AVCodecParameters* c = is->codecpar;
            const int bits = av_get_exact_bits_per_sample(c->codec_id);
            const int64_t block = int64_t(bits / 8) * c->ch_layout.nb_channels;
            if (bits > 0 && bits % 8 == 0 && block > 0 && c->sample_rate > 0) {
                const int64_t keep = av_rescale_q(p->duration, is->time_base, AVRational{1, c->sample_rate}) * block;
                if (keep > 0 && keep < p->size) av_shrink_packet(p, int(keep));
            }
        }
    }
    if (p->pts != AV_NOPTS_VALUE) p->pts -= t.shift;
    if (p->dts != AV_NOPTS_VALUE) p->dts -= t.shift;
    av_packet_rescale_ts(p, is->time_base, out.fmt->streams[t.out]->time_base);
    p->stream_index = t.out;
    p->pos = -1;
    // What the clip hides, its edit list hides; the movie's own marks of hidden packets do not carry over.
    p->flags &= ~AV_PKT_FLAG_DISCARD;
    ++written;
    return av_interleaved_write_frame(out.fmt, p) >= 0;
}

// The tracks beside the pictures and sound (subtitles, data) follow the time line's stream: the
// clip's 0 and its end are its, rounded to the nearest tick, so that a cue across a cut ends in one
// clip where it starts in the next. The clip's chapters and its timecode are placed the same way.
bool Cutter::Cut::placeExtras()
{
    const int line = movie.line.stream;
    const ClipTrack& lt = tracks[unsigned(line)];
    const AVRational base = in()->streams[line]->time_base;
    std::vector<int> outOf(tracks.size(), -1);
    for (unsigned k = 0; k < tracks.size(); ++k) {
        ClipTrack& t = tracks[k];
        outOf[k] = t.out;
        if (t.out < 0 || t.extra == Extra::None) continue;
        // The movie's kind of samples (the writer picks none for a data track, and `text` for every
        // mov_text track).
        out.fmt->streams[t.out]->codecpar->codec_tag = in()->streams[k]->codecpar->codec_tag;
        const AVRational own = in()->streams[k]->time_base;
        t.from = t.shift = rescaled(lt.shift, base, own, AV_ROUND_NEAR_INF);
        t.to = toTheEnd ? movie.input->end(int(k)) : rescaled(lt.to, base, own, AV_ROUND_NEAR_INF);
    }
    if (!clipChapters(in(), out.fmt, base, lt.from, lt.shift, lt.to, start <= 0)) return false;
    if (picture >= 0) clipTimecodes(in(), out.fmt, outOf, base, tracks[unsigned(picture)].from - movie.line.origin);
    return true;
}

bool Cutter::Cut::takeExtra(PacketOwner& p, ClipTrack& t)
{
    if (shownAt(p.get()) >= t.to) {
        t.done = true;   // a track's samples come in time order
        return true;
    }
    if (!placeExtra(t.extra, p.get(), t.from, t.to, start <= 0)) return true;
    t.wrote = true;
    return writeExtra(p.get(), t);
}

// A track beside the pictures and sound that ends before the clip does (subtitles after the last
// cue) has no packet that tells its end: it is ended once the reading is two seconds past the clip's
// end. The MOV reader gives the tracks' samples in time order within a second: a sample that starts
// before the clip's end is read before any sample of another track that starts a second after it.
void Cutter::Cut::endExtrasPassed(int64_t reached)
{
    for (unsigned k = 0; k < tracks.size(); ++k) {
        ClipTrack& t = tracks[k];
        if (t.out < 0 || t.extra == Extra::None || t.done || t.to == INT64_MAX) continue;
        if (reached - av_rescale_q(t.to, in()->streams[k]->time_base, AV_TIME_BASE_Q) > 2 * int64_t(AV_TIME_BASE)) t.done = true;
    }
}

// A subtitle track none of whose samples lies within the clip's stretch (the movie's track ended
// before it) gets one sample that shows nothing, over the clip's pictures: the clip keeps the track,
// with its language and marks, as the other clips have it. The MOV writer would leave out a track
// without samples.
bool Cutter::Cut::writeEmptyCues()
{
    if (picture < 0) return true;
    const ClipTrack& pt = tracks[unsigned(picture)];
    const int64_t end = ending.until(pt.to);
    if (end == INT64_MIN || end == INT64_MAX || end <= pt.shift) return true;
    for (unsigned k = 0; k < tracks.size(); ++k) {
        ClipTrack& t = tracks[k];
        if (t.out < 0 || t.extra != Extra::Cues || t.wrote) continue;
        PacketOwner p = newPacket();
        const AVRational own = in()->streams[k]->time_base;
        if (!emptyCue(p.get(), rescaled(end - pt.shift, in()->streams[picture]->time_base, own, AV_ROUND_NEAR_INF))) return false;
        p->pts = p->dts = t.shift;
        p->stream_index = int(k);
        t.wrote = true;
        if (!writeExtra(p.get(), t)) return false;
    }
    return true;
}

bool Cutter::Cut::writeExtra(AVPacket* p, ClipTrack& t)
{
    AVStream* is = in()->streams[p->stream_index];
    p->pts -= t.shift;
    p->dts -= t.shift;
    av_packet_rescale_ts(p, is->time_base, out.fmt->streams[t.out]->time_base);
    p->stream_index = t.out;
    p->pos = -1;
    p->flags &= ~AV_PKT_FLAG_DISCARD;
    return av_interleaved_write_frame(out.fmt, p) >= 0;
}

// A track that got no packet (its stretch lies before the sound begins or after it ends) is left out of
// the clip, which then has no sound, as the movie has none there. An empty track instead would claim
// sound that lasts 0 s: players list a track that plays nothing, some readers refuse a track without
// samples, and the MOV writer writes none anyway. The parts check takes a clip without sound where the
// movie's sound has ended or not begun.
bool Cutter::Cut::finish()
{
    if (picture >= 0 && !tracks[picture].done && !settleTail(tracks[picture])) return false;
    if (movie.stopped() || written == 0 || !writeEmptyCues()) return false;
    giveRatesBack(out.fmt, timecodeRates);
    if (av_write_trailer(out.fmt) < 0) return false;
    out.close();
    return !movie.headers || keepMovieHeaders(out.temporary, *movie.headers, kept);
}

bool Cutter::Cut::startProven() const
{
    if (picture < 0 || start <= 0 || !pictureBegun) return true;
    const AVCodecParameters* c = in()->streams[picture]->codecpar;
    return first.key && (c->video_delay == 0 || offsets);
}

ClipOpening Cutter::Cut::opening() const
{
    const ClipTrack& t = tracks[unsigned(picture)];
    return {out.temporary, picture, t.out, t.from, t.to, t.shift, firstDecoded, movie.line.stream == picture ? movie.line.origin : 0};
}

// A clip cut whose opening is to be proved by decoding, from its first cut to its place.
struct Cutter::Pending {
    enum class State { Proving, Whole, Differs, Unread, Placed };
    double start = 0, length = 0;
    QString outPath;
    int64_t leadUs = 0;   // the lead-in asked of its cut (see Cut::leadUs)
    int attempt = 0;
    uint64_t cut = 0;     // its place among the cuts (Cutter::cuts_)
    std::unique_ptr<Cut> clip;
    // What its proof reads and what it found (`proof` and `state` under Proving::guard).
    ClipOpening opening;
    AVRational base{1, 1};
    std::shared_ptr<const MovieDecoding> decoding;
    Proof proof;
    State state = State::Proving;
    int unreadable = 0;   // the movie could not be read on (Cutter::unreadable())
};

// The threads that prove clips, as many as the process may use cores but one (the cutter's), at least
// one, each proof's decoder on its own thread, taking the clips in the order they were cut. The clip
// last cut waits for the next cut, which may begin its decoding at the same packet (both then proved
// on one decoding), unless the cutter waits for the proofs.
struct Cutter::Proving {
    std::mutex guard;
    std::condition_variable changed;
    std::deque<Pending*> queue;
    std::atomic_bool halt{false};   // the proofs stop: the cutter stops or goes
    bool closing = false;
    uint64_t lastCut = 0;   // the last cut made (Pending::cut)
    bool waited = false;    // the cutter waits for every proof
    // Tells the workers of a cut made, and whether the cutter waits for every proof.
    void cutMade(uint64_t cut) { tell([&] { lastCut = std::max(lastCut, cut); }); }
    void cutterWaits(bool waits) { tell([&] { waited = waits; }); }
    template <class F> void tell(F change)
    {
        {
            const std::lock_guard<std::mutex> lock(guard);
            change();
        }
        changed.notify_all();
    }
    std::vector<std::thread> workers;

    Proving()
    {
        const unsigned n = std::max(2u, usableCores()) - 1;
        for (unsigned k = 0; k < n; ++k) workers.emplace_back([this] { work(); });
    }
    ~Proving()
    {
        {
            const std::lock_guard<std::mutex> lock(guard);
            closing = true;
            halt = true;
        }
        changed.notify_all();
        for (std::thread& w : workers) w.join();
    }
    void add(Pending* p)
    {
        {
            const std::lock_guard<std::mutex> lock(guard);
            p->state = Pending::State::Proving;
            queue.push_back(p);
        }
        changed.notify_all();
    }
    void work()
    {
        std::unique_lock<std::mutex> lock(guard);
        for (;;) {
            changed.wait(lock, [this] { return closing || queue.size() > 1 || (!queue.empty() && (waited || queue.front()->cut < lastCut)); });
            if (closing) return;
            Pending* p = queue.front();
            queue.pop_front();
            // The next clip where its decoding begins at the same packet: both on one decoding.
            Pending* q = nullptr;
            if (!queue.empty() && queue.front()->decoding == p->decoding && queue.front()->opening.movieStream == p->opening.movieStream
                && queue.front()->opening.decodedFrom == p->opening.decodedFrom) {
                q = queue.front();
                queue.pop_front();
                if (q->start < p->start) std::swap(p, q);
            }
            lock.unlock();
            Proof proof, next;
            bool together = false, read = true;
            if (q) read = proveOpeningsTogether(p->opening, q->opening, *p->decoding, p->base, &halt, &proof, &next, &together);
            bool nextRead = read;
            if (!together && read) {
                read = proveOpening(p->opening, *p->decoding, p->base, &halt, &proof);
                if (q) nextRead = proveOpening(q->opening, *q->decoding, q->base, &halt, &next);
            }
            lock.lock();
            settled(p, read, proof);
            if (q) settled(q, nextRead, next);
            changed.notify_all();
        }
    }
    static void settled(Pending* p, bool read, const Proof& proof)
    {
        p->proof = proof;
        p->state = !read ? Pending::State::Unread : proof.whole ? Pending::State::Whole : Pending::State::Differs;
    }
};

Cutter::Cutter(const QString& path, const std::atomic_bool* stop) : movie_(std::make_unique<Movie>())
{
    movie_->path = path;
    movie_->stop = stop;
}

Cutter::~Cutter()
{
    // The proofs stop before their clips (and their unfinished files) go.
    proving_.reset();
    pending_.clear();
}

bool Cutter::cut(double start, double length, const QString& outPath) { return cutAhead(start, length, outPath) && settle(); }

// Cuts the clip once, with the lead-in it asks for; where the stream's marks cannot prove its start,
// its proof is queued. False when it could not be written.
bool Cutter::write(Pending& p)
{
    Movie& movie = *movie_;
    // A clip from the start reads from the start: the movie is opened afresh once the reading moved on.
    if ((!movie.input || (movie.read && p.start <= 0)) && !movie.reopen()) return false;
    movie.read = true;
    p.clip.reset();
    p.unreadable = 0;
    p.cut = ++cuts_;
    // Once this cut is made (and queued where it is to be proved), the clip cut before it need not
    // wait for it.
    struct Made {
        Cutter& cutter;
        uint64_t cut;
        ~Made()
        {
            if (cutter.proving_) cutter.proving_->cutMade(cut);
        }
    } made{*this, p.cut};
    p.clip = std::make_unique<Cut>(movie, p.start, p.length, p.leadUs);
    Cut& clip = *p.clip;
    const bool written = clip.openOutput(p.outPath) && clip.findStart() && clip.copyToEnd() && clip.finish();
    // A movie that cannot be read on is not cut to where the reading stopped, as if it ended there.
    if (const int error = movie.failure()) {
        p.unreadable = error;
        return false;
    }
    if (!written) return false;
    if (clip.startProven()) {
        p.state = Pending::State::Whole;
        return true;
    }
    p.opening = clip.opening();
    p.base = movie.input->fmt()->streams[p.opening.movieStream]->time_base;
    // The movie's decoding, begun for the first clip proved, goes on beside the clips' cuts and
    // proofs, each of which waits for it to reach its own stretch; held to the cutter's end.
    if (!movie.decoding || movie.decodingStream != p.opening.movieStream) {
        movie.decoding = movieDecoding(movie.path, p.opening.movieStream);
        movie.decodingStream = p.opening.movieStream;
    }
    if (!movie.decoding) return false;
    p.decoding = movie.decoding;
    if (!proving_) proving_ = std::make_unique<Proving>();
    proving_->add(&p);
    return true;
}

// Takes the answers of the proofs that ended: a whole clip goes into place, one that differs is cut
// again with a longer lead-in, and refused after three tries. With `wait`, until every clip cut is in
// place. False on the first clip, in cutting order, that fails (failed_ names it).
bool Cutter::harvest(bool wait)
{
    Movie& movie = *movie_;
    size_t failed = pending_.size();   // the first clip refused or unread: the earlier ones are settled first
    if (wait && proving_) proving_->cutterWaits(true);
    for (;;) {
        if (movie.stopped()) {
            if (proving_) proving_->halt = true;
            return false;
        }
        std::vector<Pending*> ended;
        bool open = false;   // a clip before the first failure still being proved
        {
            std::unique_lock<std::mutex> lock;
            if (proving_) lock = std::unique_lock<std::mutex>(proving_->guard);
            for (size_t k = 0; k < failed; ++k) {
                Pending& p = *pending_[k];
                if (p.state == Pending::State::Proving) open = true;
                else if (p.state != Pending::State::Placed) ended.push_back(&p);
            }
        }
        for (Pending* p : ended) {
            const size_t k = size_t(std::find_if(pending_.begin(), pending_.end(), [p](const auto& q) { return q.get() == p; }) - pending_.begin());
            if (k >= failed) continue;
            if (p->state == Pending::State::Whole) {
                movie.learnedLeadUs = std::max(movie.learnedLeadUs, p->leadUs);
                movie.leadInProved = movie.leadInProved || p->decoding;
                if (!p->clip->commit(p->outPath)) {
                    failed = k;
                    refusal_ = {};
                    unreadable_ = 0;
                    continue;
                }
                p->state = Pending::State::Placed;
                p->clip.reset();
            } else if (p->state == Pending::State::Unread || p->attempt == 2) {
                failed = k;
                refusal_ = {};
                // A proof that could not be made: the movie's decoding may have failed before its stretch.
                if (p->state == Pending::State::Unread && !p->unreadable && p->decoding) p->unreadable = p->decoding->failure();
                unreadable_ = p->unreadable;
                if (p->state == Pending::State::Differs) refusal_ = {true, p->proof.wrongFrom, p->proof.wrongTo};
            } else {
                // The decoding must begin further back: at least as long before the start as it took
                // to make the pictures whole here, and each time twice as long. (Asking for the
                // pictures to be whole that much before the start cost the recovery's own span on top:
                // a second recovery point back where one was enough.)
                p->leadUs = std::max(av_rescale_q(p->proof.wrongFor, p->base, AV_TIME_BASE_Q) + AV_TIME_BASE / 2, 2 * p->leadUs + AV_TIME_BASE);
                ++p->attempt;
                if (!write(*p)) {
                    p->state = Pending::State::Unread;
                    failed = k;
                    refusal_ = {};
                    unreadable_ = p->unreadable;
                } else {
                    open = true;
                }
            }
        }
        while (!pending_.empty() && failed > 0 && pending_.front()->state == Pending::State::Placed) {
            pending_.erase(pending_.begin());
            --failed;
            ++inPlace_;
        }
        if (failed < pending_.size() && !open) {
            // Its file goes; the clips after it go on.
            failed_ = pending_[failed]->outPath;
            pending_.erase(pending_.begin() + std::ptrdiff_t(failed));
            return false;
        }
        if (pending_.empty() || (!wait && failed == pending_.size())) return true;
        if (!ended.empty()) continue;
        // A stop is looked at every few hundredths of a second.
        std::unique_lock<std::mutex> lock(proving_->guard);
        proving_->changed.wait_for(lock, std::chrono::milliseconds(20));
    }
}

bool Cutter::cutAhead(double start, double length, const QString& outPath)
{
    refusal_ = {};
    unreadable_ = 0;
    failed_.clear();
    if (start < 0 || !(length > 0) || sameExistingFile(movie_->path, outPath)) {
        failed_ = outPath;
        return false;
    }
    if (proving_) proving_->cutterWaits(false);
    auto p = std::make_unique<Pending>();
    p->start = start;
    p->length = length;
    p->outPath = outPath;
    p->leadUs = movie_->learnedLeadUs;
    pending_.push_back(std::move(p));
    if (!write(*pending_.back())) {
        unreadable_ = pending_.back()->unreadable;
        pending_.pop_back();
        failed_ = outPath;
        return false;
    }
    return harvest(!movie_->leadInProved);
}

QString Cutter::unreadable() const
{
    if (!unreadable_) return {};
    // The libraries carry the system's errors as negative errno values, and say them in its words.
    char said[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(unreadable_, said, sizeof said);
    return QString::fromUtf8(said);
}

bool Cutter::settle()
{
    refusal_ = {};
    unreadable_ = 0;
    failed_.clear();
    return harvest(true);
}

} // namespace media
