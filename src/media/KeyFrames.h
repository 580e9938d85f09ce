#pragma once
// Where decoding may begin in a picture track, told packet by packet in decoding order: the one rule
// for sQTime's cutter (media/Cutter.cpp) and the parts check (media/Shown.cpp), so that a clip starts
// only where the check lets a part start. A packet is a place to begin only where the file marks it
// as a key frame (a MOV's sync samples, FFmpeg's mark elsewhere) and its own headers say that a
// decoder can begin there: MPEG-4 part 2, a coded intra picture (an I-VOP; never a P-VOP a file
// marks, nor the stand-in of a packed B-frame an AVI index marks too); H.264 and HEVC, as
// media/NalUnits.h tells (an IDR or IRAP picture; an H.264 recovery point whose pictures come out
// whole some pictures on). Other codecs: every packet the file marks.
#include <cstdint>   // first: FFmpeg's headers want its constant macros in C++
extern "C" {
#include <libavcodec/codec_id.h>
#include <libavcodec/codec_par.h>
}

#include "media/Mpeg4Vop.h"
#include "media/NalUnits.h"

#include <algorithm>
#include <cstdint>

namespace media {

class StartReader {
public:
    StartReader() = default;
    explicit StartReader(const AVCodecParameters* c)
        : codec_(c->codec_id), nal_(c->extradata, c->extradata_size, c->codec_id == AV_CODEC_ID_HEVC)
    {
        // The time field's width from the layer header in the track's description, where it holds one.
        if (codec_ == AV_CODEC_ID_MPEG4 && c->extradata) mpeg4::firstVop(c->extradata, size_t(std::max(0, c->extradata_size)), &timeBits_);
    }

    struct Packet {
        // Where decoding may start at it: 0, a key frame; more, an H.264 recovery point's frames
        // (nal::recoveryFrames); -1, not here.
        int frames = -1;
        // A key frame that proves itself: a picture that needs no other, after which every picture
        // comes out whole (an IDR or IRAP picture, an I-VOP; other codecs: the file's mark). A
        // recovery point's count proves nothing by itself (some writers count 0 where the pictures
        // come out whole only later): the cutter proves a start there by decoding.
        bool key = false;
        bool intra = false;       // (H.264) its first slice leans on no picture
        bool reference = false;   // (H.264) other pictures may lean on it: it moves frame_num on
        int vop = -1;             // (MPEG-4 part 2) its first VOP's coding type; -1: none read
        // Its headers tell what it is. A packet whose headers cannot be read is taken at the file's
        // mark, which then proves nothing (the cutter decodes such a start to prove it).
        bool read = true;
    };
    // The next packet of the track, in decoding order; `marked`: whether the file marks it as a key frame.
    Packet read(const uint8_t* data, int size, bool marked)
    {
        Packet p;
        const size_t n = size_t(std::max(0, size));
        if (codec_ == AV_CODEC_ID_H264 || codec_ == AV_CODEC_ID_HEVC) {
            const nal::Picture picture = nal_.read(data, n);
            p.reference = picture.reference;
            p.read = picture.read;
            p.frames = marked ? nal::recoveryFrames(picture, codec_ == AV_CODEC_ID_HEVC) : -1;
            p.key = marked && picture.read && picture.idr;
            p.intra = picture.intra;
        } else if (codec_ == AV_CODEC_ID_MPEG4) {
            const mpeg4::Vop vop = mpeg4::firstVop(data, n, &timeBits_);
            p.vop = vop.type;
            p.read = vop.type >= 0;
            p.frames = marked && (vop.type < 0 || vop.codedIntra()) ? 0 : -1;
            p.key = marked && vop.codedIntra();
        } else {
            p.frames = marked ? 0 : -1;
            p.key = marked;
        }
        return p;
    }

private:
    AVCodecID codec_ = AV_CODEC_ID_NONE;
    nal::PictureReader nal_;
    int timeBits_ = 0;   // (MPEG-4 part 2) the width of a VOP's time field; 0: not known
};

} // namespace media
