#pragma once
// The progress windows of sMKV (mkvmerge's percentage) and sAVI (no figure before the end).
#include "jobs/ProgressWindow.h"
#include "tools/split/Window4j.h"
#include "tools/split/Window4l.h"

class ProgressBar4J : public jobs::ProgressWindowOf<jobs::ShellProgressWindow, ProgressBar4J, Window4j> {
public:
    ProgressBar4J();
};

class ProgressBar4L : public jobs::ProgressWindowOf<jobs::ShellProgressWindow, ProgressBar4L, Window4l> {
public:
    ProgressBar4L();
};
