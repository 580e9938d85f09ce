// The hand-offs of the twelve tool buttons. Each tool family fills in its own.
#include "tools/launch/HandOffs.h"

#include "tools/qtime/QTimeExport.h"
#include "media/Media.h"
#include "platform/Programs.h"
#include "tools/encode/Window4e.h"
#include "tools/encode/Window4f.h"
#include "tools/encode/Window4h.h"
#include "tools/shots_audio/TrackList.h"
#include "tools/shots_audio/Window4b.h"
#include "tools/shots_audio/Window4c.h"
#include "tools/shots_audio/Window4d.h"
#include "tools/shots_audio/Window4g.h"
#include "tools/split/SplitRules.h"
#include "tools/split/Window4j.h"
#include "tools/split/Window4k.h"
#include "tools/split/Window4l.h"
#include "tools/twopass/Window4i.h"

#include <QPlainTextEdit>
#include <QSlider>
#include <QLabel>

namespace tools {

namespace {
// The encoding tools: the movie's facts as the list shows them, its path and (xFLV, xWMV) its size
// in bytes; the window keeps its other fields and choices.
void fillEncodingTool(tools::ToolWindow* w, const Movie& m, bool size)
{
    for (int i = 0; i < 7; ++i) w->StatField[i]->setText(m.cells.value(i));
    w->InputField1->setText(m.path);
    if (size) w->DataSize1->setText(m.sizeBytes);
    w->show();
    w->raise();
    w->activateWindow();
}
} // namespace

void handOff1(const Movie& m)
{
    Window4b* w = Window4b::instance();
    w->InputField1->setText(m.path);
    w->show();
    w->raise();
}

void handOff2(const Movie& m)
{
    Window4c* w = Window4c::instance();
    w->InputField1->setText(m.path);
    // The duration is read once; a movie we cannot read counts as 0 seconds (no picture fits).
    const double d = qMax(0.0, media::duration(m.path));
    const QString text = QString::number(d);
    w->TotalField1->setText(text);
    w->SecondsField1->setToolTip(QStringLiteral("It must be smaller than ") + text);
    w->Slider1->setMaximum(int(d));
    w->StaticText3b->setText(text);
    w->show();
    w->raise();
}

void handOff3(const Movie& m)
{
    Window4d* w = Window4d::instance();
    w->InputField1->setText(m.path);
    w->show();
    w->raise();
}

void handOff4(const Movie& m) { exportMovie(m.path); }

void handOff5(const Movie& m) { fillEncodingTool(Window4e::instance(), m, false); }

void handOff6(const Movie& m) { fillEncodingTool(Window4f::instance(), m, true); }

void handOff7(const Movie& m)
{
    // mediainfo's text report; a program that is missing, fails or hangs gives an empty one.
    const programs::Result r = programs::run(tools::ToolWindow::program(QStringLiteral("mediainfo")), {m.path}, 30000);
    const QString report = r.started && !r.timedOut ? QString::fromUtf8(r.out) : QString();
    Window4g* w = Window4g::instance();
    w->OutputField->setPlainText(report);
    Rows rows;
    for (const QString& line : tracks::reportLines(report)) rows.push_back({line});
    w->OutputListbox1->setRows(std::move(rows));
    w->InputField1->setText(m.path);
    w->DataSize1->setText(m.sizeBytes);
    w->AudioButton1->click();
}

void handOff8(const Movie& m) { fillEncodingTool(Window4h::instance(), m, true); }

void handOff9(const Movie& m)
{
    // The movie's facts, its size as the crop and scale, then its path; the window comes last.
    Window4i* w = Window4i::instance();
    const QStringList size = m.cells.value(2).split(QLatin1Char(' '));
    for (int i = 0; i < 3; ++i) w->StatField[i]->setText(m.cells.value(i));
    w->CropField1->setText(size.value(0));
    w->CropField2->setText(size.value(2));
    w->ResizeField1->setText(size.value(0));
    w->ResizeField2->setText(size.value(2));
    for (int i = 3; i < 7; ++i) w->StatField[i]->setText(m.cells.value(i));
    w->InputField1->setText(m.path);
    w->show();
    w->raise();
    w->activateWindow();
}

namespace {
// The size split tools: the movie, its catalogued size in bytes and the size sentence made from it.
template <class W>
void sizeHandOff(const Movie& m)
{
    W* w = W::instance();
    w->InputField1->setText(m.path);
    w->DataSize1->setText(m.sizeBytes);
    w->oFileText1->setText(split::sizeSentence(w->DataSize1->text()));
}
} // namespace

void handOff10(const Movie& m)
{
    Window4k* w = Window4k::instance();
    w->InputField1->setText(m.path);
    // The length on the cutter's own time line (from the first picture shown), and what the window
    // counts its clips from: the cutter's own count (media::clipCount). A file the movie layer cannot
    // read counts as lasting 0 seconds, which Split refuses.
    w->setMovieFacts(media::cutFacts(m.path));
    w->oFileText1->setText(split::durationSentence(w->MoviePlayer1Duration));
}

void handOff11(const Movie& m) { sizeHandOff<Window4j>(m); }

void handOff12(const Movie& m) { sizeHandOff<Window4l>(m); }

} // namespace tools
