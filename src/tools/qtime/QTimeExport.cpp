/*
 * Builds and starts the xQTime export. A fixed table of six output formats, each with video and
 * audio compressors given as ffmpeg options, fills the dialog's menus and feeds the command.
 * exportMovie reads the movie's duration and hands the movie to the dialog through setMovie, which
 * proposes an output beside it. The format menu refills the compressor menus and changes the typed
 * name's extension. Select and Export share confirmed_, so a path already approved in the save
 * dialog is not asked about again. On Export the dialog closes and gives the command, the
 * temporary and final paths, an output check and the duration to the progress window, then clicks
 * its Go button.
 */
#include "tools/qtime/QTimeExport.h"

#include "core/MenuBar1.h"
#include "jobs/Job.h"
#include "media/ExportShape.h"
#include "media/Media.h"
#include "platform/Messages.h"
#include "platform/Programs.h"
#include "platform/Text.h"
#include "media/Tracks.h"
#include "platform/TypedPath.h"
#include "profile/Window4.h"
#include "tools/common/OutputCheck.h"
#include "tools/common/ToolWindow.h"

#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QVBoxLayout>

namespace tools {

// The compressors are rebuilt on each call, but the list is static, so only the first call's
// copies are kept and every call returns that same list. Its order is FormatMenu's order, so the
// menu's indexes index this list directly.
const QList<ExportFormat>& exportFormats()
{
    const ExportCompressor h264{QStringLiteral("H.264"), {"-c:v", "libx264", "-pix_fmt", "yuv420p"}};
    // MPEG-4 Video counts at most 65535 ticks a second.
    const ExportCompressor mpeg4{QStringLiteral("MPEG-4 Video"), {"-c:v", "mpeg4", "-q:v", "3"}, 65535};
    const ExportCompressor mjpeg{QStringLiteral("Photo - JPEG"), {"-c:v", "mjpeg", "-q:v", "3", "-pix_fmt", "yuvj420p"}};
    // H.263's pictures come at a constant rate, at one of its fixed sizes (QCIF: 176 x 144 pixels of
    // 12:11, a 4:3 frame).
    const ExportCompressor h263{QStringLiteral("H.263"), {"-c:v", "h263"}, 0, {176, 144}, {12, 11}};
    const ExportCompressor aac{QStringLiteral("AAC"), {"-c:a", "aac"}};
    const ExportCompressor pcm{QStringLiteral("Linear PCM"), {"-c:a", "pcm_s16le"}};
    // This is the only audio choice of the 3GPP and 3GPP2 formats: AAC downmixed by -ac 1 to one
    // channel and resampled by -ar 16000.
    const ExportCompressor aacPhone{QStringLiteral("AAC, mono 16 kHz"), {"-c:a", "aac", "-ac", "1", "-ar", "16000"}};
    static const QList<ExportFormat> formats{
        {QStringLiteral("MOV"), QStringLiteral("mov"), QStringLiteral("mov"), {h264, mpeg4, mjpeg}, {aac, pcm}},
        {QStringLiteral("MP4"), QStringLiteral("mp4"), QStringLiteral("mp4"), {h264, mpeg4}, {aac}},
        {QStringLiteral("M4V"), QStringLiteral("m4v"), QStringLiteral("ipod"), {h264}, {aac}},
        {QStringLiteral("3GPP"), QStringLiteral("3gp"), QStringLiteral("3gp"), {h264, h263}, {aacPhone}},
        {QStringLiteral("3GPP2"), QStringLiteral("3g2"), QStringLiteral("3g2"), {h263}, {aacPhone}},
        {QStringLiteral("DV"), QStringLiteral("dv"), QStringLiteral("dv"),
         // DV's 4:3 frames, with the pixel shapes ffmpeg writes and reads for them.
         {{QStringLiteral("DV PAL"), {"-target", "pal-dv"}, 0, {720, 576}, {16, 15}},
          {QStringLiteral("DV NTSC"), {"-target", "ntsc-dv"}, 0, {720, 480}, {8, 9}}},
         {{QStringLiteral("Linear PCM"), {}}}, false},
    };
    return formats;
}

// The text that text::GetExtension returns is chopped from the name, together with the dot before
// it, and then the new extension is added. Example: if it gives "mp4" for "/films/a.mp4", then
// "mov" yields "/films/a.mov". A name where it gives nothing, such as "clip", becomes "clip.mov".
QString proposedOutput(const QString& movie, const QString& extension)
{
    const QFileInfo fi(movie);
    QString name = fi.fileName();
    const QString ext = text::GetExtension(name);
    if (!ext.isEmpty()) name.chop(ext.size() + 1);
    return QDir(fi.absolutePath()).filePath(name + QLatin1Char('.') + extension);
}

ExportTracks exportTracks(const QString& movie)
{
    ExportTracks chosen;
    const QList<media::Track> all = media::tracks(movie);
    // An empty track list leaves known false and every index at -1. exportCommand then adds no
    // -map options, and ffmpeg picks the streams itself.
    if (all.isEmpty()) return chosen;
    chosen.known = true;
    // Of several tracks of a kind, the first the movie plays, else the first; a cover picture only
    // when the movie has no other.
    auto pick = [&all](media::Track::Kind kind, bool covers) {
        int first = -1;
        for (const media::Track& t : all) {
            if (t.kind != kind || t.cover != covers) continue;
            if (t.enabled) return t.index;
            if (first < 0) first = t.index;
        }
        return first;
    };
    chosen.picture = pick(media::Track::Kind::Picture, false);
    // Cover pictures are tried only when the movie has no picture track that is not a cover.
    if (chosen.picture < 0) chosen.picture = pick(media::Track::Kind::Picture, true);
    chosen.sound = pick(media::Track::Kind::Sound, false);
    for (const media::Track& t : all) {
        if (t.kind == media::Track::Kind::Subtitles && t.text) chosen.subtitles << t.index;
        // The clock is copied only from the chosen picture track. With no picture chosen, clockDen
        // stays 0, which exportCommand treats as unknown.
        if (t.index == chosen.picture) chosen.clockNum = t.clockNum, chosen.clockDen = t.clockDen;
    }
    return chosen;
}

QStringList exportCommand(const QString& ffmpeg, const QString& movie, const QString& output, int format, int video,
                          int audio, const ExportTracks& tracks)
{
    // Indexes out of range are clamped. A combo box's -1 (nothing chosen) takes the first entry,
    // and an index past the end takes the last.
    const ExportFormat& f = exportFormats().at(qBound(0, format, int(exportFormats().size()) - 1));
    const ExportCompressor& v = f.video.at(qBound(0, video, int(f.video.size()) - 1));
    QStringList words{ffmpeg, "-nostdin", "-nostats", "-progress", "pipe:1"};
    // This one flag decides both the subtitle -map options and the -c:s option, so a format either
    // gets both or neither.
    const bool subtitles = f.subtitles && tracks.known && !tracks.subtitles.isEmpty();
    // The picture as players show it: turned by our filters to the nearest right angle, its pixels'
    // shape kept (every format here stores it), or boxed in a fixed frame.
    const media::ExportPicture picture = media::exportPicture(movie, tracks.known ? tracks.picture : -1);
    // When no picture is found there are no filters. A compressor with a fixed frame gets boxed
    // filters, and any other keeps the picture's own size and pixel shape.
    const QString filters = !picture.found     ? QString()
                            : v.frame.isEmpty() ? media::keptShapeFilters(picture)
                                                : media::boxedFilters(picture, v.frame, v.frameShape);
    words << media::ffmpegInput(movie, picture, filters, tracks.known ? tracks.picture : -1, tracks.known);
    // Only the sound and subtitle streams are mapped here, after the input. The picture's index
    // goes to ffmpegInput instead.
    if (tracks.known) {
        auto map = [&words](int index) { words << QStringLiteral("-map") << QStringLiteral("0:%1").arg(index); };
        if (tracks.sound >= 0) map(tracks.sound);
        if (subtitles)
            for (int s : tracks.subtitles) map(s);
    }
    words << v.args;
    if (v.finestClock != 0) {
        // Every picture at its own time: ffmpeg would otherwise make the pictures of a movie whose
        // rate changes (a phone's) one rate it reads from the movie, repeating and dropping
        // pictures. The compressor counts time on the movie's own clock where it can; a finer one
        // in 60000ths of a second, which hold the common rates' steps (1/24, 1/25, 1001/30000 ...)
        // exactly and put any other picture within 1/120000 s of its time.
        const bool ownClock = v.finestClock < 0 || (tracks.clockDen > 0 && tracks.clockDen <= v.finestClock);
        // The movie's clock is named where it is known: a picture filtered in a graph of its own (a
        // turned movie's) has no input stream behind it for ffmpeg's "-1" to take the clock from.
        const QString own = tracks.clockDen > 0 ? QStringLiteral("%1/%2").arg(tracks.clockNum).arg(tracks.clockDen) : QStringLiteral("-1");
        words << "-fps_mode" << "vfr" << "-enc_time_base:v" << (ownClock ? own : QStringLiteral("1/60000"));
    }
    // The audio index is clamped like the video index, so a bad index still yields one of the
    // format's audio entries.
    words << f.audio.at(qBound(0, audio, int(f.audio.size()) - 1)).args;
    if (subtitles) words << "-c:s" << "mov_text";
    // The muxer is named with -f, so the written format does not depend on the temporary output
    // name's extension.
    words << "-f" << f.muxer << output;
    return words;
}

void exportMovie(const QString& movie)
{
    // A negative duration is taken to mean the media layer cannot read the movie. The message is
    // parented to the panel when one exists.
    const double seconds = media::duration(movie);
    if (seconds < 0) {
        msg::show(QStringLiteral("No movie has been selected"), Window4::existing());
        return;
    }
    QTimeExportDialog::instance()->setMovie(movie, seconds);
}

} // namespace tools

