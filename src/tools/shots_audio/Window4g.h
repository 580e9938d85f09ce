#pragma once
// xMPEGa: the raw audio track of an MPEG movie (MPEG audio or AC-3), the chosen track copied by
// ffmpeg as it is; the window lists the movie's audio tracks from mediainfo's report.
#include "media/SoundTracks.h"
#include "platform/ListModel.h"
#include "tools/common/ToolWindow.h"

class QPlainTextEdit;
class QTableView;

class Window4g : public tools::Tool<Window4g> {
    Q_OBJECT
public:
    Window4g();
    void CreateButton1_Action() override;
    void AudioButton1_Action();   // the track list from OutputListbox1
    void Timer1_Action();         // the size poll
    QString saveFilter() const override;

    // The track the export copies, by its place among `tracks` (the movie's sound tracks, in FFmpeg's
    // order): the one the list's selected row names, else its first row's, else the movie's first
    // sound track; -1 without any.
    int chosenTrack(const QList<media::SoundTrack>& tracks) const;
    // ffmpeg's words that copy sound track `track` (FFmpeg's "0:a:N"), of codec `codec`, into `output`.
    static QStringList copyWords(const QString& ffmpeg, const QString& movie, int track, const QString& codec,
                                 const QString& output);
    // The refusal of a track that is neither MPEG audio nor AC-3 ("The movie's sound track is PCM,
    // which cannot be saved as MPEG audio."); "" for one that is.
    static QString notMpegAudio(const QString& codec);

    QTableView* Listbox1 = nullptr;        // the audio tracks: ID and three format lines
    ListModel* Listbox1Model = nullptr;
    ListModel* OutputListbox1 = nullptr;   // hidden: the report, one line a row
    QPlainTextEdit* OutputField = nullptr; // hidden: the whole report
    QPushButton* AudioButton1 = nullptr;   // out of sight, pushed by the tool button
    QLineEdit* FormatField1 = nullptr;     // hidden: the format of the first listed track

private:
    QString exFile_;                       // the file the running dump writes
};
