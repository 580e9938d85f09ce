#pragma once
// sMKV: a Matroska movie split by part size through mkvmerge.
#include "tools/split/SplitForm.h"

class Window4j : public tools::Tool<Window4j>, public split::SizeSplit {
    Q_OBJECT
public:
    Window4j();
    void CreateButton1_Action() override;
};
