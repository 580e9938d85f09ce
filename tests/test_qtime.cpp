// xQTime's export through ffmpeg and sQTime's split window on real movies, in a folder whose name
// holds a blank, a quote and $(touch canary).
#include "tools/launch/HandOffs.h"
#include "tools/split/ProgressBar4K.h"
#include "tools/qtime/QTimeExport.h"
#include "platform/Windows.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>

#include <unistd.h>

using namespace testsupport;

namespace {

const auto* g_env = ::testing::AddGlobalTestEnvironment(new StartedProgram);

// Seconds of a movie as ffprobe reads them (edit lists applied); -1 when it reads none.
double probedSeconds(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("ffprobe"), {"-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", path});
    if (!p.waitForFinished(30000) || p.exitCode() != 0) return -1;
    bool ok = false;
    const double s = QString::fromUtf8(p.readAllStandardOutput()).trimmed().toDouble(&ok);
    return ok ? s : -1;
}

template <class W>
bool gone(const QPointer<W>& w)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return w.isNull();
}

// Stand-in for the sQTime tool window: the fields the split window reads and DoneField1.
class StandIn4k : public QWidget, public SingleWindow<StandIn4k>, public tools::ClipClient {
public:
    StandIn4k()
    {
        for (const char* n : {"InputField1", "CountField1", "DurationField1", "OutField1", "DoneField1"}) {
            auto* f = new QLineEdit(this);
            f->setObjectName(QString::fromLatin1(n));
        }
    }
    void eventOpen() {}
    tools::ClipRequest clipRequest() const override
    {
        return {get("InputField1"), get("DurationField1"), get("CountField1"), get("OutField1")};
    }
    void jobDone() override
    {
        set("DoneField1", QString());
        set("DoneField1", QStringLiteral("1"));
    }
    void set(const char* name, const QString& text) { findChild<QLineEdit*>(QString::fromLatin1(name))->setText(text); }
    QString get(const char* name) const { return findChild<QLineEdit*>(QString::fromLatin1(name))->text(); }
};

class QTimeJobs : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ProgressBar4K::link = jobs::linkTo<StandIn4k, tools::ClipClient>();
        dir_ = new QTemporaryDir;
        folder_ = dir_->path() + QStringLiteral("/it's a $(touch canary) folder");
        QDir().mkpath(folder_);
        // 25 s, a key frame every 4 s.
        ASSERT_TRUE(makeMovie(folder_ + QStringLiteral("/Trip.mov"), 25, QStringLiteral("160x120"), {"-g", "100"}));
    }
    static void TearDownTestSuite()
    {
        delete dir_;
        dir_ = nullptr;
    }
    void TearDown() override
    {
        for (const QString& d : {dir_->path(), folder_, QDir::currentPath()})
            EXPECT_FALSE(QFile::exists(d + QStringLiteral("/canary"))) << d.toStdString();
        // No temporary is left behind by a job.
        EXPECT_TRUE(QDir(folder_).entryList({".vistrelle*"}, QDir::Files | QDir::Hidden).isEmpty());
        if (StandIn4k* w = StandIn4k::existing()) delete w;
    }
    QString path(const QString& name) const { return folder_ + QLatin1Char('/') + name; }
    static QString movie() { return folder_ + QStringLiteral("/Trip.mov"); }

    // Opens the export dialog on a movie, sets the format (and the output when given) and exports;
    // true when the progress window has come and gone.
    bool exportMovie(const QString& film, int format, const QString& out = QString(), int video = 0, int audio = 0)
    {
        tools::handOff4(tools::Movie{0, film, {}, {}});
        QTimeExportDialog* d = QTimeExportDialog::existing();
        EXPECT_TRUE(d) << rec.messages.join("|").toStdString();
        if (!d) return false;
        d->FormatMenu->setCurrentIndex(format);
        d->VideoMenu->setCurrentIndex(video);
        d->AudioMenu->setCurrentIndex(audio);
        if (!out.isEmpty()) d->OutField1->setText(out);
        d->ExportButton1->click();
        QPointer<QWidget> p = QTimeExportProgress::existing();
        if (!p) return false;
        return waitFor([&] { return gone(p); }, 120000);
    }

    Recorder rec;
    static inline QTemporaryDir* dir_ = nullptr;
    static inline QString folder_;
};

TEST_F(QTimeJobs, ExportsEveryFormatAndCompressorWithTheMoviesLength)
{
    const QString source = path(QStringLiteral("-Short 'one' $(touch canary).mp4"));
    ASSERT_TRUE(makeMovie(source, 3));
    const auto& formats = tools::exportFormats();
    for (int f = 0; f < formats.size(); ++f)
        for (int v = 0; v < formats[f].video.size(); ++v) {
            SCOPED_TRACE(formats[f].name.toStdString() + " " + formats[f].video[v].name.toStdString());
            const QString out = path(QStringLiteral("out %1 %2.%3").arg(f).arg(v).arg(formats[f].extension));
            ASSERT_TRUE(exportMovie(source, f, out, v, formats[f].audio.size() - 1));
            EXPECT_TRUE(rec.messages.isEmpty()) << rec.messages.join("|").toStdString();
            EXPECT_NEAR(probedSeconds(out), 3.0, 0.15);
        }
}

