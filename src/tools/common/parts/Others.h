#pragma once
// The parts check of a split, on what the parts hold beside pictures and sound: the movie's subtitle,
// data and timecode tracks (media::Shown::Other), judged sample by sample on exact times.
#include "media/ExactTime.h"
#include "media/Shown.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <vector>

namespace tools {

// "" when the parts hold the movie's subtitles, data and timecode as they should, else the sentence
// that names the first fault, its part, its track and its time on the movie's time line (from where
// the first part starts). `offsets[i]`: the movie's time of part i's time 0; part i's stretch runs
// from there to the next part's (the first part's from the movie's start, the last one's to its end).
//  - Each part's tracks of a kind are the movie's of that kind, in their order (a part may leave out
//    a track that holds nothing within its stretch), each marked to be played and given a language as
//    the movie's is. A track of the movie's that no part holds is one the split leaves out (a kind of
//    data the clips' writer cannot describe), and is not looked for.
//  - Every cue of the movie's subtitle tracks (the samples that show nothing aside) is shown by the
//    part its start lies in, from its time, to its end or the part's end; a cue that runs across a
//    cut is shown by each later part it runs into as well, from the part's 0, unless the part before
//    shows it whole. Every packet of its data tracks is in the part its start lies in, at its time
//    (the first part takes those before its stretch, at its 0). A part shows no other cue and holds no
//    other packet.
//  - A part's timecode counts, at its first sample, the movie's timecode there: the movie's first
//    sample's count and the frames between, at the timecode's rate, drop-frame counting kept.
// Times are compared exactly, each in its track's own ticks: a container's rounding is allowed as
// half a tick of its time base for each time stamp. `stop`, when true, ends the check with "".
QString othersFault(const media::Shown& movie, const QList<media::Shown>& parts, const QStringList& names,
                    const std::vector<media::ExactTime>& offsets, const std::atomic_bool* stop);

} // namespace tools
