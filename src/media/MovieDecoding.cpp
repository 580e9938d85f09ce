#include "media/MovieDecoding.h"

#include "media/Clocked.h"
#include "media/Cores.h"
#include "media/Media.h"
#include "media/MovieClock.h"

#include <QFile>

#include <algorithm>
#include <chrono>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <sys/stat.h>

namespace media::internal {
namespace {

// A file as it is now: its name, its place on the disk, its size and its last change.
std::string identity(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return {};
    return path.toStdString() + '|' + std::to_string(st.st_dev) + '|' + std::to_string(st.st_ino) + '|' + std::to_string(st.st_size)
           + '|' + std::to_string(st.st_mtim.tv_sec) + '.' + std::to_string(st.st_mtim.tv_nsec);
}

// The last few files' decodings: a split's cutter and its check read the same movie. One being
// decoded is held by its readers alone (given up when they all let it go); once it ended whole, the
// list keeps it too.
struct Kept {
    std::string key;
    std::weak_ptr<const MovieDecoding> reading;
    std::shared_ptr<const MovieDecoding> whole;
};
std::mutex keptGuard;
std::deque<Kept> kept;

// Hashes the pictures the decoder gives, in the order given, each to `take` with its time. Large
// pictures are hashed on a thread of its own: on the decoding thread, a 1080p picture's hash holds
// back the next packet, and the decoder's threads wait for it (the decoding took half as long
// again); at most a few wait, so that the decoder's pool of pictures stays small. Small ones are
// hashed where they are decoded: handing each to another thread would cost more than its hash
// (320x180: a quarter longer).
class PixelHasher {
public:
    PixelHasher(int64_t pixels, std::function<void(const ShownPicture&)> take) : take_(std::move(take))
    {
        if (pixels >= kBeside) worker_ = std::thread([this] { run(); });
    }
    ~PixelHasher() { finish(); }
    // Hashes the picture, or hands it on (its reference moves; the frame is left empty).
    void add(int64_t at, AVFrame* frame)
    {
        if (!worker_.joinable()) {
            take_({at, pixelsOf(frame)});
            return;
        }
        FrameRef f(av_frame_alloc(), [](AVFrame* x) { av_frame_free(&x); });
        if (!f) return;
        av_frame_move_ref(f.get(), frame);
        std::unique_lock<std::mutex> lock(guard_);
        room_.wait(lock, [this] { return queue_.size() < kWaiting; });
        queue_.emplace_back(at, std::move(f));
        lock.unlock();
        waiting_.notify_one();
    }
    // Waits until every picture handed on is hashed.
    void finish()
    {
        {
            const std::lock_guard<std::mutex> lock(guard_);
            closing_ = true;
        }
        waiting_.notify_one();
        if (worker_.joinable()) worker_.join();
    }

private:
    using FrameRef = std::unique_ptr<AVFrame, void (*)(AVFrame*)>;
    static constexpr size_t kWaiting = 8;
    static constexpr int64_t kBeside = 500000;   // pixels
    void run()
    {
        std::unique_lock<std::mutex> lock(guard_);
        for (;;) {
            waiting_.wait(lock, [this] { return closing_ || !queue_.empty(); });
            if (queue_.empty()) return;
            std::pair<int64_t, FrameRef> next = std::move(queue_.front());
            queue_.pop_front();
            lock.unlock();
            room_.notify_one();
            take_({next.first, pixelsOf(next.second.get())});
            next.second.reset();
            lock.lock();
        }
    }

