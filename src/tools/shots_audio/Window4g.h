#pragma once
// xMPEGa: the raw audio track of an MPEG movie (MPEG audio or AC-3) dumped by mplayer; the window
// lists the movie's audio tracks from mediainfo's report.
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

    QTableView* Listbox1 = nullptr;        // the audio tracks: ID and three format lines
    ListModel* Listbox1Model = nullptr;
    ListModel* OutputListbox1 = nullptr;   // hidden: the report, one line a row
    QPlainTextEdit* OutputField = nullptr; // hidden: the whole report
    QPushButton* AudioButton1 = nullptr;   // out of sight, pushed by the tool button
    QLineEdit* FormatField1 = nullptr;     // hidden: the format of the first listed track

private:
    QString exFile_;                       // the file the running dump writes
};
