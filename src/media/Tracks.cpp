/*
 * Opens the file and describes each stream in order from its header alone: its kind from the codec
 * type, the default and attached-picture dispositions as enabled and cover, and its time base as
 * the clock.
 */
#include "media/Tracks.h"

#include "media/MediaInternal.h"

namespace media {

QList<Track> tracks(const QString& path)
{
    internal::Input in;
    if (!in.open(path)) return {};
    QList<Track> all;
    for (unsigned i = 0; i < in.fmt->nb_streams; ++i) {
        const AVStream* st = in.fmt->streams[i];
        Track t;
        t.index = int(i);
        switch (st->codecpar->codec_type) {
        case AVMEDIA_TYPE_VIDEO: t.kind = Track::Kind::Picture; break;
        case AVMEDIA_TYPE_AUDIO: t.kind = Track::Kind::Sound; break;
        case AVMEDIA_TYPE_SUBTITLE: t.kind = Track::Kind::Subtitles; break;
        // Data, attachment and unknown streams keep Kind::Other.
        default: break;
        }
        t.enabled = st->disposition & AV_DISPOSITION_DEFAULT;
        t.cover = st->disposition & AV_DISPOSITION_ATTACHED_PIC;
        const AVCodecDescriptor* d = avcodec_descriptor_get(st->codecpar->codec_id);
        // A subtitle codec without a descriptor counts as not text.
        t.text = t.kind == Track::Kind::Subtitles && d && (d->props & AV_CODEC_PROP_TEXT_SUB);
        t.clockNum = st->time_base.num;
        t.clockDen = st->time_base.den;
        all << t;
    }
    return all;
}

} // namespace media