QTimeExportDialog::QTimeExportDialog()
{
    setObjectName(QStringLiteral("QTimeExportDialog"));
    setWindowTitle(QStringLiteral("Export"));
    // The window is an application-modal dialog with only a title and a close box.
    // WA_DeleteOnClose frees it on each close, including the close in ExportButton1_Action.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowModality(Qt::ApplicationModal);
    setAttribute(Qt::WA_DeleteOnClose);

    Content = MenuBar1::installWithContent(this, 480, 190);

    auto label = [this](const QString& text, int top) {
        auto* l = new QLabel(text, Content);
        l->setGeometry(20, top, 80, 22);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    };
    auto menu = [this](const char* name, int top) {
        auto* m = new QComboBox(Content);
        m->setObjectName(QString::fromLatin1(name));
        m->setGeometry(110, top, 240, 22);
        return m;
    };
    label(QStringLiteral("Format:"), 20);
    FormatMenu = menu("FormatMenu", 20);
    label(QStringLiteral("Video:"), 50);
    VideoMenu = menu("VideoMenu", 50);
    label(QStringLiteral("Sound:"), 80);
    AudioMenu = menu("AudioMenu", 80);
    label(QStringLiteral("Save as:"), 110);
    OutField1 = new QLineEdit(Content);
    OutField1->setObjectName(QStringLiteral("OutField1"));
    OutField1->setGeometry(110, 110, 264, 22);
    SetButton1 = new QPushButton(QStringLiteral("Select"), Content);
    SetButton1->setObjectName(QStringLiteral("SetButton1"));
    SetButton1->setGeometry(384, 110, 76, 22);
    CancelButton1 = new QPushButton(QStringLiteral("Cancel"), Content);
    CancelButton1->setObjectName(QStringLiteral("CancelButton1"));
    CancelButton1->setGeometry(298, 152, 76, 22);
    ExportButton1 = new QPushButton(QStringLiteral("Export"), Content);
    ExportButton1->setObjectName(QStringLiteral("ExportButton1"));
    ExportButton1->setGeometry(384, 152, 76, 22);
    // Auto-default is off on all three buttons, so Return is not taken by whichever button has
    // focus. keyPressEvent maps Return and Enter to Export.
    for (QPushButton* b : {SetButton1, CancelButton1, ExportButton1}) b->setAutoDefault(false);

    for (const tools::ExportFormat& f : tools::exportFormats()) FormatMenu->addItem(f.name);
    connect(FormatMenu, &QComboBox::currentIndexChanged, this, [this] { FormatMenu_Change(); });
    connect(SetButton1, &QPushButton::clicked, this, [this] { SetButton1_Action(); });
    connect(CancelButton1, &QPushButton::clicked, this, [this] { close(); });
    connect(ExportButton1, &QPushButton::clicked, this, [this] { ExportButton1_Action(); });
    // The explicit call fills the compressor menus for the first format, because the signal was
    // connected after the items were added. The output field is still empty here, so the call
    // returns before changing it.
    FormatMenu_Change();
}

