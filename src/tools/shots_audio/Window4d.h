#pragma once
// xAudio: the selected movie's sound track as a 16-bit PCM WAV file, decoded by ffmpeg.
#include "tools/common/ToolWindow.h"

class Window4d : public tools::Tool<Window4d> {
    Q_OBJECT
public:
    Window4d();
    void CreateButton1_Action() override;

    // ffmpeg's words for decoding `movie`'s first sound track into the WAV file `output`.
    static QStringList decoderWords(const QString& ffmpeg, const QString& movie, const QString& output);
};
