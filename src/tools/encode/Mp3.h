#pragma once
// MP3 sound for the encoders: the sample rates LAME and AVI carry, and ffmpeg's words for it.
#include <QString>
#include <QStringList>

namespace tools {

// How LAME spends the bit rate: the encoding-mode pop-up's rows ("- Mode -", "Average bitrate",
// "Constant bitrate").
enum class Mp3Mode { None, Average, Constant };
// The mode a row of the pop-up gives (None for the prompt).
Mp3Mode mp3Mode(int row);

// The sample rate MP3 sound is made at from a source at `sourceRate` Hz: 32, 44.1 and 48 kHz stay,
// other rates go to 44.1 kHz (below it) or 48 kHz (above); 0 when the rate is to stay (or unknown).
int mp3Rate(int sourceRate);
// ffmpeg's words for MP3 sound through LAME at `bitrate` kbit/s: "-c:a libmp3lame -b:a 128k",
// "-abr 1" for an average bit rate, "-ar N" where the rate changes.
QStringList ffmpegMp3(Mp3Mode mode, const QString& bitrate, int sourceRate);

} // namespace tools