void QTimeExportDialog::eventOpen()
{
    // The dialog is centred horizontally over the panel and aligned with the panel's top.
    if (Window4* panel = Window4::existing()) move(int(panel->Left() + (panel->Width() - width()) / 2.0), panel->Top());
    show();
    raise();
    activateWindow();
}

void QTimeExportDialog::setMovie(const QString& movie, double seconds)
{
    movie_ = movie;
    seconds_ = seconds;
    // A new movie drops any earlier save-dialog approval. If the proposed file exists, Export then
    // asks about replacing it.
    confirmed_.clear();
    text::showFromStart(OutField1, tools::proposedOutput(movie, tools::exportFormats().at(FormatMenu->currentIndex()).extension));
}

void QTimeExportDialog::FormatMenu_Change()
{
    // qMax keeps an index of -1 from reaching at(); it can occur while the menu is being filled.
    const tools::ExportFormat& f = tools::exportFormats().at(qMax(0, FormatMenu->currentIndex()));
    VideoMenu->clear();
    for (const tools::ExportCompressor& c : f.video) VideoMenu->addItem(c.name);
    AudioMenu->clear();
    for (const tools::ExportCompressor& c : f.audio) AudioMenu->addItem(c.name);
    // The output keeps its name and place as typed and takes the format's extension.
    const QString current = OutField1->text();
    // An empty field, or one ending in a slash, is left as typed. Example: "/out/clip.mp4" becomes
    // "/out/clip.mov" when MOV is chosen, and "clip" becomes "clip.mov".
    if (current.isEmpty() || current.endsWith(QLatin1Char('/'))) return;
    const qsizetype slash = current.lastIndexOf(QLatin1Char('/'));
    QString name = current.mid(slash + 1);
    const QString ext = text::GetExtension(name);
    if (!ext.isEmpty()) name.chop(ext.size() + 1);
    text::showFromStart(OutField1, current.left(slash + 1) + name + QLatin1Char('.') + f.extension);
    // The renamed path is no longer the one the save dialog approved, so the approval is dropped.
    confirmed_.clear();
}

