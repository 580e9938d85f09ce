/*
 * Opens the file through the libraries' input and walks its streams in order, keeping each sound
 * stream's container id, codec name and channel count.
 */
#include "media/SoundTracks.h"
#include "media/MediaInternal.h"

namespace media {

QList<SoundTrack> soundTracks(const QString& path)
{
    QList<SoundTrack> tracks;
    internal::Input in;
    if (!in.open(path)) return tracks;
    for (unsigned i = 0; i < in.fmt->nb_streams; ++i) {
        const AVStream* st = in.fmt->streams[i];
        if (st->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) continue;
        tracks.append({st->id, QString::fromLatin1(avcodec_get_name(st->codecpar->codec_id)), st->codecpar->ch_layout.nb_channels});
    }
    return tracks;
}

} // namespace media
