#pragma once
// A movie's sound tracks in the order FFmpeg numbers them (its "0:a:N"): each one's identifier in the
// container (an MPEG stream's id, a transport stream's PID, a track's number), its codec and channels.
#include <QList>
#include <QString>

namespace media {

struct SoundTrack {
    int id = 0;        // the container's identifier (an MPEG program stream's 0x1C0, a DVD's 0x80, a PID)
    QString codec;     // FFmpeg's name of its codec: "mp2", "ac3", "pcm_dvd" ...
    int channels = 0;  // as its header says; 0 when unknown
};
// Empty when the file cannot be read or holds no sound.
QList<SoundTrack> soundTracks(const QString& path);

} // namespace media
