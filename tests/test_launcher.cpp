// The Tools page of the movie-list panel on a real catalogue: the selected-movie check and each
// button's refusal, as the user meets them.
#include "core/App.h"
#include "mainwindow/Window1.h"
#include "profile/Window4.h"
#include "support/TestSupport.h"
#include "test_panel_fixture.h"

#include <QApplication>
#include <QDir>
#include <QFile>

using namespace testsupport;

namespace {

// Texts the Tools buttons give when they refuse a movie; the tests compare whole strings, so any
// change of wording in the panel has to be copied here.
const char* const kNotMkv = "Please choose a movie whose format is not MKV.";
const char* const kQuickTime = "Please choose a movie whose format is 3GPP, 3GPP2, DV, M4V, MOV or MP4.";
const char* const kNotQuickTime = "Please choose a non-RedizOvad-based movie.";
const char* const kMpeg = "Please choose an MPEG movie with an extension of MPEG or MPG.";
const char* const kMkv = "Please choose a Matroska movie with an extension of MKV.";
const char* const kAvi = "Please choose an AVI movie with an extension of AVI.";
// Not a message: press() returns this when the button beeped instead of speaking, so a beep and a
// refusal can sit in one table.
const char* const kBeep = "BEEP";

class Launcher : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(App::start());
        app = App::existing();
        w = Window4::existing();
        ASSERT_TRUE(app && w);
        // The folder name carries shell syntax and a quote; if a button handed the path to a shell
        // unquoted, the substitution would create "canary" in the current directory, which
        // TearDown checks for.
        folder = home.path("movies; it's $(touch canary)");
        ASSERT_TRUE(QDir().mkpath(folder));
        // Catalogued names; the files exist but for "gone.avi".
        names = {"Clip.MOV", "Concert.mpeg.mkv", "NoDot", "Trailing.", "-rf it's.wmv", "gone.avi", "a.asf"};
        for (const QString& n : names) {
            // "gone.avi" is catalogued but never written, so its row reaches the cannot-be-found
            // refusal.
            if (n != QLatin1String("gone.avi")) ASSERT_TRUE(writeFile(folder + '/' + n, "not really a movie"));
            ASSERT_TRUE(panelfixture::insertMovie(app->myDB, {{"dPlayName", "1"}, {"dTitle", "Title of " + n},
                                                              {"dAddress", folder + '/' + n}, {"dMore2", "18"}}));
        }
        // A row whose address is empty; the first test finds it by its title.
        ASSERT_TRUE(panelfixture::insertMovie(app->myDB, {{"dPlayName", "1"}, {"dTitle", "Nowhere"}, {"dAddress", ""}}));
        panelfixture::fillPanel(w, app->myDB);
    }
    void TearDown() override
    {
        EXPECT_FALSE(QFile::exists(QDir::current().filePath("canary")));
        App::destroy();
    }
    // Presses button b on row r (-1: none) and returns what it said: a message, "BEEP" or "".
    QString press(int row, int b)
    {
        w->setListIndex(row);
        // Both recorders are reset so only this press counts; the check after it allows one
        // message or one beep, never two outcomes.
        rec.messages.clear();
        rec.beeps = 0;
        w->ToolButton_Action(b);
        EXPECT_LE(rec.messages.size() + rec.beeps, 1);
        // QStringList::value(0) gives an empty string when nothing was said, which the tables read
        // as the button going on to its tool.
        return rec.beeps ? QString::fromLatin1(kBeep) : rec.messages.value(0);
    }
    int rowOf(const QString& name) const
    {
        // Matches column 2 on '/' plus the name, so "a.asf" cannot match a longer name ending in
        // it; -1 when absent, which press() would treat as no selection.
        for (int r = 0; r < w->Listbox1X->ListCount(); ++r)
            if (w->Listbox1X->Cell(r, 2).endsWith('/' + name)) return r;
        return -1;
    }

    TempHome home;
    Recorder rec;
    App* app = nullptr;
    Window4* w = nullptr;
    QString folder;
    QStringList names;
};

} // namespace

TEST_F(Launcher, SelectedMovieCheck)
{
    for (int b = 1; b <= 12; ++b) {
        EXPECT_EQ(press(-1, b), QStringLiteral("No movie file is selected.")) << b;
        EXPECT_EQ(press(rowOf("gone.avi"), b), QStringLiteral("The selected movie file cannot be found.")) << b;
    }
    // A row without a usable path, its title shown.
    int nowhere = -1;
    for (int r = 0; r < w->Listbox1X->ListCount(); ++r)
        if (w->Listbox1X->Cell(r, 1) == QLatin1String("Nowhere")) nowhere = r;
    ASSERT_GE(nowhere, 0);
    w->setListIndex(nowhere);
    // The message quotes TextFieldA1, so the title is put there as the panel would show it; only
    // button 6 is tried on this row.
    w->TextFieldA1->setText(QStringLiteral("Nowhere"));
    rec.messages.clear();
    w->ToolButton_Action(6);
    EXPECT_EQ(rec.messages, QStringList{QStringLiteral("Vistrelle cannot access \"Nowhere\".")});
}

TEST_F(Launcher, EachButtonRefusesWhatItCannotTake)
{
    // Each row: a catalogued file name, then what buttons 1 to 12 say ("" = goes on to its tool).
    // Button 4 (xQTime) and the accepted presses of the others are left to the tool tests.
    struct Case { const char* name; QList<const char*> said; };
    // Each list holds 12 entries read by button number minus one. Only the last extension counts:
    // "Concert.mpeg.mkv" gets kMpeg from button 7 yet passes button 11, and "NoDot" and
    // "Trailing." are refused alike.
    const Case cases[] = {
        {"Clip.MOV", {"", "", "", "", kNotQuickTime, "", kMpeg, "", kBeep, "", kMkv, kAvi}},
        {"Concert.mpeg.mkv", {kQuickTime, kQuickTime, kNotMkv, kQuickTime, "", "", kMpeg, "", "", kQuickTime, "", kAvi}},
        {"NoDot", {kQuickTime, kQuickTime, "", kQuickTime, "", "", kMpeg, "", "", kQuickTime, kMkv, kAvi}},
        {"Trailing.", {kQuickTime, kQuickTime, "", kQuickTime, "", "", kMpeg, "", "", kQuickTime, kMkv, kAvi}},
        {"-rf it's.wmv", {kQuickTime, kQuickTime, "", kQuickTime, "", "", kMpeg, kBeep, "", kQuickTime, kMkv, kAvi}},
        {"a.asf", {kQuickTime, kQuickTime, "", kQuickTime, "", "", kMpeg, kBeep, "", kQuickTime, kMkv, kAvi}},
    };
    for (const Case& c : cases) {
        const int row = rowOf(QString::fromUtf8(c.name));
        ASSERT_GE(row, 0) << c.name;
        for (int b = 1; b <= 12; ++b) {
            const QString expected = QString::fromUtf8(c.said[b - 1]);
            // Empty entries are skipped rather than pressed, since an accepted press would start
            // the tool.
            if (expected.isEmpty()) continue;
            EXPECT_EQ(press(row, b), expected) << c.name << ", button " << b;
        }
    }
}
