#pragma once
// A movie's packets read on its own clock, for the parts check (media::shown): every stream placed
// where the movie shows it, a MOV or MP4 file's tracks as their edit lists place them, the cutter's
// placing (see Clocked in media/Clocked.h). Where a track's edit list is plain (one piece of media, at its
// rate) the packets come as the media holds them, moved to the edit's place: those before the
// track's start are the caller's to judge (the picture on screen there is shown from it).
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>

struct AVFormatContext;
struct AVPacket;
struct AVStream;

namespace media {

// Whether the file was read as a MOV or MP4 (QuickTime's kind: tracks placed by edit lists).
bool isMov(const AVFormatContext* fmt);
// One frame of a picture stream at the rate the libraries guess for it, in the stream's time base;
// 0 when no rate is known.
int64_t frameStep(AVFormatContext* fmt, AVStream* st);

class ClockedReading {
public:
    ClockedReading();
    ~ClockedReading();
    ClockedReading(const ClockedReading&) = delete;
    ClockedReading& operator=(const ClockedReading&) = delete;

    // Opens the file (its streams probed); false when it is no movie, or when *stop became true.
    bool open(const QString& path, const std::atomic_bool* stop = nullptr);
    AVFormatContext* fmt() const;
    // The next packet (av_read_frame), its times placed on the movie's clock; a packet an edit list
    // hides past its end is marked AV_PKT_FLAG_DISCARD.
    int read(AVPacket* p);
    // Where the stream starts being shown, and where its edit list stops showing it (INT64_MAX: at
    // the end of its last packet), in its own time base.
    int64_t start(int stream) const;
    int64_t end(int stream) const;
    // Whether the stream's start is its edit list's (a MOV or MP4 track with a plain edit list): a
    // player begins decoding it at the last packet marked as a key frame that is shown at or before
    // that start (FFmpeg's and QuickTime's reading), and leaves out the packets before.
    bool startsByEdit(int stream) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace media
