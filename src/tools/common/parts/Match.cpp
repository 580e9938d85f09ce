#include "tools/common/parts/Layout.h"

namespace tools::parts {

// Each part in turn: its offset, its stretch, which of its tracks holds each of the movie's, and
// where each of its sound tracks starts against where the parts' goes on.
void Layout::place()
{
    Cursor cursor;
    for (const SoundLine& line : sounds_) cursor.soundTo.push_back(line.empty() ? HUGE_VAL : line.stretches.front().from);
    for (int index = 0; index < parts_.size(); ++index) {
        stopIfAsked();
        const media::Shown& part = parts_.at(index);
        const Lead lead = leadOf(part, cursor);
        const Pictures* first = part.pictureTracks.empty() || part.pictureTracks.front().starts.empty() ? nullptr : &part.pictureTracks.front();
        Placed placed;
        if (first) {
            if (!placeByPictures(index, *first, cursor, placed)) {
                // None of its pictures is the movie's: where its sound goes on, else where the part
                // before stopped (its pictures are then told as none of the movie's).
                placed.offsets = exactly(offsetBySound(*first, lead, cursor));
            }
            // The movie's picture after the part's last one: after the one at its time, else after
            // every one that starts before it may lie.
            const PictureLine& line = pictures_.front();
            const size_t last = first->starts.size() - 1;
            const int shown = pictureAt(line, *first, last, placed.offsets);
            cursor.next = std::max(cursor.next, shown >= 0 ? shown + 1 : line.after(at(line, *first, last, placed.offsets).hi));
            cursor.stopped = placed.offset() + first->end;
        } else if (!placeBySound(lead, placed)) {
            // Without pictures: where its sound goes on, else where the part before stopped.
            const double start = lead.part ? lead.part->stretches.front().from : 0;
            placed.offsets = exactly((lead.expected < HUGE_VAL ? lead.expected : std::isnan(cursor.stopped) ? origin_ : cursor.stopped) - start);
        }
        stretchOf(part, placed);
        if (!first) cursor.stopped = placed.to();
        matchTracks(part, placed);
        soundAgainstPictures(part, placed, cursor);
        placed_.push_back(placed);
    }
}

// The part's stretch of the movie's time line: from the earliest start of its tracks to the latest
// end; exactly (a picture's start as its track wrote it, the ends of its sound's stretches and its
// pictures' end to the microsecond), each off by half a tick of the time base of the track it comes from.
void Layout::stretchOf(const media::Shown& part, Placed& placed) const
{
    double from = HUGE_VAL, to = -HUGE_VAL;
    ExactTime fromTime, toTime, fromHalf, toHalf;
    const auto widen = [&](double f, const ExactTime& exactFrom, double t, const ExactTime& h) {
        if (f < from) {
            from = f;
            fromTime = exactFrom;
            fromHalf = h;
        }
        if (t > to) {
            to = t;
            toTime = exactOf(t);
            toHalf = h;
        }
    };
    for (const Pictures& track : part.pictureTracks)
        if (!track.starts.empty()) widen(track.starts.front(), timeOf(track, 0), track.end, halfOf(track));
    for (const Sound& track : part.soundTracks)
        if (!track.stretches.empty()) widen(track.stretches.front().from, exactOf(track.stretches.front().from), track.stretches.back().to, halfOf(track));
    placed.fromTime = placed.middle() + fromTime;
    placed.toTime = placed.middle() + toTime;
    placed.fromRounding = placed.roundingOf(fromHalf);
    placed.toRounding = placed.roundingOf(toHalf);
}

// Which of the part's tracks holds each of the movie's: by the movie's packets each of the part's
// holds, where the packets tell (pictures; sound in frames, PCM by its places), else by how long
// each of the movie's shows or plays where each of the part's does.
void Layout::matchTracks(const media::Shown& part, Placed& placed) const
{
    placed.pictures = matched(pictures_.size(), part.pictureTracks.size(), [&](size_t t, size_t k) {
        const Pictures& track = part.pictureTracks[k];
        if (track.starts.empty()) return 0.0;
        double held = 0;
        for (const uint64_t bytes : track.bytes) {
            poll();
            if (pictures_[t].holds(bytes)) held += track.frame;
        }
        return held > 0 ? held : pictures_[t].showing(placed.offset() + track.starts.front(), placed.offset() + track.end);
    });
    placed.sounds = matched(sounds_.size(), part.soundTracks.size(), [&](size_t t, size_t k) {
        const Sound& track = part.soundTracks[k];
        double sum = 0;
        if ((track.framed || track.placed) && sounds_[t].byBytes() && !track.packets.empty()) {
            for (const media::Packet& packet : track.packets) {
                poll();
                if (sounds_[t].holds(packet.bytes)) sum += packet.to - packet.from;
            }
            return sum;
        }
        for (const media::Stretch& st : track.stretches) sum += sounds_[t].playing(placed.offset() + st.from, placed.offset() + st.to);
        return sum;
    });
}

// Where each of the part's sound tracks starts against where the parts' goes on; and where the next
// part's goes on: where this one's ends, less how far this one sits off (within the allowance), so
// that each part's sound is judged against its own pictures, not against the part's before.
void Layout::soundAgainstPictures(const media::Shown& part, Placed& placed, Cursor& cursor) const
{
    placed.soundError.assign(sounds_.size(), std::nan(""));
    for (size_t t = 0; t < sounds_.size(); ++t) {
        const int k = placed.sounds[t];
        if (k < 0 || part.soundTracks[size_t(k)].stretches.empty()) continue;
        const std::vector<media::Stretch>& stretches = part.soundTracks[size_t(k)].stretches;
        const double expected = sounds_[t].from(cursor.soundTo[t]);
        if (expected < HUGE_VAL) placed.soundError[t] = placed.offset() + stretches.front().from - expected;
        const double off = std::fabs(placed.soundError[t]) <= sounds_[t].sync ? placed.soundError[t] : 0;
        cursor.soundTo[t] = placed.offset() + stretches.back().to - off;
    }
}

Layout::Lead Layout::leadOf(const media::Shown& part, const Cursor& cursor) const
{
    Lead lead;
    const std::vector<Sound>& tracks = part.soundTracks;
    const auto playing = std::find_if(tracks.begin(), tracks.end(), [](const Sound& s) { return !s.stretches.empty(); });
    if (playing == tracks.end()) return lead;
    lead.part = &*playing;
    if (tracks.size() >= sounds_.size()) {
        lead.movie = int(playing - tracks.begin());
        if (lead.movie < int(sounds_.size())) lead.expected = sounds_[size_t(lead.movie)].from(cursor.soundTo[size_t(lead.movie)]);
        return lead;
    }
    for (size_t t = 0; t < sounds_.size(); ++t)
        if (const double expected = sounds_[t].from(cursor.soundTo[t]); expected < lead.expected) {
            lead.expected = expected;
            lead.movie = int(t);
        }
    return lead;
}

// Where a part lies by its pictures: matched to the movie's first picture track by their bytes and
// their order. Its first picture (or one of the next two: a part's first packet may carry the
// stream's header, and its first picture may be the movie's picture before the cut going on, shown
// from the part's start, whose time is not its own) is the first picture with its bytes from where
// the parts go on, up to the pictures a cut may lose; else, in a part that lost or repeats its
// start, the nearest with its bytes before or after that. That lays the part at one offset, to the
// containers' rounding (half a tick of each time base for each time), which the pictures after it
// narrow, each the movie's picture at its time with its bytes. The first of those candidates whose
// next kTelling pictures all lie so is the part's place; where none does, the first found (the walk
// tells its faults). False where none of its pictures tells (the part is placed otherwise).
bool Layout::placeByPictures(int index, const Pictures& part, const Cursor& cursor, Placed& placed) const
{
    const PictureLine& line = pictures_.front();
    const size_t n = part.starts.size();
    const ExactTime h = line.half + halfOf(part);
    const int next = index > 0 ? cursor.next : 0;
    bool found = false;
    Span first;
    for (size_t k = 0; k < n && k < 3; ++k) {
        // Where the parts go on (up to the pictures a cut may lose); else, for a part that lost or
        // repeats its start, the nearest place before or after.
        int j = line.index().firstFrom(part.bytes[k], next);
        if (!(j >= 0 && j <= next + line.leadingFrom(next) + int(k))) {
            const int before = line.index().lastBefore(part.bytes[k], next);
            if (j < 0 || (before >= 0 && next - before < j - next)) j = before;
        }
        if (j < 0) continue;
        // The picture before going on, shown from the part's start: its time is not its own.
        if (index > 0 && k == 0 && j == next - 1) continue;
        const ExactTime d = line.time(j) - timeOf(part, k);
        Span offsets{d - h, d + h};
        bool fits = true;
        for (size_t later = k + 1; later < n && later <= k + size_t(kTelling); ++later) {
            poll();
            const int m = pictureAt(line, part, later, offsets);
            if (m < 0 || line.track.bytes[size_t(m)] != part.bytes[later]) {
                fits = false;
                break;
            }
            const ExactTime e = line.time(m) - timeOf(part, later);
            offsets = {std::max(offsets.lo, e - h), std::min(offsets.hi, e + h)};
        }
        if (!found || fits) first = offsets;
        found = true;
        if (fits) break;
    }
    if (!found) return false;
    placed.offsets = first;
    return true;
}

// A part without pictures: placed by its first sound packet that is one of the movie's, matched by
// its bytes to the first with them from where the parts' sound goes on (its place in the movie's
// packets of that track), to half a tick of each of the two stamps. False where its sound packets do
// not tell (PCM without places, a made-up file, none of its packets the movie's).
bool Layout::placeBySound(const Lead& lead, Placed& placed) const
{
    if (!lead.part || lead.expected == HUGE_VAL || lead.part->packets.empty() || !lead.part->stamped) return false;
    const SoundLine& line = sounds_[size_t(lead.movie)];
    if (!line.byBytes() || line.track.packets.empty() || !line.track.stamped) return false;
    const std::vector<media::Packet>& movie = line.track.packets;
    // The movie's packets from where the parts' sound goes on, less a frame (a cut may repeat one).
    const double from = lead.expected - line.track.frame - line.track.packet;
    const int next = int(std::lower_bound(movie.begin(), movie.end(), from, [](const media::Packet& p, double t) { return p.from < t; }) - movie.begin());
    for (size_t k = 0; k < lead.part->packets.size() && k < 3; ++k) {
        poll();
        const media::Packet& packet = lead.part->packets[k];
        const int j = line.packets().firstFrom(packet.bytes, next);
        if (j < 0) continue;
        const ExactTime d = movie[size_t(j)].at - packet.at, h = line.half + lead.part->half;
        placed.offsets = {d - h, d + h};
        return true;
    }
    return false;
}

// A part none of whose pictures is the movie's: placed where its sound goes on, else where the part
// before stopped, else at the movie's start.
double Layout::offsetBySound(const Pictures& part, const Lead& lead, const Cursor& cursor) const
{
    if (lead.expected < HUGE_VAL) return lead.expected - lead.part->stretches.front().from;
    if (!std::isnan(cursor.stopped)) return cursor.stopped - part.starts.front();
    return origin_ - part.starts.front();
}

bool Layout::goesOn(const PictureLine& line, const Pictures& part, const Placed& placed, int next) const
{
    if (next <= 0 || part.starts.empty() || line.track.bytes[size_t(next - 1)] != part.bytes.front()) return false;
    const Span t = at(line, part, 0, placed.offsets);
    return line.within(t) < 0 && line.time(next - 1) < t.lo && (next == line.count() || t.hi < line.time(next));
}

std::vector<int> inOrder(const std::vector<media::Packet>& movie, const PacketIndex& index, const std::vector<media::Packet>& part,
                         const std::function<int(size_t)>& byTime, const std::function<void()>& poll)
{
    std::vector<int> out(part.size(), -1);
    const int n = int(movie.size());
    int last = -1, jumps = 0;
    for (size_t p = 0; p < part.size(); ++p) {
        poll();
        const uint64_t bytes = part[p].bytes;
        if (last < 0 || jumps > kMostJumps) {
            out[p] = byTime(p);
            if (out[p] >= 0) last = out[p];
            continue;
        }
        const int e = last + 1;
        if (e < n && movie[size_t(e)].bytes == bytes) {
            out[p] = last = e;
            continue;
        }
        ++jumps;
        const int dropped = index.firstFrom(bytes, e + 1);
        // Played again: the part goes on with the packet `e` after L packets, the movie's L before it.
        int again = -1;
        const size_t most = dropped >= 0 ? size_t(dropped - e) : part.size();
        for (size_t l = 1; e < n && l <= most && p + l < part.size() && l <= size_t(e); ++l) {
            if ((l & 0x3ff) == 0) poll();
            if (part[p + l].bytes != movie[size_t(e)].bytes) continue;
            bool same = true;
            for (size_t k = 0; k < l && same; ++k) same = part[p + k].bytes == movie[size_t(e) - l + k].bytes;
            if (same) {
                again = e - int(l);
                break;
            }
        }
        const int j = again >= 0 ? again : dropped >= 0 ? dropped : index.lastBefore(bytes, e);
        out[p] = j;
        if (j >= 0) last = j;
    }
    return out;
}

} // namespace tools::parts