TEST_F(QTimeJobs, ProposesTheMoviesNameRefusesTheMovieItselfAndTakesAPlainName)
{
    const QString source = path(QStringLiteral("Trip two.mp4"));
    ASSERT_TRUE(makeMovie(source, 2));
    const QByteArray before = readAll(source).toUtf8();
    tools::handOff4(tools::Movie{0, source, {}, {}});
    QTimeExportDialog* d = QTimeExportDialog::existing();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->OutField1->text(), path(QStringLiteral("Trip two.mov")));
    d->FormatMenu->setCurrentIndex(1);   // MP4: the proposal is the movie itself
    EXPECT_EQ(d->OutField1->text(), source);
    d->ExportButton1->click();
    EXPECT_EQ(rec.messages, QStringList{"The destination cannot be the selected movie."});
    EXPECT_FALSE(QTimeExportProgress::existing());
    EXPECT_EQ(readAll(source).toUtf8(), before);

    // A folder that takes no file (for the super-user, /sys): said before anything runs.
    QString locked = path(QStringLiteral("locked"));
    QDir().mkpath(locked);
    if (::geteuid() == 0) locked = QStringLiteral("/sys");
    else QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner);
    rec.messages.clear();
    d->OutField1->setText(locked + QStringLiteral("/Trip.mov"));
    d->ExportButton1->click();
    EXPECT_EQ(rec.messages, QStringList{QStringLiteral("The folder \"%1\" cannot be written: Permission denied.").arg(locked)});
    EXPECT_FALSE(QTimeExportProgress::existing());

    d->OutField1->setText(QStringLiteral("Trip three.mp4"));   // a name: beside the movie
    d->ExportButton1->click();
    QPointer<QWidget> p = QTimeExportProgress::existing();
    ASSERT_TRUE(p);
    ASSERT_TRUE(waitFor([&] { return gone(p); }, 60000));
    EXPECT_NEAR(probedSeconds(path(QStringLiteral("Trip three.mp4"))), 2.0, 0.15);
}

TEST_F(QTimeJobs, CancelAndFailureLeaveNoFile)
{
    // Cancel while ffmpeg writes.
    const QString longer = path(QStringLiteral("Long.mov"));
    ASSERT_TRUE(makeMovie(longer, 60, QStringLiteral("640x360"), {"-c:v", "mpeg4"}));
    tools::handOff4(tools::Movie{0, longer, {}, {}});
    QTimeExportDialog::existing()->ExportButton1->click();   // MOV, H.264: "Long.mov" is the movie
    EXPECT_EQ(rec.messages.size(), 1);
    QTimeExportDialog::existing()->FormatMenu->setCurrentIndex(2);
    QTimeExportDialog::existing()->ExportButton1->click();
    QPointer<QTimeExportProgress> p = QTimeExportProgress::existing();
    ASSERT_TRUE(p);
    ASSERT_TRUE(waitFor([&] { return p->Value() > 0; }, 60000));
    const qint64 pid = p->job()->pid();
    p->cancel();
    EXPECT_TRUE(waitFor([&] { return gone(p) && ::kill(pid_t(pid), 0) != 0; }, 10000));
    EXPECT_TRUE(waitFor([&] { return QDir(folder_).entryList({".vistrelle*"}, QDir::Files | QDir::Hidden).isEmpty(); }));
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("Long.m4v"))));
    EXPECT_EQ(rec.messages.size(), 1);

    // H.264 refuses odd sizes: ffmpeg fails, its message is shown, nothing is left.
    const QString odd = path(QStringLiteral("Odd.mov"));
    ASSERT_TRUE(makeMovie(odd, 2, QStringLiteral("161x121"), {"-c:v", "png"}));
    ASSERT_TRUE(exportMovie(odd, 1));
    ASSERT_EQ(rec.messages.size(), 2);
    EXPECT_TRUE(rec.messages.last().startsWith(QStringLiteral("ffmpeg has failed (exit status "))) << rec.messages.last().toStdString();
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("Odd.mp4"))));
}

TEST_F(QTimeJobs, AFileOurMediaLayerCannotReadIsNoMovie)
{
    const QString fake = path(QStringLiteral("Fake.mov"));
    ASSERT_TRUE(writeFile(fake, "not a movie at all"));
    tools::handOff4(tools::Movie{0, fake, {}, {}});
    EXPECT_EQ(rec.messages, QStringList{"No movie has been selected"});
    EXPECT_FALSE(QTimeExportDialog::existing());
}

