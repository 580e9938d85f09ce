/*
 * Turns the MP3 choices into ffmpeg arguments. mp3Mode maps a pop-up row to LAME's mode, mp3Rate
 * picks a resampling target, and ffmpegMp3 joins the codec, bit rate, mode and rate words.
 */
#include "tools/encode/Mp3.h"

namespace tools {

Mp3Mode mp3Mode(int row)
{
    if (row == 1) return Mp3Mode::Average;
    if (row == 2) return Mp3Mode::Constant;
    return Mp3Mode::None;
}

int mp3Rate(int sourceRate)
{
    if (sourceRate <= 0 || sourceRate == 32000 || sourceRate == 44100 || sourceRate == 48000) return 0;
    // For example, 22050 Hz becomes 44100 and 96000 Hz becomes 48000.
    return sourceRate < 44100 ? 44100 : 48000;
}

QStringList ffmpegMp3(Mp3Mode mode, const QString& bitrate, int sourceRate)
{
    QStringList w{QStringLiteral("-c:a"), QStringLiteral("libmp3lame"), QStringLiteral("-b:a"), bitrate + QLatin1Char('k')};
    if (mode == Mp3Mode::Average) w << QStringLiteral("-abr") << QStringLiteral("1");
    if (const int rate = mp3Rate(sourceRate)) w << QStringLiteral("-ar") << QString::number(rate);
    return w;
}

} // namespace tools
