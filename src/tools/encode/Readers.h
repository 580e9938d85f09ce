#pragma once
// How mencoder and mplayer read the user's movie: every container the drop wells take as FFmpeg
// reads it, all its pictures at their own rate and all its sound.
//
// Their own readers misread common movies (measured on 4 s movies of 100 pictures): an MPEG-4 AVI
// gives its first picture over and over, H.264 in a transport stream is read at twice its rate
// (x264 counts its timing in fields: 49 pictures kept at -ofps 25), a DVD's AC-3 sound stops after
// 0.2 s ("incomplete frame"), and a WMV loses its last picture. Through libavformat ("-demuxer
// lavf") each comes out whole. An MPEG program stream is the one exception for the pictures:
// through libavformat mencoder times them by the packs' time stamps, which not every picture has,
// repeats and drops pictures to meet them, and its FFmpeg encoder refuses the repeated times (93 of
// 100 pictures kept: "Invalid pts"); its own reader counts them at the sequence header's rate (98
// of 100: mencoder never takes the decoder's last pictures out of it, as with H.264 in Matroska).
// Its sound is read through libavformat all the same, from a second opening of the movie.
#include <QString>
#include <QStringList>

namespace tools {

// True for an MPEG program stream (a DVD's VOB, a VCD's or camera's .mpg), known by its first pack
// header; a transport stream named .mpg is none.
bool isProgramStream(const QString& movie);
// mencoder's words that read `movie`, the movie among them, for an encoding (pictures and sound).
QStringList mencoderSource(const QString& movie);
// mplayer's words that read `movie` for its sound alone (-ao pcm, -dumpaudio).
QStringList mplayerSoundSource(const QString& movie);
// mplayer's words that read `movie` for its pictures alone (the preview, run with -nosound).
QStringList mplayerPictureSource(const QString& movie);

} // namespace tools
