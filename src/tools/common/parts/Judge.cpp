#include "tools/common/OutputCheck.h"
#include "tools/common/parts/Layout.h"
#include "tools/common/parts/Others.h"

#include <climits>

namespace tools::parts {


Fault Layout::lacking() const
{
    // More than `slack` of it within the part's stretch, beside the rounding of the stretch's ends and
    // of the movie's times there.
    const auto lacks = [&](bool held, const ExactTime& shown, const ExactTime& slack, const ExactTime& half, int index) {
        const Placed& placed = placed_[size_t(index)];
        return !held && (showsNothing(parts_.at(index)) || shown > slack + placed.fromRounding + placed.toRounding + half + half);
    };
    const auto holdsNo = [&](int index, const TrackName& name, double from, double to) { return over(Kind::HoldsNo, from, to, index, name); };
    for (const PictureLine& line : pictures_) {
        if (line.count() == 0) continue;
        for (int index = 0; index < parts_.size(); ++index) {
            const Pictures* part = picturesOf(index, line.name.track);
            const Placed& placed = placed_[size_t(index)];
            // How long the movie shows pictures there.
            const int owed = line.owedFrom();
            const ExactTime from = std::max(placed.fromTime, line.time(owed)), to = std::min(placed.toTime, exactOf(line.track.end));
            if (lacks(part && !part->starts.empty(), std::max(to - from, ExactTime()), exactOf(line.track.frame), line.half, index))
                return holdsNo(index, line.name, std::max(placed.from(), line.start(owed)), std::min(placed.to(), line.track.end));
        }
    }
    for (const SoundLine& line : sounds_) {
        if (line.empty()) continue;
        for (int index = 0; index < parts_.size(); ++index) {
            const Sound* part = soundOf(index, line.name.track);
            const Placed& placed = placed_[size_t(index)];
            if (lacks(part && !part->stretches.empty(), exactOf(line.playing(placed.from(), placed.to())), line.atEnds, line.half, index)) {
                const auto [from, to] = heldStretch(index);
                return holdsNo(index, line.name, line.from(from), std::min(to, line.until(to)));
            }
        }
    }
    return {};
}

std::pair<double, double> Layout::heldStretch(int index) const
{
    const Placed& placed = placed_[size_t(index)];
    double from = placed.from(), to = placed.to();
    if (index > 0) from = std::min(from, placed_[size_t(index - 1)].to());
    else from = std::min(from, origin_);
    if (index + 1 < int(placed_.size())) {
        to = std::max(to, placed_[size_t(index + 1)].from());
    } else {
        // The last part: on to the movie's end where its pictures reach the movie's last ones.
        double pictures = -HUGE_VAL, frame = 0, end = -HUGE_VAL;
        for (const PictureLine& line : pictures_)
            if (line.count() > 0) {
                pictures = std::max(pictures, line.track.end);
                frame = std::max(frame, line.track.frame);
            }
        for (const SoundLine& line : sounds_)
            if (!line.empty()) end = std::max(end, line.stretches.back().to);
        if (placed.to() + frame >= pictures) to = std::max(to, end);
    }
    return {from, to};
}

Fault Layout::lookFault() const
{
    const auto differs = [&](int index, const media::Look& part, const media::Look& movie, const TrackName& name) {
        Fault f;
        if (name.pictures && (part.turn != movie.turn || part.mirrored != movie.mirrored)) f.kind = Kind::Turned;
        else if (name.pictures && std::fabs(part.pixelAspect / movie.pixelAspect - 1) > kShapeSlack) f.kind = Kind::PixelShape;
        else if (part.marked != movie.marked) f.kind = Kind::Marked;
        else return f;
        f.at = 0;
        f.part = index;
        f.track = name;
        f.look = part;
        f.movieLook = movie;
        return f;
    };
    for (int index = 0; index < parts_.size(); ++index) {
        for (const PictureLine& line : pictures_)
            if (const Pictures* part = picturesOf(index, line.name.track); part && !part->starts.empty())
                if (const Fault f = differs(index, part->look, line.track.look, line.name); f.found()) return f;
        for (const SoundLine& line : sounds_)
            if (const Sound* part = soundOf(index, line.name.track); part && !part->stretches.empty())
                if (const Fault f = differs(index, part->look, line.track.look, line.name); f.found()) return f;
    }
    return {};
}

std::pair<double, double> Layout::picturesOff(int index) const
{
    const PictureLine& line = pictures_.front();
    const auto first = [&](int j) { return parts_.at(j).pictureTracks.empty() ? nullptr : &parts_.at(j).pictureTracks.front(); };
    const Pictures& own = *first(index);
    double before = line.count() > 0 ? line.start(line.owedFrom()) : 0, after = line.count() > 0 ? line.track.end : 0;
    for (int j = index - 1; j >= 0; --j)
        if (const Pictures* p = first(j); p && !p->starts.empty()) {
            before = placed_[size_t(j)].offset() + p->end;
            break;
        }
    for (int j = index + 1; j < parts_.size(); ++j)
        if (const Pictures* p = first(j); p && !p->starts.empty()) {
            after = placed_[size_t(j)].offset() + p->starts.front();
            break;
        }
    const double offset = placed_[size_t(index)].offset();
    return {offset + own.starts.front() - before, offset + own.end - after};
}

Fault Layout::shift() const
{
    for (int index = 0; index < parts_.size(); ++index) {
        const Placed& placed = placed_[size_t(index)];
        const std::vector<Pictures>& pictures = parts_.at(index).pictureTracks;
        if (pictures.empty() || pictures.front().starts.empty()) continue;
        for (const SoundLine& line : sounds_) {
            const int t = line.name.track;
            // Its sound packets sat where the movie plays them against its pictures: they agree.
            if (inSyncByPackets(t, index)) continue;
            const double startError = placed.soundError[size_t(t)];
            if (std::isnan(startError) || std::fabs(startError) <= line.sync) continue;
            // Where its sound should stop: where the next part's goes on, or where the movie's stops.
            double nextStart = HUGE_VAL;
            for (int j = index + 1; j < parts_.size() && nextStart == HUGE_VAL; ++j)
                if (const Sound* s = soundOf(j, t); s && !s->stretches.empty()) nextStart = placed_[size_t(j)].offset() + s->stretches.front().from;
            const double endError = placed.offset() + soundOf(index, t)->stretches.back().to - line.until(nextStart);
            if (std::fabs(endError) <= line.sync || std::fabs(endError - startError) > line.sync) continue;
            // Its pictures off as far at both ends: the part lost or repeats a stretch of both, and its
            // sound and pictures agree (the walks along the tracks tell the stretch).
            const auto [picturesFrom, picturesTo] = picturesOff(index);
            if (std::fabs(startError - picturesFrom) <= line.sync && std::fabs(endError - picturesTo) <= line.sync) continue;
            const Sound& part = *soundOf(index, t);
            Fault f = over(Kind::MovedAgainstPictures, placed.offset() + part.stretches.front().from - startError,
                           placed.offset() + part.stretches.back().to - startError, index, line.name);
            f.by = startError;
            f.at = placed.from();
            return f;
        }
    }
    return {};
}

Fault Layout::pictureFault() const
{
    Fault first;
    for (const PictureLine& line : pictures_) first = earlier(first, pictureFault(line));
    return first;
}

Fault Layout::soundFault() const
{
    Fault first;
    for (const SoundLine& line : sounds_) first = earlier(first, soundFault(line));
    return first;
}

Fault Layout::missed(double from, double to, const TrackName& track, int fallback) const
{
    int before = -1, after = -1;
    for (int index = 0; index < int(placed_.size()); ++index) {
        const Placed& placed = placed_[size_t(index)];
        // A part that plays over half the stretch, or more of it than a cut may lose or repeat, misses it.
        const double over = std::min(placed.to(), to) - std::max(placed.from(), from);
        if (over > std::min(kMostSoundAtCut, (to - from) / 2)) return Layout::over(Kind::Misses, from, to, partAt(from, track, fallback), track);
        if (placed.to() <= from + kMostSoundAtCut) before = index;
        else if (after < 0) after = index;
    }
    if (after < 0) return over(Kind::Misses, from, to, partAt(from, track, fallback), track);
    Fault f = over(Kind::NothingPlays, from, to, before, track);
    f.after = after;
    return f;
}

// The parts' pictures of one of the movie's picture tracks, part by part, along the movie's.
Fault Layout::pictureFault(const PictureLine& line) const
{
    Walked walked;
    walked.next = line.owedFrom();
    Stop stopped;   // where the part before stopped showing, where its edit list says
    int before = -1;   // where the part before stopped holding the movie's packets in decoding order
    for (int index = 0; index < parts_.size(); ++index) {
        const Pictures* part = picturesOf(index, line.name.track);
        if (!part || part->starts.empty()) continue;
        if (Fault f = heldFault(line, *part, index, stopped); f.found()) return f;
        const Placed& placed = placed_[size_t(index)];
        stopped = {};
        if (part->edited)
            stopped = {true, placed.middle() + exactOf(part->end), placed.roundingOf(halfOf(*part))};
        Run run;
        const RunFault decoded = runFault(line, *part, index, run);
        // A part that starts where no decoder can: told before what its pictures show.
        if (decoded.atStart) return decoded.fault;
        walked = walk(line, *part, index, walked, run, before);
        // Else the first on the movie's time line; where both start at one picture, what the
        // pictures show.
        if (const Fault f = earlier(walked.fault, decoded.fault); f.found()) return f;
        before = run.to;
    }
    if (walked.next == line.count()) return {};
    Fault f = missed(line.start(walked.next), line.track.end, line.name, int(parts_.size()) - 1);
    f.total = true;
    return f;
}

// A picture the movie holds across the cut before the part, which the part shows from later than its
// own start, or than where the part before stopped showing it (by more than a frame), no picture of
// the movie's starting between: exactly, each time to its rounding.
Fault Layout::heldFault(const PictureLine& line, const Pictures& part, int index, const Stop& stopped) const
{
    if (line.count() == 0) return {};
    const Placed& placed = placed_[size_t(index)];
    // Where the part's first picture may lie, and where the part (or the one before) stops showing
    // the movie's picture before it, as early as its rounding allows and as late.
    const Span starts = at(line, part, 0, placed.offsets);
    const bool before = stopped.told && stopped.time < placed.fromTime;
    const ExactTime time = before ? stopped.time : placed.fromTime, rounding = before ? stopped.rounding : placed.fromRounding;
    const Span from{time - rounding, time + rounding};
    const int next = line.after(from.hi);   // the movie's first picture after it
    if (starts.lo - from.hi > exactOf(line.track.frame) && (next == line.count() || line.time(next) >= starts.lo) && from.hi >= line.time(line.owedFrom())
        && from.lo < exactOf(line.track.end))
        return over(Kind::Misses, (before ? stopped.time : placed.fromTime).toSeconds(), placed.offset() + part.starts.front(), index, line.name);
    return {};
}

// The part's pictures, each judged at its own time: the movie's picture at that time (exactly, to
// the containers' rounding, at the part's offset, which each picture found narrows) must be the
// picture `next` (the first no part has shown yet, which the walk moves on) with the part's bytes.
// The movie's pictures it passes are missed (but, just after a cut, the leading pictures of the key
// frame the part's run starts at that the part before does not hold: PictureLine::lostAtCut), one
// it shows again is repeated, one at no picture's time is none of the movie's, and one with other
// bytes than the movie's there is told by where its bytes come from (strayPicture).
Layout::Walked Layout::walk(const PictureLine& line, const Pictures& part, int index, Walked from, const Run& run, int before) const
{
    Walked walked = from;
    const std::vector<double>& starts = part.starts;
    Span offsets = placed_[size_t(index)].offsets;
    const ExactTime h = line.half + halfOf(part);
    bool cut = walked.shownAny;   // the part's first picture comes just after a cut
    for (size_t picture = walked.shownAny && goesOn(line, part, placed_[size_t(index)], walked.next) ? 1 : 0; picture < starts.size(); ++picture) {
        poll();
        const Span span = at(line, part, picture, offsets);
        const double time = (span.lo.toSeconds() + span.hi.toSeconds()) / 2;
        const int j = pictureAt(line, part, picture, offsets);
        if (j < 0) {
            walked.fault = atTime(Kind::ShowsNone, time, index, line.name);
            walked.fault.total = line.count() == 0 || line.time(line.count() - 1) < span.lo;
            return walked;
        }
        if (j < line.owedFrom()) {
            // Before the movie's first key frame: owed by no part, but shown as the movie shows it.
            if (line.track.bytes[size_t(j)] != part.bytes[picture]) {
                walked.fault = strayPicture(line, part, picture, j, index);
                return walked;
            }
            continue;
        }
        if (j < walked.next) {
            // Shown before: up to where the part goes on with pictures not shown yet.
            int last = j;
            for (size_t k = picture + 1; k < starts.size() && last + 1 < walked.next && pictureAt(line, part, k, offsets) == last + 1; ++k) ++last;
            walked.fault = over(Kind::Repeats, line.start(j), last + 1 < line.count() ? line.start(last + 1) : line.track.end, index, line.name);
            return walked;
        }
        if (j > walked.next && !(cut && loss_ == CutLoss::LeadingPictures && line.lostAtCut(walked.next, j, run.from, before))) {
            walked.fault = missed(line.start(walked.next), line.start(j), line.name, index);
            return walked;
        }
        cut = false;
        walked.shownAny = true;
        walked.next = j + 1;
        if (line.track.bytes[size_t(j)] != part.bytes[picture]) {
            walked.fault = strayPicture(line, part, picture, j, index);
            return walked;
        }
        const ExactTime d = line.time(j) - timeOf(part, picture);
        offsets = {std::max(offsets.lo, d - h), std::min(offsets.hi, d + h)};
    }
    return walked;
}

Layout::RunFault Layout::runFault(const PictureLine& line, const Pictures& part, int index, Run& run) const
{
    run = {};
    if (!line.coded() || part.coded.empty() || part.starts.empty()) return {};
    const std::optional<int64_t> anchor = runAnchor(line, part, index);
    if (!anchor) return {};
    // Where a player begins decoding the part (Pictures::decodedFrom): the packets before it are
    // never decoded, and a picture they show is not shown.
    const std::vector<Pictures::Coded>& held = part.coded;
    const size_t begin = size_t(std::clamp<int64_t>(part.decodedFrom, 0, int64_t(held.size()) - 1));
    if (const ShownSpan passed = shownBy(held, 0, begin); passed.any()) return undecodable(line, part, index, passed, true, begin);
    return followRun(line, part, index, *anchor + int64_t(begin), begin, run);
}

std::optional<int64_t> Layout::runAnchor(const PictureLine& line, const Pictures& part, int index) const
{
    const std::vector<Pictures::Coded>& held = part.coded;
    const Placed& placed = placed_[size_t(index)];
    // The part's packet that shows each of its pictures.
    std::vector<int> codedOf(part.starts.size(), -1);
    for (size_t c = 0; c < held.size(); ++c) {
        poll();
        if (held[c].shown >= 0 && size_t(held[c].shown) < codedOf.size()) codedOf[size_t(held[c].shown)] = int(c);
    }
    for (size_t k = 0; k < part.starts.size(); ++k) {
        poll();
        const int j = pictureAt(line, part, k, placed.offsets);
        if (j < 0 || codedOf[k] < 0 || line.codedOf(j) < 0 || line.track.bytes[size_t(j)] != part.bytes[k]) continue;
        return int64_t(line.codedOf(j)) - codedOf[k];
    }
    return std::nullopt;
}

Layout::ShownSpan Layout::shownBy(const std::vector<Pictures::Coded>& held, size_t from, size_t to)
{
    ShownSpan span;
    for (size_t c = from; c < to; ++c) span.add(held[c].shown);
    return span;
}

Layout::ShownSpan Layout::shownBeforeWhole(const std::vector<Pictures::Coded>& movie, const std::vector<Pictures::Coded>& held, size_t c, size_t m, int whole)
{
    ShownSpan span;
    for (size_t d = c; d < held.size() && m + (d - c) < movie.size() && movie[m + (d - c)].bytes == held[d].bytes; ++d) {
        const int j = movie[m + (d - c)].shown;
        if (j >= 0 && j < whole) span.add(held[d].shown);
    }
    return span;
}

bool Layout::startsAt(const std::vector<Pictures::Coded>& movie, int64_t m, const Pictures::Coded& held)
{
    return m == 0 || (m > 0 && size_t(m) < movie.size() && opens(movie[size_t(m)]) && opens(held));
}

int Layout::wholeFrom(const std::vector<Pictures::Coded>& movie, int64_t m)
{
    if (m <= 0 || movie[size_t(m)].key || movie[size_t(m)].recovers <= 0) return -1;
    for (size_t r = size_t(m) + size_t(movie[size_t(m)].recovers); r < movie.size(); ++r)
        if (movie[r].shown >= 0) return movie[r].shown;
    return INT_MAX;
}

Layout::RunFault Layout::undecodable(const PictureLine& line, const Pictures& part, int index, const ShownSpan& shown, bool atStart, size_t begin) const
{
    const Placed& placed = placed_[size_t(index)];
    const double to = size_t(shown.last) + 1 < part.starts.size() ? part.starts[size_t(shown.last) + 1] : part.end;
    // Where the part holds packets that players pass over, those are what it lacks.
    const Kind kind = atStart && begin > 0 ? Kind::BegunPast : Kind::Undecodable;
    return RunFault{over(kind, placed.offset() + part.starts[size_t(shown.first)], placed.offset() + to, index, line.name), atStart};
}

Layout::RunFault Layout::followRun(const PictureLine& line, const Pictures& part, int index, int64_t from, size_t begin, Run& run) const
{
    const std::vector<Pictures::Coded>& movie = line.track.coded;
    const std::vector<Pictures::Coded>& held = part.coded;
    const bool startsThere = startsAt(movie, from, held[begin]);
    if (startsThere) run.from = int(from);
    // The part's packets against the movie's, from the run's start: where they part, the part's
    // pictures decoded from there up to its next key frame, at which the run may go on (after a
    // stretch the part left out).
    int64_t m = startsThere ? from : -1;   // the movie's packet the part's packet c must be
    int reached = -1;                      // the last of the movie's pictures the run shows
    int whole = wholeFrom(movie, m);       // and the first it decodes whole
    size_t opened = begin;                 // the part's packet the run starts at
    for (size_t c = begin; c < held.size();) {
        poll();
        if (m >= 0 && size_t(m) < movie.size() && movie[size_t(m)].bytes == held[c].bytes) {
            // A run from a recovery point that shows pictures before they are whole: those of the
            // run's that the part shows.
            if (held[c].shown >= 0 && movie[size_t(m)].shown >= 0 && movie[size_t(m)].shown < whole)
                return undecodable(line, part, index, shownBeforeWhole(movie, held, c, size_t(m), whole), opened == begin, begin);
            reached = std::max(reached, movie[size_t(m)].shown);
            ++c;
            ++m;
            continue;
        }
        if (run.from >= 0 && run.to < 0) run.to = int(m);
        size_t next = c + 1;
        while (next < held.size() && !opens(held[next])) ++next;
        if (const ShownSpan lost = shownBy(held, c, next); lost.any()) return undecodable(line, part, index, lost, c == begin, begin);
        // The movie's key frame with the bytes of the part's next one: the first picture with them
        // after those the run showed (everything decoded before a key frame is shown before it).
        m = -1;
        if (next < held.size()) {
            const int j = line.index().firstFrom(held[next].bytes, reached + 1);
            if (const int k = line.codedOf(j); k >= 0 && startsAt(movie, k, held[next])) m = k;
        }
        whole = wholeFrom(movie, m);
        opened = next;
        c = next;
    }
    if (run.from >= 0 && run.to < 0) run.to = int(m);
    return {};
}

// The part's picture k, at the movie's picture `at`, with other bytes: where the movie shows them
// (the nearest place after `at`, else before it) and the part goes on with the pictures after them,
// the part lost the stretch between, or shows a stretch again; else it shows that picture out of
// its place, or one that is none of the movie's.
Fault Layout::strayPicture(const PictureLine& line, const Pictures& part, size_t k, int at, int index) const
{
    const PacketIndex& packets = line.index();
    int place = packets.firstFrom(part.bytes[k], at + 1);
    if (place < 0) place = packets.lastBefore(part.bytes[k], at);
    if (place < 0) return atTime(Kind::PictureNone, line.start(at), index, line.name);
    const bool goesOnFromThere = k + 1 < part.bytes.size() && place + 1 < line.count() && part.bytes[k + 1] == line.track.bytes[size_t(place + 1)];
    if (goesOnFromThere && place > at) return over(Kind::Misses, line.start(at), line.start(place), index, line.name);
    if (goesOnFromThere) return over(Kind::Repeats, line.start(place), line.start(at), index, line.name);
    Fault f = atTime(Kind::PictureOf, line.start(at), index, line.name);
    f.from = line.start(place);
    return f;
}

// The parts' sound of one of the movie's sound tracks, stretch by stretch, along the movie's.
Fault Layout::soundFault(const SoundLine& line) const
{
    if (line.empty()) return {};
    double cursor = line.stretches.front().from;   // where the parts' sound has played up to
    double spread = 0;   // how far the offset of the part before may be off
    for (int index = 0; index < parts_.size(); ++index) {
        const Sound* part = soundOf(index, line.name.track);
        if (!part) continue;
        const Placed& placed = placed_[size_t(index)];
        const std::vector<media::Stretch>& stretches = part->stretches;
        for (size_t nth = 0; nth < stretches.size(); ++nth) {
            poll();
            const double a = placed.offset() + stretches[nth].from, b = placed.offset() + stretches[nth].to;
            // A cut may lose or repeat a frame; within a part, its sound sits where its first stretch
            // does, which may be off by the sync allowance (a header that counts whole frames cannot
            // say a start between two), so the holes in it come off by as much.
            const double stamps = 4 * line.half.toSeconds() + (placed.offsets.hi - placed.offsets.lo).toSeconds();
            const double allowed = nth == 0 ? line.atCut + stamps + spread : line.sync;
            if (b - a - line.playing(a, b) > 2 * line.atCut + stamps) {
                const double at = a < line.from(a) ? a : line.until(b) < b ? line.until(b) : a;
                Fault f = atTime(Kind::PlaysNone, at, index, line.name);
                f.total = at > line.stretches.back().to;
                return f;
            }
            if (a > cursor + allowed && line.playing(cursor, a) > allowed) return missed(line.from(cursor), a, line.name, index);
            if (a < cursor - allowed && line.playing(a, std::min(b, cursor)) > allowed)
                return over(Kind::Repeats, a, std::min(b, cursor), index, line.name);
            cursor = std::max(cursor, b);
        }
        spread = (placed.offsets.hi - placed.offsets.lo).toSeconds();
    }
    if (line.playing(cursor, HUGE_VAL) <= line.atCut + 4 * line.half.toSeconds() + spread) return {};
    Fault f = missed(line.from(cursor), line.stretches.back().to, line.name, int(parts_.size()) - 1);
    f.total = true;
    return f;
}

bool Layout::atACut(double a, double b, double frame) const
{
    for (size_t index = 1; index < placed_.size(); ++index)
        for (const double cut : {placed_[index - 1].to(), placed_[index].from()})
            if (a < cut + frame && b > cut - frame) return true;
    return false;
}

// The movie's sound packets of one of its tracks found in the parts by their bytes (where the
// codec's packets are its frames; PCM's places in its samples, media::Shown::Sound::placed). Each
// of a part's packets must be one of the movie's packets of that track, at the movie's time less the
// part's offset, within the sync allowance: the track moved against the pictures from the part's
// first packets on is told as such ("plays its sound 0.01 s early against its pictures from 0:10.0
// to 0:15.0"); a part that goes on with other packets of the movie after playing some where they
// belong lost, repeated or moved a stretch, which the count tells where it can ("misses",
// "repeats"), else where it is played ("plays the movie's sound from 0:03.0 to 0:04.0 at 0:02.0").
// A packet that is none of the movie's may lie only at a part's ends, within a frame (a splitter
// that cuts a packet: a chunk of an AVI that ends within a frame), and a PCM place where a stretch
// was lost or repeated; one of another of the movie's sound tracks tells that the part holds that
// track in this one's place, from where it stopped playing this one. Then every packet of the
// movie's track lies in exactly one part, but within a frame of a cut, where a packet the cut goes
// through is played by both parts, and one that a codec needs may be lost (and a PCM place across
// where a part's track starts or ends, which neither part holds).
Layout::PacketFaults Layout::packetFaults(const SoundLine& line) const
{
    if (!line.byBytes() || line.track.packets.empty()) return {};
    const std::vector<media::Packet>& movie = line.track.packets;
    // PCM's places last the samples that tell them: one a cut goes through is in neither part.
    const double frame = std::max({line.track.frame, line.track.packet, movie.front().to - movie.front().from});
    // Where a packet lies against a cut or the movie's ends: a frame, and its stamps' rounding.
    const double slack = frame + line.cutSlack() - line.frameTime.toSeconds();
    Counted counted{std::vector<int>(movie.size(), 0), std::vector<int>(movie.size(), -1)};
    PacketFaults out;
    out.inSync.assign(size_t(parts_.size()), false);
    Fault first, elsewhere;
    for (int index = 0; index < parts_.size(); ++index) {
        const PartPackets found = partPackets(line, index, slack, counted);
        first = earlier(first, found.other);
        elsewhere = earlier(elsewhere, found.elsewhere);
        out.moved = earlier(out.moved, found.moved);
        out.inSync[size_t(index)] = found.inSync;
    }
    first = earlier(first, countFault(line, counted, frame, slack));
    // Where a stretch is played elsewhere, what the count tells of it (lost, or played twice) comes
    // first, where it starts within a frame of it.
    out.other = elsewhere.at + slack < first.at ? elsewhere : first;
    return out;
}

Layout::PartPackets Layout::partPackets(const SoundLine& line, int index, double slack, Counted& counted) const
{
    PartPackets out;
    const Sound* part = soundOf(index, line.name.track);
    if (!part || part->packets.empty()) return out;
    const PartSound sound{line, *part, placed_[size_t(index)], line.syncWith(*part)};
    const std::vector<media::Packet>& packets = part->packets;
    const double offset = sound.placed.offset();
    const std::vector<int> matches = soundMatches(sound);
    const auto count = [&](int best) {
        ++counted.found[size_t(best)];
        counted.lastIn[size_t(best)] = index;
    };
    bool inSync = false;               // whether one of its packets sat where the movie plays it
    size_t offFrom = packets.size();   // the part's first packet off against the pictures
    bool placedElsewhere = false;      // a stretch of it is played elsewhere (told once a part)
    double lastTo = HUGE_VAL;          // where the part's last packet found in the track ends
    for (size_t nth = 0; nth < packets.size(); ++nth) {
        poll();
        const media::Packet& packet = packets[nth];
        const double from = offset + packet.from;
        const int best = matches[nth];
        if (best < 0) {
            const Fault f = foreignPacket(sound, index, nth, lastTo, slack);
            if (!f.found()) continue;
            out.other = earlier(out.other, f);
            break;
        }
        lastTo = packet.to;
        const Span delta = sound.delta(nth, best);
        const bool off = sound.beyond(delta);
        if (off && !inSync) {
            if (offFrom == packets.size()) offFrom = nth;
            count(best);
            continue;
        }
        if (offFrom < packets.size()) break;
        if (off && !atACut(from, offset + packet.to, slack) && !placedElsewhere) {
            out.elsewhere = earlier(out.elsewhere, playedElsewhere(sound, index, matches, nth, counted.found[size_t(best)] > 0));
            placedElsewhere = true;
        }
        inSync = inSync || !off;
        count(best);
    }
    out.inSync = inSync;
    if (offFrom < packets.size()) {
        // Off from its first packets on: the track moved against the pictures, as far as the
        // first of them says, over the stretch where the packets sit off.
        const double delta = PartSound::seconds(sound.delta(offFrom, matches[offFrom]));
        Fault f = over(Kind::MovedAgainstPictures, offset + packets[offFrom].from - delta, offset + packets.back().to - delta, index, line.name);
        f.by = delta;
        out.moved = earlier(out.moved, f);
    }
    return out;
}

Span Layout::PartSound::delta(size_t p, int j) const
{
    const ExactTime d = timeOf(part, part.packets[p]) - timeOf(line.track, line.track.packets[size_t(j)]);
    return Span{placed.offsets.lo + d, placed.offsets.hi + d};
}

std::vector<int> Layout::soundMatches(const PartSound& sound) const
{
    const std::vector<media::Packet>& movie = sound.line.track.packets;
    const std::vector<media::Packet>& packets = sound.part.packets;
    const ExactTime middle = sound.placed.middle();
    // Of the movie's packets with its bytes, the one nearest where the part's packet p lies.
    const auto byTime = [&](size_t p) {
        const ExactTime there = middle + timeOf(sound.part, packets[p]);
        int best = -1;
        ExactTime bestOff;
        sound.line.packets().around(packets[p].bytes, [&](int j) { return timeOf(sound.line.track, movie[size_t(j)]) < there; }, [&](int j) {
            const ExactTime off = (timeOf(sound.line.track, movie[size_t(j)]) - there).abs();
            if (best < 0 || off < bestOff) {
                best = j;
                bestOff = off;
            }
        });
        return best;
    };
    return inOrder(movie, sound.line.packets(), packets, byTime, [&] { poll(); });
}

Fault Layout::foreignPacket(const PartSound& sound, int index, size_t nth, double lastTo, double slack) const
{
    const SoundLine& line = sound.line;
    const std::vector<media::Packet>& packets = sound.part.packets;
    const media::Packet& packet = packets[nth];
    const double offset = sound.placed.offset();
    // One of another of the movie's tracks: the part plays that track here from where it stopped
    // playing this one's packets (at a part's ends too).
    const auto other = std::find_if(sounds_.begin(), sounds_.end(),
                                    [&](const SoundLine& o) { return &o != &line && o.byBytes() && o.holds(packet.bytes); });
    if (other != sounds_.end()) {
        const double since = offset + (lastTo < HUGE_VAL                ? lastTo
                                        : sound.part.stretches.empty() ? packets.front().from
                                                                        : sound.part.stretches.front().from);
        Fault f = over(Kind::InPlaceOf, since, offset + packets.back().to, index, line.name);
        f.other = other->name;
        return f;
    }
    if (!line.track.placed && packet.from - packets.front().from > slack && packets.back().to - packet.to > slack)
        return atTime(Kind::NoneOfTheMovies, offset + packet.from, index, line.name);
    // At a part's ends: a packet a cut goes through. A place in PCM's samples that is none of the
    // movie's lies where the part's samples join others than the movie's there (a stretch lost or
    // repeated): the places around it tell.
    return {};
}

Fault Layout::playedElsewhere(const PartSound& sound, int index, const std::vector<int>& matches, size_t nth, bool playedBefore) const
{
    const std::vector<media::Packet>& packets = sound.part.packets;
    const Span delta = sound.delta(nth, matches[nth]);
    // As far as the packets after it sit off alike.
    size_t last = nth;
    while (last + 1 < packets.size() && matches[last + 1] >= 0) {
        const Span next = sound.delta(last + 1, matches[last + 1]);
        if ((next.lo - delta.lo).abs() > sound.allow + sound.allow) break;
        ++last;
    }
    const double d = PartSound::seconds(delta), offset = sound.placed.offset();
    // Later than the movie plays it, and played already: a stretch played twice.
    const media::Packet& movie = sound.line.track.packets[size_t(matches[nth])];
    Fault f = over(d > 0 && playedBefore ? Kind::Repeats : Kind::PlayedAt, movie.from, offset + packets[last].to - d, index, sound.line.name);
    if (f.kind == Kind::PlayedAt) f.at = f.when = offset + packets[nth].from;
    return f;
}

// The movie's packets of a sound track no part plays, or two do (`counted`), away from the cuts: the
// first run of them.
Fault Layout::countFault(const SoundLine& line, const Counted& counted, double frame, double slack) const
{
    const std::vector<media::Packet>& movie = line.track.packets;
    // Where each part's track starts and ends playing: a place in PCM's samples across one of them
    // lies in neither part (a splitter may cut its sound apart from its pictures: mkvmerge after a
    // Matroska block of laced PCM frames).
    std::vector<double> ends;
    if (line.track.placed)
        for (int index = 0; index < parts_.size(); ++index)
            if (const Sound* part = soundOf(index, line.name.track); part && !part->stretches.empty()) {
                ends.push_back(placed_[size_t(index)].offset() + part->stretches.front().from);
                ends.push_back(placed_[size_t(index)].offset() + part->stretches.back().to);
            }
    const double rounding = 2 * (line.half + line.half).toSeconds();
    const auto acrossAnEnd = [&](const media::Packet& p) {
        return std::any_of(ends.begin(), ends.end(), [&](double end) { return p.from < end + rounding && p.to > end - rounding; });
    };
    // The movie's packets no part plays, or two do, away from the cuts: runs of them.
    for (size_t j = 0; j < movie.size();) {
        poll();
        const bool lost = counted.found[j] == 0, again = counted.found[j] > 1;
        if ((!lost && !again) || atACut(movie[j].from, movie[j].to, slack) || acrossAnEnd(movie[j])) {
            ++j;
            continue;
        }
        size_t last = j;
        while (last + 1 < movie.size() && (counted.found[last + 1] == 0) == lost && (counted.found[last + 1] > 1) == again) ++last;
        const double from = movie[j].from, to = movie[last].to;
        const bool atTheEnds = j == 0 || last + 1 == movie.size();
        j = last + 1;
        // A packet or two of a lost run may lie in a stretch the parts' own edges explain; a move
        // within the allowance may leave a frame of the movie's first or last packets unplayed.
        if (to - from <= slack && (atACut(from, to, frame + slack) || (lost && atTheEnds))) continue;
        Fault f = lost ? missed(from, to, line.name, partAt(from, line.name, int(parts_.size()) - 1))
                       : over(Kind::Repeats, from, to, std::max(0, counted.lastIn[last]), line.name);
        f.total = lost && (from >= placed_.back().to() - slack || to <= placed_.front().from() + slack);
        return f;
    }
    return {};
}

Totals Layout::inAll(const Fault& f) const
{
    const int picture = f.track.pictures ? f.track.track : 0, sound = f.track.pictures ? 0 : f.track.track;
    const auto pictureSpan = [](const Pictures* p) { return p && !p->starts.empty() ? std::max(0.0, p->end - p->starts.front()) : 0.0; };
    const auto soundSpan = [](const Sound* s) { return s && !s->stretches.empty() ? s->stretches.back().to - s->stretches.front().from : 0.0; };
    Totals t;
    for (int index = 0; index < parts_.size(); ++index) {
        t.pictures += pictureSpan(picturesOf(index, picture));
        t.sounds += soundSpan(soundOf(index, sound));
    }
    t.hasPictures = !movie_.pictureTracks.empty();
    t.hasSound = !movie_.soundTracks.empty();
    t.picture = pictures_[size_t(picture)].name;
    t.sound = sounds_[size_t(sound)].name;
    const std::vector<media::Stretch>& movieSound = sounds_[size_t(sound)].stretches;
    t.movieSounds = movieSound.empty() ? 0.0 : movieSound.back().to - movieSound.front().from;
    t.moviePictures = pictureSpan(&pictures_[size_t(picture)].track);
    return t;
}

} // namespace tools::parts

