#pragma once
// sAVI: an AVI movie split by part size through our avisplit.
#include "tools/split/SplitForm.h"

class Window4l : public tools::Tool<Window4l>, public split::SizeSplit {
    Q_OBJECT
public:
    Window4l();
    void CreateButton1_Action() override;
};
