#include "tools/common/parts/Layout.h"

namespace tools::parts {

// Each part in turn: its offset, its stretch, which of its tracks holds each of the movie's, and
// where each of its sound tracks starts against where the parts' goes on.
void Layout::place()
{
    Cursor cursor;
    for (const SoundLine& line : sounds_) cursor.soundTo.push_back(line.empty() ? HUGE_VAL : line.stretches.front().from);
    for (int index = 0; index < parts_.size(); ++index) {
        const media::Shown& part = parts_.at(index);
        const Lead lead = leadOf(part, cursor);
        const Pictures* first = part.pictureTracks.empty() || part.pictureTracks.front().starts.empty() ? nullptr : &part.pictureTracks.front();
        Placed placed;
        if (first) {
            placed.offset = offsetByPictures(index, *first, lead, cursor);
            cursor.next = std::max(cursor.next, pictures_.front().after(placed.offset + first->starts.back()));
            cursor.stopped = placed.offset + first->end;
        } else {
            // Without pictures: where its sound goes on, else where the part before stopped.
            const double start = lead.part ? lead.part->stretches.front().from : 0;
            placed.offset = (lead.expected < HUGE_VAL ? lead.expected : std::isnan(cursor.stopped) ? origin_ : cursor.stopped) - start;
        }
        stretchOf(part, placed);
        if (!first) cursor.stopped = placed.to;
        matchTracks(part, placed);
        soundAgainstPictures(part, placed, cursor);
        placed_.push_back(placed);
    }
}

// The part's stretch of the movie's time line: from the earliest start of its tracks to the latest end.
void Layout::stretchOf(const media::Shown& part, Placed& placed) const
{
    double from = HUGE_VAL, to = -HUGE_VAL;
    for (const Pictures& track : part.pictureTracks)
        if (!track.starts.empty()) {
            from = std::min(from, track.starts.front());
            to = std::max(to, track.end);
        }
    for (const Sound& track : part.soundTracks)
        if (!track.stretches.empty()) {
            from = std::min(from, track.stretches.front().from);
            to = std::max(to, track.stretches.back().to);
        }
    placed.from = placed.offset + (std::isfinite(from) ? from : 0);
    placed.to = placed.offset + (std::isfinite(to) ? to : 0);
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
        for (const uint64_t bytes : track.bytes)
            if (pictures_[t].holds(bytes)) held += track.frame;
        return held > 0 ? held : pictures_[t].showing(placed.offset + track.starts.front(), placed.offset + track.end);
    });
    placed.sounds = matched(sounds_.size(), part.soundTracks.size(), [&](size_t t, size_t k) {
        const Sound& track = part.soundTracks[k];
        double sum = 0;
        if ((track.framed || track.placed) && sounds_[t].byBytes() && !track.packets.empty()) {
            for (const media::Packet& packet : track.packets)
                if (sounds_[t].holds(packet.bytes)) sum += packet.to - packet.from;
            return sum;
        }
        for (const media::Stretch& st : track.stretches) sum += sounds_[t].playing(placed.offset + st.from, placed.offset + st.to);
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
        if (expected < HUGE_VAL) placed.soundError[t] = placed.offset + stretches.front().from - expected;
        const double off = std::fabs(placed.soundError[t]) <= sounds_[t].sync ? placed.soundError[t] : 0;
        cursor.soundTo[t] = placed.offset + stretches.back().to - off;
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

// Where a part lies by its first pictures, against the movie's first picture track. The offsets
// that may tell: the movie's first picture the parts before have not shown, or up to kLostAtCut later
// (the B pictures a cut loses); the picture before it going on (a picture held across the cut: a
// clip shows it from its start); the place where its sound goes on, and the picture nearest to that.
// Of these, the one whose pictures fall on the movie's pictures' times, then whose packets are the
// movie's there, then whose sound goes on where the parts' sound stopped, then whose first picture
// starts where the part before stopped. Where none lays most of them on the movie's packets, the
// places where its packets come in the movie are tried too (a part before it lost or repeated a
// stretch, or is missing).
double Layout::offsetByPictures(int index, const Pictures& part, const Lead& lead, const Cursor& cursor) const
{
    const PictureLine& line = pictures_.front();
    const std::vector<double>& starts = part.starts;
    std::vector<std::pair<Score, double>> tried;
    const auto tryAt = [&](double offset) {
        if (std::none_of(tried.begin(), tried.end(), [&](const auto& t) { return std::fabs(t.second - offset) <= kTick; }))
            tried.emplace_back(score(offset, index, part, lead, cursor), offset);
    };
    const auto best = [&] { return std::min_element(tried.begin(), tried.end(), [](const auto& a, const auto& b) { return a.first < b.first; }); };

    for (int lost = 0; lost <= (index > 0 ? kLostAtCut : 0); ++lost)
        if (cursor.next + lost < line.count()) tryAt(line.start(cursor.next + lost) - starts.front());
    if (!std::isnan(cursor.stopped)) tryAt(cursor.stopped - starts.front());
    if (lead.expected < HUGE_VAL && line.count() > 0) {
        const double bySound = lead.expected - lead.part->stretches.front().from;
        tryAt(bySound);
        tryAt(line.start(line.nearest(bySound + starts.front())) - starts.front());
    }
    if (tried.empty()) tryAt(origin_ - starts.front());
    if (best()->first.others > kTelling / 2)
        for (const int place : line.placesOf(part.bytes, 1)) tryAt(line.start(place) - starts[1]);
    return best()->second;
}

Layout::Score Layout::score(double offset, int index, const Pictures& part, const Lead& lead, const Cursor& cursor) const
{
    const PictureLine& line = pictures_.front();
    const std::vector<double>& starts = part.starts;
    Score scored;
    const size_t from = index > 0 && line.goesOn(offset + starts.front(), cursor.next) ? 1 : 0;
    for (size_t k = from; k < starts.size() && k < from + size_t(kTelling); ++k) {
        const int at = line.at(offset + starts[k]);
        if (at < 0) ++scored.off;
        else if (line.track.bytes[size_t(at)] != part.bytes[k]) ++scored.others;
    }
    if (lead.expected < HUGE_VAL) {
        const double sync = sounds_[size_t(lead.movie)].sync;
        const double off = std::fabs(offset + lead.part->stretches.front().from - lead.expected);
        scored.sound = off <= sync ? 0 : 1 + int(off / sync);
    }
    scored.stopped = std::isnan(cursor.stopped) ? 0.0 : std::fabs(offset + starts.front() - cursor.stopped);
    return scored;
}

} // namespace tools::parts