namespace tools {

using namespace parts;

QString partsProblem(const media::Shown& source, const QList<media::Shown>& parts, const QStringList& names, CutLoss loss, const std::atomic_bool* stop)
{
    try {
        return judged(source, parts, names, loss, stop);
    } catch (const Stopped&) {
        return parts::stopped();
    }
}

} // namespace tools

namespace tools::parts {

QString judged(const media::Shown& source, const QList<media::Shown>& parts, const QStringList& names, CutLoss loss, const std::atomic_bool* stop)
{
    if (!source.readable) return unreadableMovie();
    if (parts.isEmpty()) return noPart();
    for (int i = 0; i < parts.size(); ++i)
        if (!parts.at(i).readable) return unreadablePart(names.value(i));
    const Layout layout(source, parts, names, loss, stop);
    // Matched and judged: the first fault of each kind, in the order the check tells them.
    if (const Fault f = layout.lacking(); f.found()) return layout.told(f);
    if (const Fault f = layout.lookFault(); f.found()) return layout.told(f);
    if (const Fault f = layout.movedFault(); f.found()) return layout.told(f);
    if (const Fault f = layout.shift(); f.found()) return layout.told(f);
    const Fault first = earlier(earlier(layout.pictureFault(), layout.soundFault()), layout.packetFault());
    layout.stopIfAsked();
    if (first.at == HUGE_VAL) return othersFault(source, parts, names, layout.offsets(), stop);
    // Where the parts stop before the movie does or go on past it, what they hold in all, where that
    // shows the difference.
    if (first.total) {
        const QString all = inAll(layout.inAll(first));
        if (!all.isEmpty()) return all;
    }
    return layout.told(first);
}

} // namespace tools::parts