TEST(ClipNames, DropFourCharactersOfTheFileNameOnly)
{
    const struct { const char* destination; int number; const char* clip; } cases[] = {
        {"/m/Trip.mov", 1, "/m/Trip_1.mov"},
        {"/m/Trip.mov", 12, "/m/Trip_12.mov"},
        {"/m/Clips", 2, "/m/C_2.mov"},
        {"/m/a.b/ab", 3, "/m/a.b/_3.mov"},
    };
    for (const auto& c : cases) EXPECT_EQ(tools::clipPath(QString::fromUtf8(c.destination), c.number), QString::fromUtf8(c.clip));
}

// Starts a split of the test movie through a stand-in Window4k; returns the progress window.
ProgressBar4K* startSplit(const QString& film, const QString& destination, int count, int seconds, QList<int>* bar)
{
    StandIn4k* tool = StandIn4k::instance();
    tool->set("InputField1", film);
    tool->set("CountField1", QString::number(count));
    tool->set("DurationField1", QString::number(seconds));
    tool->set("OutField1", destination);
    ProgressBar4K* p = ProgressBar4K::instance();
    EXPECT_EQ(p->Maximum(), 999);
    QObject::connect(p->ProgressBar1, &QProgressBar::valueChanged, p, [bar](int v) { bar->append(v); });
    p->GoButton1->click();
    return p;
}

TEST_F(QTimeJobs, SplitCutsClipsOfTheLengthAndReplacesAnOldClipOnlyWithAWholeOne)
{
    ASSERT_TRUE(writeFile(path(QStringLiteral("Trip_2.mov")), "left from an earlier split"));
    QList<int> bar;
    QPointer<QWidget> p = startSplit(movie(), path(QStringLiteral("Trip.mov")), 3, 10, &bar);
    ASSERT_TRUE(waitFor([&] { return gone(p); }, 60000));
    EXPECT_EQ(StandIn4k::instance()->get("DoneField1"), QStringLiteral("1"));
    EXPECT_EQ(bar, (QList<int>{33, 66, 100}));
    EXPECT_TRUE(rec.messages.isEmpty());
    const double expected[] = {10, 10, 5};
    for (int i = 1; i <= 3; ++i) EXPECT_NEAR(probedSeconds(path(QStringLiteral("Trip_%1.mov").arg(i))), expected[i - 1], 0.1) << i;
    EXPECT_NEAR(probedSeconds(movie()), 25, 0.1);
    // A clip is an ordinary new file of the user's: readable by others as the umask allows, not private.
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("Trip_1.mov"))).permissions() & QFileDevice::ReadOther);
    for (int i = 1; i <= 3; ++i) QFile::remove(path(QStringLiteral("Trip_%1.mov").arg(i)));
}

TEST_F(QTimeJobs, SplitStopsBeforeWritingOverTheMovie)
{
    const QString film = path(QStringLiteral("Cut_2.mov"));
    ASSERT_TRUE(QFile::copy(movie(), film));
    QList<int> bar;
    QPointer<QWidget> p = startSplit(film, path(QStringLiteral("Cut.mov")), 3, 10, &bar);
    ASSERT_TRUE(waitFor([&] { return gone(p); }));
    EXPECT_EQ(rec.messages, QStringList{"The destination cannot be the selected movie."});
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("Cut_1.mov"))));
    EXPECT_NEAR(probedSeconds(film), 25, 0.1);
    EXPECT_TRUE(StandIn4k::instance()->get("DoneField1").isEmpty());
}

TEST_F(QTimeJobs, SplitCancelKeepsFinishedClipsAndRemovesTheOneBeingCut)
{
    QList<int> bar;
    ProgressBar4K* w = startSplit(movie(), path(QStringLiteral("Part.mov")), 5, 5, &bar);
    QPointer<QWidget> p = w;
    // Cancel as soon as the first clip is reported written (bar 40).
    QObject::connect(w->ProgressBar1, &QProgressBar::valueChanged, w, [w](int v) {
        if (v == 40) w->cancel();
    });
    ASSERT_TRUE(waitFor([&] { return gone(p); }, 60000));
    EXPECT_TRUE(StandIn4k::instance()->get("DoneField1").isEmpty());
    EXPECT_NEAR(probedSeconds(path(QStringLiteral("Part_1.mov"))), 5, 0.1);
    for (int i = 2; i <= 5; ++i) {   // the worker may have gone on a little: whole clips or none
        const QString clip = path(QStringLiteral("Part_%1.mov").arg(i));
        if (QFile::exists(clip)) EXPECT_NEAR(probedSeconds(clip), 5, 0.1) << i;
    }
    EXPECT_TRUE(rec.messages.isEmpty());
}

} // namespace
