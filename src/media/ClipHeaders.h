#pragma once
// A clip's header made to hold what the movie's holds where the MOV writer of the libraries leaves
// it out or writes its own default: each track's header (enabled mark, alternate group, layer,
// volume, matrix, width and height, creation times), its media header's language and times, its
// handler names, its sample description (copied whole where it is well formed and the clip's has the
// movie's format), its aperture modes, its user data and metadata, and the movie's header, user data
// and metadata. A box nested where no header has one (a track within a track) is not copied.
// Not for use outside src/media.
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace media::internal {

// What a MOV or MP4 movie's header holds of each track and of the whole, read once for all its clips.
struct MovieHeaders {
    struct Track {
        QByteArray tkhd, tapt, udta, meta;       // whole boxes, header included (empty: none)
        QByteArray mdhd, mediaHandler;           // mdia's mdhd and hdlr
        QByteArray mediaInfoHeader, dataHandler; // minf's vmhd/smhd/gmhd/nmhd and hdlr
        QByteArray sampleEntry;                  // the one sample description (empty: none or several)
        // The other boxes of the track, of its media and of its media information that tell nothing of
        // times or other tracks (an extended language, a matte, a spherical video's uuid...).
        std::vector<QByteArray> trackExtras, mediaExtras, infoExtras;
    };
    QByteArray mvhd, udta, meta;
    std::vector<QByteArray> fileExtras;          // the file's own uuid boxes (XMP, a camera's profile)
    std::map<uint32_t, Track> tracks;            // by track id
};

// The movie's headers; null where the file is no MOV or MP4 file (or holds no movie header).
std::shared_ptr<const MovieHeaders> movieHeadersOf(const QString& path);

// One of the clip's tracks and the movie's track it was copied from, by their track ids.
struct TrackPair {
    uint32_t clip = 0, movie = 0;
};

// Rewrites the clip's movie header, the last box of the file, so that the tracks paired hold what the
// movie's tracks hold, and the movie header, user data and metadata the movie's. The samples stay
// where they are (the header comes after them, so that it may grow or shrink). The other tracks of the
// clip are left as written. False where the clip's file cannot be read or written as expected; the
// clip then stays as the writer left it.
bool keepMovieHeaders(const QString& clipPath, const MovieHeaders& movie, const std::vector<TrackPair>& pairs);

} // namespace media::internal