typedpath::Outcome QTimeExportDialog::typedOutput() const
{
    // A relative name is resolved against the movie's folder, not against the working directory.
    return typedpath::resolve(OutField1->text(), QFileInfo(movie_).absolutePath());
}

QString QTimeExportDialog::output() const
{
    const typedpath::Outcome o = typedOutput();
    return o.kind == typedpath::Outcome::File ? o.path : QString();
}

void QTimeExportDialog::SetButton1_Action()
{
    const tools::ExportFormat& f = tools::exportFormats().at(FormatMenu->currentIndex());
    // The save dialog opens at the field's file when the field resolves to one. Otherwise it opens
    // at a fresh proposal for the current format.
    const QString start = output().isEmpty() ? tools::proposedOutput(movie_, f.extension) : output();
    const QString chosen =
        msg::saveFile(QStringLiteral("Export"), start, {QStringLiteral("%1 movie (*.%2)").arg(f.name, f.extension)}, this);
    if (chosen.isEmpty()) return;
    // The save dialog has already asked about replacing this path. Export compares against it, so
    // it asks again only when the field names a different path.
    confirmed_ = QFileInfo(chosen).absoluteFilePath();
    text::showFromStart(OutField1, confirmed_);
}

void QTimeExportDialog::ExportButton1_Action()
{
    if (OutField1->text().isEmpty()) {
        msg::show(QStringLiteral("Please set the file destination."), this);
        return;
    }
    // The field is taken as typed: a path, or a name (or a path) in the movie's folder.
    const typedpath::Outcome typed = typedOutput();
    if (typed.kind == typedpath::Outcome::Refused) {
        msg::show(typed.why, this);
        return;
    }
    if (typed.kind == typedpath::Outcome::Folder) {
        msg::show(QStringLiteral("\"%1\" is a folder. Please add the name of the file to write.").arg(typed.path), this);
        return;
    }
    const QString dest = typed.path;
    if (!tools::ToolWindow::folderTakesFiles(QFileInfo(dest).absolutePath(), this)) return;
    if (!tools::ToolWindow::destinationIsNotMovie(dest, movie_)) return;
    // The replace question is skipped only when dest equals the path the save dialog approved.
    if (dest != confirmed_ && !tools::ToolWindow::replaceConfirmed(dest, this)) return;
    // ffmpeg writes to a temporary file beside the destination. expectOutput then ties that file
    // to the final path.
    const QString tmp = jobs::temporaryBeside(dest);
    const QStringList words = tools::exportCommand(tools::ToolWindow::program(QStringLiteral("ffmpeg")), movie_, tmp,
                                                  FormatMenu->currentIndex(), VideoMenu->currentIndex(),
                                                  AudioMenu->currentIndex(), tools::exportTracks(movie_));
    // seconds_ is read into a local before close(), which schedules this dialog's deletion.
    const double seconds = seconds_;
    close();
    QTimeExportProgress* p = QTimeExportProgress::instance();
    p->InputField1->setText(programs::join(words));
    p->expectOutput(tmp, dest);
    p->setOutputCheck(tools::outputCheck(movie_, tmp, tools::Makes::Movie));
    // The duration lets the bar read ffmpeg's -progress times as a fraction. Clicking Go starts
    // the job with everything set above.
    p->setProgressKind(jobs::ProgressKind::FfmpegProgress, seconds);
    p->GoButton1->click();
}

void QTimeExportDialog::keyPressEvent(QKeyEvent* e)
{
    // Escape acts as Cancel, and Return or Enter acts as Export. Every other key goes to QWidget's
    // handling.
    if (e->key() == Qt::Key_Escape) return CancelButton1->click();
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) return ExportButton1->click();
    QWidget::keyPressEvent(e);
}

void QTimeExportDialog::Event_EnableMenuItems() { MenuBar1::lockForDialog(); }

QTimeExportProgress::QTimeExportProgress()
    : ShellProgressWindow(QStringLiteral("QTimeExportProgress"), nullptr, tools::panelRect, jobs::ProgressKind::FfmpegProgress)
{
    OutputField->setObjectName(QStringLiteral("OutputField"));
}
