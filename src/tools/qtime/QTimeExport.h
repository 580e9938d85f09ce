#pragma once
// xQTime: the selected movie exported again as MOV, MP4, M4V, 3GPP, 3GPP2 or DV. Our export
// dialog takes the format, its compressors and the output's name and place; a modal progress
// window runs Debian's ffmpeg as a job (temporary output beside the destination, moved onto it
// only on success; the cancel icon or close box stops it and leaves no file).
#include "jobs/ProgressWindow.h"
#include "media/Turn.h"
#include "platform/TypedPath.h"
#include "platform/Windows.h"

#include <QComboBox>
#include <QLineEdit>
#include <QList>
#include <QPushButton>
#include <QStringList>
#include <QWidget>

namespace tools {

struct ExportCompressor {
    QString name;          // as the dialog lists it
    QStringList args;      // ffmpeg's options for it
    // A picture compressor's timing: the most ticks a second its clock can count (-1: any), each
    // picture keeping its own time; 0 for pictures at one constant rate (the format's, or the one
    // ffmpeg reads from the movie).
    int finestClock = -1;
    // A compressor whose pictures have one size and pixel shape (DV, H.263): the movie's picture is
    // boxed in that frame at the shape players show it (media/ExportShape.h). Empty: any size, the
    // picture's own pixels and their shape kept (the formats store it).
    QSize frame;
    media::PixelShape frameShape;
};

struct ExportFormat {
    QString name;          // as the dialog lists it ("3GPP")
    QString extension;     // "3gp"
    QString muxer;         // ffmpeg's format name
    QList<ExportCompressor> video, audio;
    bool subtitles = true; // takes text subtitles (as 3GPP timed text)
};

// The tracks an export carries (their numbers in the movie): the picture and the sound the movie
// plays (-1: none) and its subtitles held as text; subtitles held as pictures are left out (3GPP
// timed text is text). Unknown (a movie the libraries cannot read): ffmpeg chooses.
struct ExportTracks {
    bool known = false;
    int picture = -1, sound = -1;
    QList<int> subtitles;
    int clockNum = 1, clockDen = 0;   // the picture's clock (its time base): one tick is num/den s; den 0 when unknown
};
ExportTracks exportTracks(const QString& movie);

// The six formats, in the dialog's order.
const QList<ExportFormat>& exportFormats();

// The movie's folder and name (less its extension) with the format's extension.
QString proposedOutput(const QString& movie, const QString& extension);

// The whole command of one export: ffmpeg reads `movie` and writes `output` (a temporary name)
// with the chosen format and compressors (indexes into exportFormats() and its lists), carrying
// `tracks` of the movie. The picture is turned by our own filters (ffmpeg runs with -noautorotate)
// and keeps the shape players show it at; the output carries no turn.
QStringList exportCommand(const QString& ffmpeg, const QString& movie, const QString& output, int format, int video,
                          int audio, const ExportTracks& tracks = {});

// The xQTime button's action for an accepted movie: "No movie has been selected" when our media
// layer cannot read it, else the export dialog.
void exportMovie(const QString& movie);

} // namespace tools

class QTimeExportDialog : public QWidget, public SingleWindow<QTimeExportDialog> {
    Q_OBJECT
public:
    QTimeExportDialog();

    QWidget* Content = nullptr;
    QComboBox* FormatMenu = nullptr;
    QComboBox* VideoMenu = nullptr;
    QComboBox* AudioMenu = nullptr;
    QLineEdit* OutField1 = nullptr;        // the output: a path, or a name in the movie's folder
    QPushButton* SetButton1 = nullptr;     // "Select": the save dialog
    QPushButton* CancelButton1 = nullptr;
    QPushButton* ExportButton1 = nullptr;

    void eventOpen();
    // The movie to export and its length in seconds (for the bar); proposes the output.
    void setMovie(const QString& movie, double seconds);
    Q_INVOKABLE void Event_EnableMenuItems();

    void FormatMenu_Change();
    void SetButton1_Action();
    void ExportButton1_Action();

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    typedpath::Outcome typedOutput() const;   // the field as typed, a name taken in the movie's folder
    QString output() const;                // the output as an absolute path ("" when none)
    QString movie_;
    double seconds_ = 0;
    QString confirmed_;                    // the output the save dialog already asked about
};

// The export's modal progress: the bar follows ffmpeg's -progress report.
class QTimeExportProgress : public jobs::ShellProgressWindow, public SingleWindow<QTimeExportProgress> {
    Q_OBJECT
public:
    QTimeExportProgress();
};
