#pragma once
// How the two-pass tool's preview (mplayer, with -nosound) reads the user's movie. No movie data goes
// through mplayer into a file: every export reads the movie through ffmpeg (tools/encode/AviSource.h).
//
// mplayer's own readers misread common movies (measured on 4 s movies of 100 pictures): an MPEG-4
// AVI gives its first picture over and over, H.264 in a transport stream is read at twice its rate,
// and a WMV loses its last picture. Through libavformat ("-demuxer lavf") each shows as FFmpeg reads
// it. An MPEG program stream (a DVD's VOB, a camera's .mpg, known by its first pack header) is shown
// through mplayer's own reader, which times its pictures by the sequence header's rate: through
// libavformat they follow the packs' time stamps, which not every picture has.
#include <QString>
#include <QStringList>

namespace tools {

// mplayer's words that read `movie` for its pictures alone, the movie among them.
QStringList mplayerPictureSource(const QString& movie);

} // namespace tools
