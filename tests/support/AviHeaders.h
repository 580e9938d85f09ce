#pragma once
// An AVI's stream headers as bytes: read the sound's, and change a movie's in place as other
// programs write them.
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace testsupport {

// The first sound stream's header (strh of type auds) and format (strf) as the file holds them.
struct AviSoundHeader {
    bool found = false;
    quint32 scale = 0, rate = 0, start = 0, sampleSize = 0;
    quint32 blockAlign = 0;   // the format's (nBlockAlign)
    quint32 sampleRate = 0;   // the format's (nSamplesPerSec)
};
AviSoundHeader aviSoundHeader(const QString& path);

// How each part's sound header differs from the movie's, a line a part; empty when none does. A
// part's header holds the movie's clock (scale and rate) and block align, and the sample size that
// FFmpeg and mplayer both count the sound's bytes by: the movie's, or its block align where the
// movie's header says another (FFmpeg counts a start by the header's sample size and the bytes by
// the block align, mplayer both by the block align). Sound counted by the chunk (sample size 0) on a
// clock of codec frames may take a larger block align, which no chunk of the part passes, so that
// its readers count it a frame a chunk; on a clock of bytes (mencoder's AC-3 and DTS: scale 1, rate
// the bytes a second, block align 1) it keeps the movie's, by which its readers count its bytes.
QString soundHeaderFaults(const QString& movie, const QStringList& parts);

// Puts two stream lists that FFmpeg's AVI reader makes no stream of before the sound's: one of a
// padding stream (a stream header of the type "pads") and one without a stream header. The header
// grows into the reserve (JUNK) after it, so that the movie's data stays where its index says.
// False when the movie has no sound list or no reserve large enough.
bool addUncountedStreamLists(const QString& movie);

// Where the header chunk `id` of the AVI `avi` begins (its id), by the sizes of an honest file's
// lists: the main header (avih), or the stream header (strh) or format (strf) of the stream list
// numbered `stream` from 0, or that list itself (strl). -1 where there is none.
qsizetype headerChunkAt(const QByteArray& avi, const char* id, int stream = 0);

// Sets the sample size of the sound's stream header (dwSampleSize) in place. False when the
// movie has no sound stream header.
bool setSoundSampleSize(const QString& movie, quint32 size);

// The movie's sound (its first sound stream) again in chunks of `bytes` bytes: after each picture's
// chunk, as many as bring the sound up to the pictures, spread evenly; its old index written anew.
// Where `blockAlign` is not 0 the sound is stored by the byte besides, as AVI-Mux and VirtualDub
// store MP3 and AC-3: its stream header's clock counts its bytes (scale 1, rate its bytes a second,
// no start, its length in bytes, sample size 1), its format's block align is `blockAlign`. False for
// a movie without pictures, sound and an old index, as ffmpeg and mencoder write them.
bool soundInChunksOf(const QString& movie, qsizetype bytes, quint32 blockAlign = 0);

// The movie's sound (its first sound stream) again with each `n` chunks that follow one another
// joined into one, as some writers store several frames of MP3, AC-3 or DTS to a chunk, its headers
// as they were: the chunk comes after the picture chunk after which its bytes are due; its old index
// written anew. False as for soundInChunksOf.
bool soundChunksJoined(const QString& movie, int n);

} // namespace testsupport
