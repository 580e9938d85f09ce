#pragma once
// sQTime: a movie cut into clips of a given duration by ProgressBar4K.
#include "media/Media.h"
#include "tools/split/ProgressBar4K.h"
#include "tools/split/SplitForm.h"

class Window4k : public tools::Tool<Window4k>, public split::SettingsBox, public tools::ClipClient {
    Q_OBJECT
public:
    Window4k();

    QLineEdit* DurationField1 = nullptr;   // the clip length in seconds
    QLineEdit* Duration1 = nullptr;        // hidden: the movie's length in seconds (its time line's, media::cutFacts)
    QLineEdit* CountField1 = nullptr;      // hidden: the number of clips
    double MoviePlayer1Duration = 0;       // what the movie layer measured when the movie was handed in
    media::CutFacts MoviePlayer1Facts;     // and what the clips are counted from

    // The movie handed in: its facts, and Duration1 its length.
    void setMovieFacts(const media::CutFacts& facts);

    void DurationField1_SelChange();
    void CreateButton1_Action() override;
    tools::ClipRequest clipRequest() const override;

private:
    // The count of clips of the clip length in the field, as the cutter writes them (media::clipCount):
    // of the movie handed in while Duration1 holds its length; of a time line of Duration1's length
    // where Duration1 was written otherwise (a script, a test).
    double clips() const;
    // The most clips a split may make: one a second of the time line (more can only come of a clip
    // length the field does not take).
    qint64 mostClips() const;
    jobs::EarlierFiles agreed_;   // the files at clips' names the user agreed to have replaced
    // The movie handed in could not be read (not opened, nothing in it to cut, none of its packets
    // read): it counts as lasting 0 seconds, and Split says that it cannot be read.
    bool unreadable_ = false;
};
