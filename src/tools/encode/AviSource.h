#pragma once
// How xAVI and xXvid read the user's movie and give its sound to an AVI: ffmpeg reads every
// container with FFmpeg's own timing (edit lists applied, a program stream found wherever its first
// pack lies, a DVD's LPCM sound decoded as such), and the AVI gets the movie's first picture track and
// its first sound track, named explicitly (left to itself ffmpeg takes the sound track with the most
// channels).
//
// FFmpeg's AVI writer puts each stream's first packet into its first chunk, whatever its time (an AVI
// counts each stream's chunks from its start): sound that starts after the pictures would come out
// that much early. The sound is therefore made to start with the AVI, silent until the movie's starts
// (aresample's first_pts). Pictures that start after the sound need nothing: the writer shows the
// first one from the start and fills the gap after it with empty chunks, so every later picture keeps
// its time against the sound.
#include "media/Media.h"
#include "tools/encode/Mp3.h"

#include <QString>
#include <QStringList>

namespace tools {

// The movie's tracks that aviSource maps, for the output check.
inline constexpr media::Tracks aviTracks{0, 0};

// ffmpeg's words that read `movie` for an AVI (run without turning the picture by its matrix: the
// filters do), the picture through `filters` ("" for none): "-noautorotate", "-i", movie, the two
// maps, "-vf", filters.
QStringList aviSource(const QString& movie, const QString& filters);

// The AVI's picture codecs: FFmpeg's MPEG-4 or Xvid (libxvid).
enum class AviVideo { Mpeg4, Xvid };

// ffmpeg's words for the AVI's pictures in `codec` at `bitrate` kbit/s and `frameRate` ("25",
// "30000/1001"): FFmpeg's MPEG-4 tagged FMP4 (as MEncoder's lavc tagged it) or Xvid, then the
// key-frame interval as MEncoder placed key frames: every ten seconds of pictures for Xvid, every 250
// pictures for MPEG-4. Left to itself ffmpeg puts one every 12 pictures, and at HD sizes those key
// frames take more than a modest rate: xXvid's two passes came out 18 to 45 % over 800 kbit/s on
// 720p movies and 136 % over on 1080p, within 6 % with the key frames ten seconds apart. (MEncoder's
// Xvid search settings, ffmpeg's -trellis, -mbd, -flags +mv4+aic and -me_quality, made libxvid's
// second pass land further from the rate its first pass foresaw: 17 to 21 % under at 720p.)
QStringList aviVideoWords(AviVideo codec, const QString& bitrate, const QString& frameRate);

// The AVI's sound codecs: MP3 (LAME) or AAC (FFmpeg's encoder); None while the form has no choice.
enum class AviSound { None, Mp3, Aac };

// ffmpeg's words for the AVI's sound, started with the AVI: MP3 through LAME in `mode` at `bitrate`
// kbit/s, at a rate LAME and AVI carry from a source at `sourceRate` Hz (tools/encode/Mp3.h); or AAC
// at `bitrate` kbit/s and `aacRate` Hz.
QStringList aviSoundWords(AviSound codec, Mp3Mode mode, const QString& bitrate, const QString& aacRate, int sourceRate);

} // namespace tools