    std::function<void(const ShownPicture&)> take_;
    std::mutex guard_;
    std::condition_variable waiting_, room_;
    std::deque<std::pair<int64_t, FrameRef>> queue_;
    bool closing_ = false;
    std::thread worker_;
};

// Opens `reading` on the file's stream `stream` alone, with the times the file gives (the decoding
// finds the others); false where it cannot be opened.
bool openedAlone(Clocked& reading, const QString& path, int stream, const std::atomic_bool* stop)
{
    reading.byDecoding = false;
    if (!reading.open(path, stop) || unsigned(stream) >= reading.fmt()->nb_streams) return false;
    for (unsigned k = 0; k < reading.fmt()->nb_streams; ++k)
        if (int(k) != stream) reading.fmt()->streams[k]->discard = AVDISCARD_ALL;
    return true;
}

// When a decoded picture is shown: its best-effort time, never before the picture given before it
// (`latest`; FFmpeg's guess for the last pictures of a track without a showing order goes back:
// players show them after); INT64_MIN where neither is known.
int64_t givenAt(const AVFrame* frame, int64_t latest)
{
    return frame->best_effort_timestamp == AV_NOPTS_VALUE ? latest : std::max(latest, frame->best_effort_timestamp);
}

// The pieces' length set by a test (seconds; 0: as the movie's length chooses).
std::atomic<double> piecesForTests{0};

// Where `later`, decoded from a place of its own, agrees with `earlier` (the movie's pictures there
// from `earlier[*inEarlier]` on) on `most` pictures running, times and pixels: the place of the first
// of them in each (from there on `later` gives the movie's pictures); false where it never does.
bool agreeing(const std::vector<ShownPicture>& earlier, const std::vector<ShownPicture>& later, size_t most, size_t* inEarlier, size_t* inLater)
{
    size_t k = *inEarlier;
    for (size_t i = 0; i + most <= later.size(); ++i) {
        while (k < earlier.size() && earlier[k].at < later[i].at) ++k;
        if (k + most > earlier.size()) return false;
        if (earlier[k].at != later[i].at) continue;
        size_t m = 0;
        while (m < most && earlier[k + m].at == later[i + m].at && earlier[k + m].pixels == later[i + m].pixels) ++m;
        if (m == most) {
            *inEarlier = k;
            *inLater = i;
            return true;
        }
    }
    return false;
}

void keepWhole(const std::shared_ptr<const MovieDecoding>& d)
{
    const std::lock_guard<std::mutex> lock(keptGuard);
    for (Kept& k : kept)
        if (!k.whole && k.reading.lock() == d) k.whole = d;
}

} // namespace

// A piece of the track decoded from a key frame of the file's index (the first from the file's start),
// on past the next piece's start: a decoder begun there shows the movie's pictures once it has passed
// what the key frame leaves out (x264's intra refresh: a recovery point's wave), which the next
// piece's pictures then agree with.
struct MovieDecoding::Piece {
    std::vector<ShownPicture> pictures;
    int leanedOn = 0;
    int failure = 0;   // its reading or decoding failed there (an AVERROR)
    bool done = false;
};

// A long H.264 or HEVC track of a MOV or MP4 file whose packets carry their own showing order, with
// key frames in its index (x264's intra refresh marks its recovery points so), is decoded in pieces on
// as many threads as the process may use cores, each piece by a decoder of its own: one decoding from
// the start on FFmpeg's threads keeps them waiting on one another, and is the slowest part of a split
// into short clips. Each piece, once it agrees with the one before on as many pictures running as a
// clip's proof compares, gives the movie's pictures from there on, as the decoding from the start
// gives them; where it does not (a wave longer than the overlap), the piece before is decoded on over
// it. Where pieces seem never to agree (the overlap grew past a piece: key frames marked where no
// decoder can begin), the rest is left to the decoding from the start. False where the track is not
// decoded so, or not to its end (the caller decodes it from the start, past the pictures known).
bool MovieDecoding::decodeInPieces(const QString& path, int stream, AVFormatContext* fmt, bool* whole, int* failure)
{
    AVStream* st = fmt->streams[stream];
    const AVCodecID codec = st->codecpar->codec_id;
    const unsigned workers = usableCores();
    const int entries = avformat_index_get_entries_count(st);
    if ((codec != AV_CODEC_ID_H264 && codec != AV_CODEC_ID_HEVC) || !isMov(fmt) || workers < 2 || entries < 2) return false;
    const int64_t first = avformat_index_get_entry(st, 0)->timestamp, last = avformat_index_get_entry(st, entries - 1)->timestamp;
    const double tick = av_q2d(st->time_base);
    const double seconds = double(last - first) * tick;
    const double length = piecesForTests > 0 ? std::max(2.0, piecesForTests.load()) : std::clamp(seconds / (4.0 * workers), 30.0, 120.0);
    if (!(seconds >= 2 * length)) return false;
    // Pictures reordered by the decoder without a showing order of their own are read by the times the
    // decoding from the start gives each packet (shownAt()), which the pieces do not tell.
    if (st->codecpar->video_delay > 0 && !withoutOwnOrder(path, {stream}, &givenUp_).empty()) return false;
    // Where each piece starts: the last key frame at or before each step (INT64_MIN: the file's start).
    std::vector<int64_t> starts{INT64_MIN};
    const int64_t step = std::max<int64_t>(1, int64_t(length / tick));
    for (int64_t at = first + step; at < last; at += step) {
        const int e = av_index_search_timestamp(st, at, AVSEEK_FLAG_BACKWARD);
        const int64_t t = e < 0 ? INT64_MIN : avformat_index_get_entry(st, e)->timestamp;
        if (t > (starts.size() == 1 ? first : starts.back())) starts.push_back(t);
    }
    if (starts.size() < 2) return false;

    std::vector<Piece> pieces(starts.size());
    std::mutex guard;
    std::condition_variable changed;
    size_t taken = 0;
    // How far each piece is decoded past the next one's start (4 s, or half a piece): doubled each
    // time a piece did not agree with the one before within it.
    std::atomic<int64_t> overlap{int64_t(std::min(4.0, length / 2) / tick)};
    // Decodes the track with `reading` from `from` until a picture is shown at or past `until`.
    const auto decode = [&](Clocked& reading, int64_t from, int64_t until, Piece* into) {
        AVFormatContext* in = reading.fmt();
        if (from != INT64_MIN && av_seek_frame(in, stream, from, AVSEEK_FLAG_BACKWARD) < 0) return void(into->failure = AVERROR(EIO));
        const DecoderOwner ctx = openedDecoder(in->streams[stream], 1);
        std::unique_ptr<AVFrame, void (*)(AVFrame*)> frame(av_frame_alloc(), [](AVFrame* f) { av_frame_free(&f); });
        if (!ctx || !frame) return void(into->failure = AVERROR(ENOMEM));
        int64_t latest = INT64_MIN;
        bool past = false;
        const auto takeFrames = [&] {
            for (;;) {
                const int rc = avcodec_receive_frame(ctx.get(), frame.get());
                if (rc < 0) {
                    if (rc == AVERROR(ENOMEM)) into->failure = rc;
                    return;
                }
                const int64_t at = givenAt(frame.get(), latest);
                if (at != INT64_MIN && !past) {
                    latest = at;
                    into->pictures.push_back({at, pixelsOf(frame.get())});
                    past = at >= until;
                }
                av_frame_unref(frame.get());
            }
        };
        PacketOwner pkt = newPacket();
        while (!past && !into->failure && !givenUp_) {
            const int rc = reading.read(pkt.get());
            if (rc == AVERROR(EAGAIN)) continue;
            if (rc < 0) {
                into->failure = reading.failure();
                if (!into->failure) {
                    avcodec_send_packet(ctx.get(), nullptr);
                    takeFrames();
                }
                break;
            }
            if (pkt->stream_index == stream) {
                // Every picture, those an edit list hides too, as the decoding from the start.
                pkt->flags &= ~AV_PKT_FLAG_DISCARD;
                const int sent = avcodec_send_packet(ctx.get(), pkt.get());
                if (sent == AVERROR(ENOMEM)) into->failure = sent;
                takeFrames();
            }
            av_packet_unref(pkt.get());
        }
        into->leanedOn = std::max(1, ctx->refs) + std::max(0, ctx->has_b_frames);
    };
    std::vector<std::thread> threads;
    for (size_t w = 0; w < std::min<size_t>(workers, starts.size()); ++w)
        threads.emplace_back([&] {
            Clocked reading;
            const bool usable = openedAlone(reading, path, stream, &givenUp_);
            bool fresh = true;   // the first piece reads from the file's start
            for (;;) {
                size_t j = 0;
                {
                    const std::lock_guard<std::mutex> lock(guard);
                    if (taken == starts.size() || givenUp_) return;
                    j = taken++;
                }
                Piece p;
                if (!usable || (j == 0 && !fresh)) p.failure = AVERROR(EIO);
                else decode(reading, starts[j], j + 1 < starts.size() ? starts[j + 1] + overlap : INT64_MAX, &p);
                fresh = false;
                p.done = true;
                {
                    const std::lock_guard<std::mutex> lock(guard);
                    pieces[j] = std::move(p);
                }
                changed.notify_all();
            }
        });
    // The pieces joined in order, each from where it agrees with the movie's pictures before it.
    std::vector<ShownPicture> before;   // the pictures of the piece before
    size_t trueFrom = 0;                // those that are the movie's, from here on
    size_t from = 0;                    // where the piece before starts (in `starts`)
    bool abandoned = false;             // the pieces do not agree: the rest is decoded from the start
    *failure = 0;
    for (size_t j = 0; j < starts.size(); ++j) {
        Piece p;
        {
            std::unique_lock<std::mutex> lock(guard);
            changed.wait(lock, [&] { return pieces[j].done || givenUp_; });
            if (givenUp_) break;
            p = std::move(pieces[j]);
        }
        // The pictures of `p` after the last one the movie's pictures hold so far.
        size_t next = 0, inP = 0;
        if (j > 0) {
            size_t inBefore = trueFrom;
            bool agree = agreeing(before, p.pictures, picturesCompared(std::max(p.leanedOn, leanedOn())), &inBefore, &inP);
            if (!agree && !p.failure) {
                overlap = 2 * overlap;
                if (overlap > step) {
                    abandoned = true;
                    break;
                }
                // The piece before is decoded again from its own start, on over this one's.
                Piece again;
                Clocked reading;
                if (!openedAlone(reading, path, stream, &givenUp_)) again.failure = AVERROR(EIO);
                else decode(reading, starts[from], j + 1 < starts.size() ? starts[j + 1] + overlap : INT64_MAX, &again);
                // The same decoding as the piece before, further: they agree where those pictures
                // are the movie's.
                inBefore = trueFrom;
                agree = agreeing(before, again.pictures, picturesCompared(std::max(again.leanedOn, leanedOn())), &inBefore, &inP);
                p = std::move(again);
            } else {
                from = j;
            }
            if (!agree) {
                *failure = p.failure ? p.failure : AVERROR_INVALIDDATA;
                break;
            }
            next = inP + (before.size() - inBefore);
        }
        {
            const std::lock_guard<std::mutex> lock(guard_);
            pictures_.insert(pictures_.end(), p.pictures.begin() + std::ptrdiff_t(std::min(next, p.pictures.size())), p.pictures.end());
            leanedOn_ = std::max(leanedOn_, p.leanedOn);
        }
        grown_.notify_all();
        if (p.failure) {
            *failure = p.failure;
            break;
        }
        before = std::move(p.pictures);
        trueFrom = inP;
    }
    {
        const std::lock_guard<std::mutex> lock(guard);
        taken = starts.size();
    }
    for (std::thread& t : threads) t.join();
    *whole = !givenUp_ && !*failure;
    return !abandoned || givenUp_;
}

MovieDecoding::MovieDecoding(const QString& path, int stream) : worker_([this, path, stream] { run(path, stream); }) {}

MovieDecoding::~MovieDecoding()
{
    givenUp_ = true;
    if (worker_.joinable()) worker_.join();
}

void MovieDecoding::run(const QString& path, int stream)
{
    bool whole = false;
    int failure = 0;
    const auto endedNow = [&] {
        {
            const std::lock_guard<std::mutex> lock(guard_);
            done_ = true;
            whole_ = whole && !givenUp_;
            failure_ = givenUp_ ? 0 : failure;
        }
        grown_.notify_all();
    };
    Clocked reading;
    if (!openedAlone(reading, path, stream, &givenUp_)) return endedNow();
    AVFormatContext* fmt = reading.fmt();
    const DecoderOwner ctx = openedDecoder(fmt->streams[stream]);
    if (!ctx) return endedNow();
    {
        const std::lock_guard<std::mutex> lock(guard_);
        begun_ = true;
    }
    grown_.notify_all();
    if (decodeInPieces(path, stream, fmt, &whole, &failure)) return endedNow();
    // Where pieces gave the first pictures, the decoding from the start takes up after them.
    int64_t known = INT64_MIN;
    {
        const std::lock_guard<std::mutex> lock(guard_);
        if (!pictures_.empty()) known = pictures_.back().at;
    }
    std::unordered_map<int64_t, int64_t> decodedAtPos;   // the packets sent whose picture has not come
    std::unique_ptr<AVFrame, void (*)(AVFrame*)> frame(av_frame_alloc(), [](AVFrame* f) { av_frame_free(&f); });
    // The pictures reach the readers once hashed, in the order given.
    const AVCodecParameters* par = fmt->streams[stream]->codecpar;
    PixelHasher hasher(int64_t(std::max(0, par->width)) * std::max(0, par->height), [this, known](const ShownPicture& p) {
        if (p.at <= known) return;
        bool awaited = false;
        {
            const std::lock_guard<std::mutex> lock(guard_);
            pictures_.push_back(p);
            awaited = !awaited_.empty() && p.at >= *awaited_.begin();
        }
        if (awaited) grown_.notify_all();
    });
    const auto ended = [&] {
        hasher.finish();
        endedNow();
    };
    // What the readers have not been told yet: how long after it is decoded each packet's picture is shown.
    std::vector<std::pair<int64_t, int64_t>> resolved;
    int64_t latest = INT64_MIN;
    // A decoder that ran out of memory cannot go on; its other errors are damaged pictures, which
    // players pass over, and so does the decoding.
    const auto decoderFailed = [](int rc) { return rc == AVERROR(ENOMEM); };
    const auto takeFrames = [&](int64_t pos) {
        for (;;) {
            const int rc = avcodec_receive_frame(ctx.get(), frame.get());
            if (rc < 0) {
                if (decoderFailed(rc)) failure = rc;
                break;
            }
            const int64_t at = givenAt(frame.get(), latest);
            if (at != INT64_MIN) {
                latest = at;
                if (const auto sent = decodedAtPos.find(frame->pkt_pos); sent != decodedAtPos.end()) {
                    resolved.emplace_back(frame->pkt_pos, at - sent->second);
                    decodedAtPos.erase(sent);
                }
                hasher.add(at, frame.get());
            }
            av_frame_unref(frame.get());
        }
        bool awaited = false;
        {
            const std::lock_guard<std::mutex> lock(guard_);
            if (pos >= 0) sentBefore_.emplace(pos, sent_);
            ++sent_;
            shownAfter_.insert(resolved.begin(), resolved.end());
            leanedOn_ = std::max(leanedOn_, std::max(1, ctx->refs) + std::max(0, ctx->has_b_frames));
            awaited = packetsAwaited_ > 0;
        }
        resolved.clear();
        if (awaited) grown_.notify_all();
    };
    PacketOwner pkt = newPacket();
    for (;;) {
        if (givenUp_) return ended();
        const int rc = reading.read(pkt.get());
        if (rc == AVERROR(EAGAIN)) continue;
        if (rc < 0) {
            // The file's end, or a part of it that cannot be read: the pictures decoded so far stand,
            // those after are not known (the proofs that need them fail, saying why).
            failure = reading.failure();
            break;
        }
        if (pkt->stream_index == stream) {
            // Every picture, those an edit list hides too: each packet's time is wanted.
            pkt->flags &= ~AV_PKT_FLAG_DISCARD;
            if (pkt->pos >= 0 && pkt->dts != AV_NOPTS_VALUE) decodedAtPos[pkt->pos] = pkt->dts;
            // A packet the decoder refuses (damaged) is passed over, as players pass it.
            const int sent = avcodec_send_packet(ctx.get(), pkt.get());
            if (decoderFailed(sent)) failure = sent;
            takeFrames(pkt->pos);
        }
        av_packet_unref(pkt.get());
        if (failure) break;
    }
    if (failure) return ended();
    avcodec_send_packet(ctx.get(), nullptr);
    takeFrames(-1);
    whole = !failure;
    ended();
}

bool MovieDecoding::reach(int64_t until, const std::atomic_bool* stop) const
{
    std::unique_lock<std::mutex> lock(guard_);
    while (!done_) {
        // The pictures' times never go back: once one is shown at or after `until`, those before are known.
        if (until != INT64_MAX && !pictures_.empty() && pictures_.back().at >= until) return true;
        if (stop && stop->load()) return false;
        const auto awaiting = awaited_.insert(until);
        grown_.wait_for(lock, std::chrono::milliseconds(20));
        awaited_.erase(awaiting);
    }
    const bool whole = whole_;
    // Where the decoding failed, what it decoded before stands.
    const bool reached = until != INT64_MAX && !pictures_.empty() && pictures_.back().at >= until;
    lock.unlock();
    if (whole) keepWhole(shared_from_this());
    return (whole || reached) && !(stop && stop->load());
}

bool MovieDecoding::begun(const std::atomic_bool* stop) const
{
    std::unique_lock<std::mutex> lock(guard_);
    while (!begun_ && !done_) {
        if (stop && stop->load()) return false;
        grown_.wait_for(lock, std::chrono::milliseconds(20));
    }
    return begun_ && !(stop && stop->load());
}

bool MovieDecoding::shownAt(int64_t pos, int64_t decoded, const std::atomic_bool* stop, int64_t* at) const
{
    // A decoder gives a packet's picture, if any, before it is sent this many packets more: its
    // threads' and its reordering's delay, each 16 at most.
    constexpr int64_t kDelay = 256;
    std::unique_lock<std::mutex> lock(guard_);
    for (;;) {
        if (const auto found = shownAfter_.find(pos); found != shownAfter_.end()) {
            *at = decoded + found->second;
            return true;
        }
        const auto sent = sentBefore_.find(pos);
        if (done_ && failure_ && sent == sentBefore_.end()) return false;
        if (done_ || (sent != sentBefore_.end() && sent_ > sent->second + kDelay)) {
            *at = decoded;
            return true;
        }
        if (stop && stop->load()) return false;
        ++packetsAwaited_;
        grown_.wait_for(lock, std::chrono::milliseconds(20));
        --packetsAwaited_;
    }
}

bool MovieDecoding::ended(bool* whole) const
{
    const std::lock_guard<std::mutex> lock(guard_);
    *whole = whole_;
    return done_;
}

int MovieDecoding::failure() const
{
    const std::lock_guard<std::mutex> lock(guard_);
    return failure_;
}

int MovieDecoding::leanedOn() const
{
    const std::lock_guard<std::mutex> lock(guard_);
    return leanedOn_;
}

std::vector<ShownPicture> MovieDecoding::over(int64_t from, int64_t until) const
{
    const std::lock_guard<std::mutex> lock(guard_);
    std::vector<ShownPicture> shown;
    // The pictures' times never go back: the first shown at or after `from`, and the one before it.
    const auto first = std::lower_bound(pictures_.begin(), pictures_.end(), from, [](const ShownPicture& p, int64_t t) { return p.at < t; });
    if (first != pictures_.begin() && from < until && (first == pictures_.end() || first->at > from))
        shown.push_back({from, std::prev(first)->pixels});
    for (auto p = first; p != pictures_.end() && p->at < until; ++p) shown.push_back(*p);
    return shown;
}

std::shared_ptr<const MovieDecoding> movieDecoding(const QString& path, int stream)
{
    const std::string key = identity(path) + '#' + std::to_string(stream);
    const std::lock_guard<std::mutex> lock(keptGuard);
    for (auto k = kept.begin(); k != kept.end(); ++k) {
        if (k->key != key) continue;
        if (k->whole) return k->whole;
        if (std::shared_ptr<const MovieDecoding> d = k->reading.lock()) {
            bool whole = false;
            if (d->ended(&whole) && whole) k->whole = d;
            return d;
        }
        kept.erase(k);   // given up by its readers
        break;
    }
    std::shared_ptr<const MovieDecoding> d = std::make_shared<MovieDecoding>(path, stream);
    kept.push_back({key, d, nullptr});
    if (kept.size() > 4) kept.pop_front();
    return d;
}

} // namespace media::internal

void media::setDecodingPiecesForTests(double seconds) { internal::piecesForTests = seconds; }
