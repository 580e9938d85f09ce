#pragma once
// The progress windows of the encoders: xAVI's follows the time ffmpeg's status lines have reached
// against the movie's duration (which ffmpeg prints first); xFLV's and xWMV's
// follow the size of the file being written (DataSize1 / DataSize2, written by their tools).
#include "jobs/ProgressWindow.h"
#include "tools/encode/Window4e.h"
#include "tools/encode/Window4f.h"
#include "tools/encode/Window4h.h"

class ProgressBar4E : public jobs::ProgressWindowOf<jobs::ShellProgressWindow, ProgressBar4E, Window4e> {
public:
    ProgressBar4E();
};

class ProgressBar4F : public jobs::ProgressWindowOf<jobs::SizeProgressWindow, ProgressBar4F, Window4f> {
public:
    ProgressBar4F();
};

class ProgressBar4H : public jobs::ProgressWindowOf<jobs::SizeProgressWindow, ProgressBar4H, Window4h> {
public:
    ProgressBar4H();
};
