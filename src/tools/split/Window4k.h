#pragma once
// sQTime: a movie cut into clips of a given duration by ProgressBar4K.
#include "tools/split/ProgressBar4K.h"
#include "tools/split/SplitForm.h"

class Window4k : public tools::Tool<Window4k>, public split::SettingsBox, public tools::ClipClient {
    Q_OBJECT
public:
    Window4k();

    QLineEdit* DurationField1 = nullptr;   // the clip length in seconds
    QLineEdit* Duration1 = nullptr;        // hidden: the movie's length in seconds, as the clips are counted (media::countingLength)
    QLineEdit* CountField1 = nullptr;      // hidden: the number of clips
    double MoviePlayer1Duration = 0;       // what the movie layer measured when the movie was handed in
    qint64 MoviePlayer1Frames = 0;         // and how many pictures it holds (0: unknown)

    void DurationField1_SelChange();
    void CreateButton1_Action() override;
    tools::ClipRequest clipRequest() const override;

private:
    // The count of clips the fields give (ceil of the length over the clip length), and the most a
    // split may make: one a picture (where the movie's pictures are not known, one a second).
    double clips() const;
    qint64 mostClips() const;
    jobs::EarlierFiles agreed_;   // the files at clips' names the user agreed to have replaced
};
