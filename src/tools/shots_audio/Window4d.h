#pragma once
// xAudio: the selected movie's sound track as a 16-bit PCM WAV file, decoded by mplayer.
#include "tools/common/ToolWindow.h"

class Window4d : public tools::Tool<Window4d> {
    Q_OBJECT
public:
    Window4d();
    void CreateButton1_Action() override;

    // mplayer's words for decoding `movie` into `wavName`, a plain file name in its working folder
    // (mplayer's pcm:file= breaks on ":" and "," in a path).
    static QStringList decoderWords(const QString& mplayer, const QString& movie, const QString& wavName);
};
