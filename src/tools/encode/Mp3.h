#pragma once
// MP3 sound for the encoders: the sample rates LAME and AVI carry, and mencoder's and ffmpeg's words
// for it.
#include <QString>
#include <QStringList>

namespace tools {

// The sample rate MP3 sound is made at from a source at `sourceRate` Hz: 32, 44.1 and 48 kHz stay,
// other rates go to 44.1 kHz (below it) or 48 kHz (above); 0 when the rate is to stay (or unknown).
int mp3Rate(int sourceRate);
// mencoder's words that resample to that rate ("-srate", N, "-af", "lavcresample=N"); none when
// the rate stays.
QStringList mp3Resampling(int sourceRate);
// mencoder's words for MP3 sound: LAME with its mode text and bit rate ("abr:br=" + "128"), resampled
// as above, and "-mc 0": mencoder's A-V correction otherwise drops pictures to meet LAME's delay
// (0.2 s short on a 6 s movie) while the frame-rate change still duplicates and drops as it must.
QStringList mencoderMp3(const QString& mode, const QString& bitrate, int sourceRate);
// ffmpeg's words for the same sound: "-c:a libmp3lame -b:a 128k", "-abr 1" for an average bit
// rate, "-ar N" where the rate changes.
QStringList ffmpegMp3(const QString& mode, const QString& bitrate, int sourceRate);
// True for an MP4 or QuickTime movie (known by its first bytes), whose MP3 sound ffmpeg makes:
// mencoder reads neither its edit list nor so the AAC priming it hides, and puts the sound late
// by that much (1024 samples: 0.13 s at 8 kHz) and longer than the picture.
bool mp3ByFfmpeg(const QString& movie);

} // namespace tools
