#pragma once
// The progress windows of the screenshot and sound tools: the screenshots' follow the count their
// tools write (MaxField1, ValueField1); the WAV's follows ffmpeg's decoding; the MPEG sound's the
// size of the file being written.
#include "jobs/ProgressWindow.h"
#include "tools/shots_audio/Window4b.h"
#include "tools/shots_audio/Window4c.h"
#include "tools/shots_audio/Window4d.h"
#include "tools/shots_audio/Window4g.h"

class ProgressBar4B : public jobs::ProgressWindowOf<jobs::CountProgressWindow, ProgressBar4B, Window4b> {
public:
    ProgressBar4B();
};

class ProgressBar4C : public jobs::ProgressWindowOf<jobs::CountProgressWindow, ProgressBar4C, Window4c> {
public:
    ProgressBar4C();
};

class ProgressBar4D : public jobs::ProgressWindowOf<jobs::ShellProgressWindow, ProgressBar4D, Window4d> {
public:
    ProgressBar4D();
};

class ProgressBar4G : public jobs::ProgressWindowOf<jobs::SizeProgressWindow, ProgressBar4G, Window4g> {
public:
    ProgressBar4G();
};
