// The Tools page's buttons: the selected-movie check, the extension test and the hand-off.
#include "core/App.h"
#include "tools/launch/HandOffs.h"
#include "platform/Messages.h"
#include "platform/Text.h"
#include "profile/Window4.h"
#include "tools/common/ToolWindow.h"

#include <QFileInfo>

namespace tools {

namespace {

enum class Test { Accept, Refuse, Any };
struct Button {
    Test test;
    QStringList extensions;
    const char* refusal;   // nullptr: a beep alone
    void (*handOff)(const Movie&);
};

const QStringList kRedizOvad{"3gp", "3g2", "dv", "mov", "m4v", "mp4"};
const char* const kRedizOvadOnly = "Please choose a movie whose format is 3GPP, 3GPP2, DV, M4V, MOV or MP4.";

const Button& button(int number)
{
    static const Button buttons[12] = {
        {Test::Accept, kRedizOvad, kRedizOvadOnly, handOff1},
        {Test::Accept, kRedizOvad, kRedizOvadOnly, handOff2},
        {Test::Refuse, {"mkv"}, "Please choose a movie whose format is not MKV.", handOff3},
        {Test::Accept, kRedizOvad, kRedizOvadOnly, handOff4},
        {Test::Refuse, kRedizOvad, "Please choose a non-RedizOvad-based movie.", handOff5},
        {Test::Any, {}, nullptr, handOff6},
        {Test::Accept, {"mpeg", "mpg"}, "Please choose an MPEG movie with an extension of MPEG or MPG.", handOff7},
        {Test::Refuse, {"wmv", "asf"}, nullptr, handOff8},
        {Test::Refuse, {"m4v", "mov", "mp4"}, nullptr, handOff9},
        {Test::Accept, kRedizOvad, kRedizOvadOnly, handOff10},
        {Test::Accept, {"mkv"}, "Please choose a Matroska movie with an extension of MKV.", handOff11},
        {Test::Accept, {"avi"}, "Please choose an AVI movie with an extension of AVI.", handOff12},
    };
    return buttons[number - 1];
}

} // namespace

bool extensionAccepted(int number, const QString& extension)
{
    if (number < 1 || number > 12) return false;
    const Button& b = button(number);
    const bool listed = b.extensions.contains(extension, Qt::CaseInsensitive);
    switch (b.test) {
    case Test::Accept: return listed;
    case Test::Refuse: return !listed;
    case Test::Any: return true;
    }
    return false;
}

void toolButtonAction(int number)
{
    if (number < 1 || number > 12) return;
    Window4* panel = Window4::existing();
    if (!panel) return;
    const int r = panel->ListIndex();
    const bool rowOk = r >= 0 && r < panel->Listbox1X->ListCount();
    const QString stored = rowOk ? panel->Listbox1X->Cell(r, 2) : QString();
    const QString ref = tools::fileReference(stored);
    if (ref.isEmpty()) {
        const QString title = panel->TextFieldA1->text();
        if (title.isEmpty())
            msg::show(QStringLiteral("No movie file is selected."), panel);
        else
            msg::show(App::instance()->AppTitle + QStringLiteral(" cannot access \"") + title + QStringLiteral("\"."), panel);
        return;
    }
    if (!QFileInfo::exists(ref)) {
        msg::show(QStringLiteral("The selected movie file cannot be found."), panel);
        return;
    }
    const QString ext = text::GetExtension(QFileInfo(ref).fileName());
    const Button& b = button(number);
    if (!extensionAccepted(number, ext)) {
        if (b.refusal)
            msg::show(QString::fromUtf8(b.refusal), panel);
        else
            msg::beep();
        return;
    }
    Movie m;
    m.row = r;
    m.path = ref;
    for (int c = 1; c <= 7; ++c) m.cells << panel->Listbox1Model->Cell(r, c);
    m.sizeBytes = panel->Listbox1X->Cell(r, 21);
    b.handOff(m);
}

} // namespace tools
