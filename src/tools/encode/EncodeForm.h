#pragma once
// What the three encoding tool windows (xAVI, xFLV, xWMV) share beyond the tool-window base: the
// controls of their forms, the frame-rate and sample-rate tables, the digit-only bit-rate fields,
// the program lookup with its message, and the start of a job that writes a temporary file beside
// the destination.
#include "media/Media.h"
#include "tools/common/ToolWindow.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QString>
#include <QStringList>
#include <functional>

namespace jobs {
class ShellProgressWindow;
class SizeProgressWindow;
} // namespace jobs

namespace encode {

// The base's description of an encoding tool window (590 x 420, Export, a destination file, the
// information icon). `sizePoll`: the tool has its own Timer1 feeding a size progress window.
tools::ToolSpec toolSpec(const char* name, const char* defaultName, const char* filter, bool sizePoll);
// Puts the shared controls where the three forms have them: destination row, Show, Close, Export,
// and the hidden fields.
void placeFrame(tools::ToolWindow* w);

// Controls at window coordinates; a control inside a group box is given the window's coordinates
// too and keeps them.
QGroupBox* groupBox(tools::ToolWindow* w, const char* name, const QString& caption, int left, int top, int width, int height);
QLabel* label(QWidget* parent, const char* name, const QString& text, int left, int top, int width, int height);
QComboBox* popup(QWidget* parent, const char* name, const QStringList& items, int left, int top, int width, int height);
// A centred text field that takes at most `digits` digits from the keyboard.
QLineEdit* digitField(QWidget* parent, const char* name, int digits, int left, int top, int width, int height);

// The frame-rate pop-up: items, and the rate each row gives ("" for the prompt and unknown rows).
const QStringList& frameRateItems();
QString frameRate(int row);
// A pop-up's property takes the value its row gives; the prompt row ("") leaves it as it was.
void keep(QString& property, const QString& value);
// The sample-rate pop-up: items, and the rate in Hz each row gives.
const QStringList& sampleRateItems();
QString sampleRate(int row);

// Shows a check's message and returns false (the check's refusal).
bool refuse(QWidget* parent, const char* text);
// A bit-rate field holds a rate: not empty and not "0" (as text: "00" passes).
bool rateSet(const QLineEdit* f);
// The number the field's text begins with lies within [low, high].
bool rateInRange(const QLineEdit* f, double low, double high);

// The program's path; shows "The program NAME cannot be found." and returns "" when it is nowhere.
QString programOrMessage(const QString& name, QWidget* parent);


// Hands a job to its progress window: the words, the temporary output that a successful run moves
// onto the destination once it holds the picture and sound of `movie` (its `tracks`) as long as the
// movie's own, and GoButton1.
void startJob(jobs::ShellProgressWindow* p, const QStringList& words, const QString& temporary, const QString& destination,
              const QString& movie, media::Tracks tracks);

// The end of xFLV's and xWMV's Export once the form is checked: the program, the movie itself as
// destination, the question before an existing destination is replaced (askReplace), then the job
// in the size window (made only now) with the movie's size as the expected size; the tool's Timer1
// starts. Returns the temporary the job writes ("" when nothing started).
QString startSizeJob(tools::ToolWindow* w, const std::function<jobs::SizeProgressWindow*()>& window, const QString& movie,
                     const QString& destination, bool askReplace,
                     const std::function<QStringList(const QString& output)>& words);

// The size poll of xFLV and xWMV: the temporary output's size into the progress window's DataSize1.
void pollSize(jobs::SizeProgressWindow* p, const QString& temporary);

} // namespace encode
