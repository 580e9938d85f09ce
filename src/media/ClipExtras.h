#pragma once
// What a clip holds beside its pictures and sound: the movie's subtitle tracks, its data tracks
// (telemetry such as a camera's GPMF track), its chapters and its timecode, each cut to the clip's
// stretch. The cutter (Cutter.cpp) reads and writes the packets; these say which tracks go into a
// clip and where their packets, chapters and timecode fall in it. Not for use outside src/media.
extern "C" {
#include <libavformat/avformat.h>
}

#include <cstdint>
#include <vector>

namespace media::internal {

// How a track beside the pictures and sound goes into a clip.
//  - Cues: text subtitles (mov_text, `tx3g` or `text`). A cue is shown over a stretch of time, so a
//    cue that runs across a cut is in both clips, each showing it over its own part of the stretch.
//    The movie's empty samples (where no text shows) are cues as well, and go the same way.
//  - Packets: data and other timed samples (GPMF telemetry, CEA-608 captions). Each packet holds
//    readings or bytes for the time from its start, which only its own time keeps right: it goes into
//    the clip its start lies in, at its time, and is not moved.
enum class Extra { None, Cues, Packets };

// Whether a stream of the movie goes into a clip beside its pictures and sound, and how. Left out:
//  - the chapter track (the libraries read it into the movie's chapters, which the clip gets through
//    clipChapters(), and mark the track as not to be read);
//  - the timecode track (`tmcd`): the MOV writer makes the clip's own from its picture track's
//    "timecode" (clipTimecodes()), starting at the clip's first picture;
//  - streams the MOV writer cannot write: subtitles of a codec it has no sample description for, and
//    every data track but GPMF telemetry (`gpmd`), the one kind it describes: timed metadata (`mebx`),
//    camera motion (`camm`), a camera maker's own data (`djmd`, ...) would be written as tracks whose
//    samples nothing describes.
Extra extraKind(const AVStream* st, const AVOutputFormat* clipFormat);

// Where a packet of such a track lies in a clip whose stretch is [from, to) in the stream's time
// base (`to` may be INT64_MAX: to the movie's end). `first`: the clip is the movie's first, which
// also takes what starts before its stretch, from its start. False when the packet is not the
// clip's; else its times (and length) are set on the movie's clock, clamped to the stretch for a cue.
// Later packets of the stream can still be the clip's as long as the packet did not start at or after
// `to`.
bool placeExtra(Extra kind, AVPacket* p, int64_t from, int64_t to, bool first);

// A cue that shows nothing, for `length` ticks from 0: a clip whose stretch holds no sample of a
// subtitle track (the movie's track ended before it) still has the track, as the other clips do,
// with its language and marks. (The MOV writer leaves out a track that has no sample.)
bool emptyCue(AVPacket* p, int64_t length);

// The movie's chapters that start within the clip's stretch [from, to) (the first clip: before its
// end), at the clip's times: `zero` becomes the clip's 0 and a chapter ends at the clip's end at the
// latest. All in `base`; `to` may be INT64_MAX. Their titles and other metadata are kept. The MOV
// writer makes the clip's chapter track from them: a text track whose samples run from the clip's 0,
// the first one at the first chapter's start, which FFmpeg's reader (and the players built on it)
// takes as starting at 0 whatever the track's edit list says. So where the first chapter starts
// after the stretch does, the chapter the movie is in at the stretch's start is the clip's as well,
// from 0 to there, and the clip's chapters read at their times everywhere; a clip within which no
// chapter starts has the one running over it, from 0 to its end. False only when memory runs out.
bool clipChapters(const AVFormatContext* movie, AVFormatContext* clip, AVRational base, int64_t from, int64_t zero,
                  int64_t to, bool first);

// The timecode of the clip's picture streams: each picture stream of the movie that has a timecode
// (the libraries give a MOV's `tmcd` track as the "timecode" of the picture stream it belongs to)
// gets in the clip the movie's timecode at the clip's first picture, `shown` ticks of `base` after the
// movie's first one: the movie's start plus the frames between, counted at the timecode's own rate,
// drop-frame counting kept, wrapping at 24 hours. `outOf[i]`: the clip's stream for the movie's stream i, -1 for none. A
// timecode that cannot be read is left out.
void clipTimecodes(const AVFormatContext* movie, AVFormatContext* clip, const std::vector<int>& outOf, AVRational base,
                   int64_t shown);

// The MOV writer counts a timecode's frames at its picture stream's frame rate, which clipTimecodes()
// sets: it reads it when the header is written (to make the timecode track) and again in the trailer
// (to describe it). In between, the libraries would give each picture packet written without a length
// (the pictures the clip's edit list hides at its end) one frame at a picture stream's rate: every
// picture stream's rate is taken away once the header is written (heldRates()) and given back before
// the trailer (giveRatesBack()).
std::vector<AVRational> heldRates(AVFormatContext* clip);
void giveRatesBack(AVFormatContext* clip, const std::vector<AVRational>& rates);

} // namespace media::internal
