/*
 * Decides which sound streams FFmpeg's AVI reader times by block aligns rather than by the chunk,
 * from the movie's stream header fields and format bytes. DecodedClock then retimes such a
 * stream's packets one after another by the samples they decode to. Its retime must get every
 * packet of the stream, in order, since each time builds on the samples counted before.
 */
#include "SoundClock.h"

namespace avisplit {

uint32_t blockAlignOf(const MovieHeader& movie)
{
    if (movie.format.size() < kBlockAlignEnd) return 0;
    // Little-endian 16-bit value at format bytes 12 and 13.
    return uint32_t(movie.format[kBlockAlignAt]) | uint32_t(movie.format[kBlockAlignAt + 1]) << 8;
}

bool byteClock(const MovieHeader& movie, int sampleRate)
{
    if (!movie.isSound() || movie.stream.empty() || movie.field(kSampleSizeAt) != 0) return false;
    const uint64_t scale = movie.field(kScaleAt), rate = movie.field(kRateAt);
    if (scale == 0 || rate == 0 || sampleRate <= 0) return false;
    const uint64_t samples = scale * uint64_t(sampleRate);
    // Example: scale 1152, rate 44100, sampleRate 44100 gives a tick of 1152 samples, whole and at
    // least 64, so false; scale 1, rate 48000 gives 1 sample, so true.
    return samples % rate != 0 || samples / rate < 64;
}

bool countedByBlocks(const MovieHeader& movie, const AVCodecParameters* par, uint32_t longest)
{
    if (!movie.isSound() || movie.stream.empty() || movie.field(kSampleSizeAt) != 0) return false;
    const uint32_t align = blockAlignOf(movie);
    // FFmpeg's reader takes a block align of 4 or less as none for AAC.
    if (align == 0 || (par->codec_id == AV_CODEC_ID_AAC && align <= 4)) return false;
    // A chunk no longer than the align counts as one unit anyway, so only longer chunks are timed
    // apart.
    return longest > align && !byteClock(movie, par->sample_rate);
}

DecodedClock::DecodedClock(const AVStream* stream) : base_(stream->time_base), rate_(stream->codecpar->sample_rate), par_(stream->codecpar)
{
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    decoder_ = codec ? avcodec_alloc_context3(codec) : nullptr;
    // A missing or unopenable decoder leaves decoder_ null, and samplesOf then gives 0.
    if (decoder_ && (avcodec_parameters_to_context(decoder_, stream->codecpar) < 0 || avcodec_open2(decoder_, codec, nullptr) < 0))
        avcodec_free_context(&decoder_);
    frame_ = av_frame_alloc();
}

DecodedClock::~DecodedClock()
{
    avcodec_free_context(&decoder_);
    av_frame_free(&frame_);
}

int64_t DecodedClock::samplesOf(const AVPacket* p)
{
    if (!decoder_ || !frame_ || p->size <= 0 || avcodec_send_packet(decoder_, p) < 0) return 0;
    int64_t n = 0;
    while (avcodec_receive_frame(decoder_, frame_) >= 0) {
        n += frame_->nb_samples;
        av_frame_unref(frame_);
    }
    return n;
}

void DecodedClock::retime(AVPacket* p)
{
    // The start is fixed once, from the first packet's dts, else its pts, else 0.
    if (start_ == AV_NOPTS_VALUE) start_ = p->dts != AV_NOPTS_VALUE ? p->dts : p->pts != AV_NOPTS_VALUE ? p->pts : 0;
    const AVRational sample{1, rate_ > 0 ? rate_ : 1};
    const int64_t at = start_ + av_rescale_q(samples_, sample, base_);
    // A frame the decoder gives nothing for yet (begun within the stream): the samples its codec's
    // frame holds.
    int64_t n = rate_ > 0 ? samplesOf(p) : 0;
    if (n <= 0 && rate_ > 0) n = av_get_audio_frame_duration2(const_cast<AVCodecParameters*>(par_), p->size);
    p->dts = p->pts = at;
    if (n > 0) {
        samples_ += n;
        p->duration = start_ + av_rescale_q(samples_, sample, base_) - at;
    } else {
        // Advancing by one clock unit keeps the next packet one unit later.
        samples_ += av_rescale_q(1, base_, sample);
        p->duration = 1;
    }
}

} // namespace avisplit
