#include "jobs/Reasons.h"

#include "platform/Files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStorageInfo>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <sys/statvfs.h>
#include <unistd.h>

namespace jobs {

namespace {

// The usual lines, each a pattern of the whole line as printed (leading blanks kept, trailing
// ones dropped), recorded from Debian's programs on runs that ended well: the tools' own command
// lines on small movies of every container they take. One list for every window, whatever its
// program and whatever its bar reads.
const char* const kUsual[] = {
    // Any of them: a message said again ("    Last message repeated 1 times").
    R"(\s*Last message repeated \d+ times?)",

    // ffmpeg's status line ("frame=  96 fps=0.0 q=2.0 size=  256kB time=00:00:04.08 ... speed=5.7x",
    // "size=  12kB time=..." for sound alone, "Lsize=" on the last), printed once more at the end
    // whatever its options, and the key=value lines of -progress.
    R"(\s*(frame=|L?size=).*\btime=.*)",
    R"((frame|fps|stream_\d+_\d+_q|bitrate|total_size|out_time_us|out_time_ms|out_time|dup_frames|drop_frames|speed|progress)=.*)",
    // ffmpeg's totals, and its encoders' figures and notes when they open and close: the AAC
    // encoder's mean quantiser and its bit rate clamped at a low sample rate, the queue of samples
    // an encoder drains at the end, x264's summaries. An encoder's other lines are reasons
    // ("[libx264 @ 0x55c1] width not divisible by 2").
    R"(video:\S+ audio:\S+ subtitle:\S+ other streams:\S+ global headers:\S+ muxing overhead: .*)",
    R"(\[aac @ 0x[0-9a-f]+\] Qavg: .*)",
    R"(\[aac @ 0x[0-9a-f]+\] Too many bits [\d.]+ > \d+ per frame requested, clamping to max)",
    R"(\[\w+ @ 0x[0-9a-f]+\] Trying to remove \d+ samples, but the queue is empty)",
    R"(\[libx264 @ 0x[0-9a-f]+\] (using (SAR|cpu capabilities)|profile |264 - core |frame [IPB]:|consecutive B-frames:|mb [IPB] |8x8 transform|direct mvs|coded y,uvDC,uvAC|i16 v,|i8 v,|i4 v,|i8c dc,|Weighted P-Frames:|ref [PB] L[01]:|kb/s:|final ratefactor:|field mbs:|PSNR |SSIM ).*)",
    // ffmpeg's banner and its description of the files it reads and writes: the indented lines are
    // the libraries and their build, each file's and stream's metadata and side data ("key : value",
    // a long value going on at " : ..."), its duration, streams, chapters and programs.
    R"((ffmpeg|ffprobe) version .*)",
    R"(\s+(built with|configuration:) .*)",
    R"(\s+lib\w+\s+\d+\.\s*\d+\.\s*\d+ / .*)",
    R"(\s+[^:]*:(\s.*)?)",
    R"(\s+(Stream|Chapter) #\d+[:.]\d+.*)",
    R"(\s+Program \d+.*)",
    R"(Guessed Channel Layout for Input Stream #\d+\.\d+ : .*)",
    R"((Input|Output) #\d+, .*, (from|to) '.*':)",
    R"(Stream mapping:)",
    R"(Press \[q\] to stop, \[\?\] for help)",

    // mplayer's status line ("A:   5.9 V: ...", "A:   6.0 (06.0) of 6.0 (06.0)"; "V:   2.9 ..." where it
    // plays no sound).
    R"(\s*[AV]:\s*-?[\d.]+.*)",
    // mplayer's banner, what it reads the movie with and how it plays it.
    R"(MPlayer .*\(C\) .*MPlayer Team)",
    R"(lib\w+ version [\d.]+ \(\w+\))",
    R"(\S+ file format detected\.)",
    R"(\[(lavf|aviheader|asfheader)\] .*)",
    R"(LAVF: Program \d+)",
    // libavformat on a DVD's program stream: its navigation packets carry no time.
    R"(\[mpeg @ 0x[0-9a-f]+\]\s*start time for stream \d+ is not set in estimate_timings_from_pts)",
    R"(\[mkv\] (Track ID \d+: |Will play (video|audio) track ).*)",
    R"((VIDEO|AUDIO):\s+.*)",
    R"(\[V\] filefmt:.*)",
    R"(=+)",
    R"(Opening (audio|video) (decoder|filter): .*)",
    R"(Selected (audio|video) codec: .*)",
    R"(Expand: .*)",
    R"(Could not find matching colorspace - retrying with -vf scale\.\.\.)",
    R"(Movie-Aspect is .*)",
    R"(\[swscaler @ 0x[0-9a-f]+\]\s*\w+ scaler, from .*)",
    // mplayer reads MP4 and MOV through libavformat without a protocol, and its AAC decoder warns
    // of its packets on every run of such a sound track.
    R"(\[[\w,]+ @ 0x[0-9a-f]+\]\s*Protocol name not provided, cannot determine if input is local or a network protocol.*)",
    R"(\[aac @ 0x[0-9a-f]+\]\s*(Multiple frames in a packet\.|channel element \d+\.\d+ (is not allocated|duplicate)))",
    R"(\[\w+ @ 0x[0-9a-f]+\]\s*Requested frame threading with a custom get_buffer2\(\) implementation .*)",
    R"(Exiting\.\.\.( \((End of file|Quit)\))?)",
    // mplayer's: no remote control here, the sound written as PCM, its figures and its advice for
    // a slow system (every decoding run is "too slow" to play).
    R"(do_connect: could not connect to socket)",
    R"(connect: No such file or directory)",
    R"(Failed to open LIRC support\. .*)",
    R"(Creating config file: .*)",
    R"(Playing .*\.)",
    R"(Clip info:)",
    R"(Load subtitles in .*)",
    R"(\[AO PCM\] (File|Info): .*)",
    R"(PCM: Samplerate: .*)",
    R"((AO|VO): \[\w+\] .*)",
    R"(Starting playback\.\.\.)",
    R"(\s*\*+( Your system is too SLOW to play this!\s+\*+)?)",
    R"(Possible reasons, problems, workarounds:)",
    R"(- (Most common|Slow video output|Slow CPU|Broken file|Slow media|Are you using -cache).*)",
    R"(\s+(- (Try|Experiment|Don't try) |e\.g\. -vfm ).*)",
    R"(Read DOCS/HTML/.*)",
    R"(If none of this helps you, read DOCS/HTML/.*)",
    R"(BENCHMARK[s%]: .*)",
    R"(dump: \d+ bytes written to '.*'\.)",
    R"(Core dumped ;\))",

    // mkvmerge's status line, its name and version, what it reads each file and track with, each
    // file it opens for writing and the time at which it began it, the index being written and the
    // time it all took (it runs with English messages).
    R"(\s*Progress: \d+%)",
    R"(mkvmerge v\d.*)",
    R"('.*'( track \d+)?: Using the (demultiplexer|output module) for the format '.*'\.)",
    R"(The file '.*' has been opened for writing\.)",
    R"(Timestamp used in split decision: .*)",
    R"(The cue entries \(the index\) are being written\.\.\.)",
    R"('.*' track \d+: Extracted the aspect ratio information .*)",
    R"(Multiplexing took .*)",
};

const QRegularExpression& usualLines()
{
    static const QRegularExpression re = [] {
        QStringList alternatives;
        for (const char* p : kUsual) alternatives << QStringLiteral("(?:%1)").arg(QString::fromLatin1(p));
        QRegularExpression r(QStringLiteral("^(?:%1)$").arg(alternatives.join(QLatin1Char('|'))));
        r.optimize();
        return r;
    }();
    return re;
}

} // namespace

bool isUsualLine(const QString& line)
{
    qsizetype end = line.size();
    while (end > 0 && line.at(end - 1).isSpace()) --end;
    if (end == 0) return true;
    return usualLines().match(QStringView(line).left(end)).hasMatch();
}

bool driveFull(const QString& path)
{
    QString at = path;
    const QFileInfo fi(path);
    if (!fi.exists()) at = fi.absolutePath();
    struct statvfs s {};
    if (::statvfs(QFile::encodeName(at).constData(), &s) != 0) return false;
    // The super-user's programs may also fill the blocks the file system keeps for it.
    const unsigned long long blocks = ::geteuid() == 0 ? s.f_bfree : s.f_bavail;
    return blocks * (unsigned long long)(s.f_frsize ? s.f_frsize : s.f_bsize) < (unsigned long long)kFullDriveMargin;
}

QString mountPointOf(const QString& path)
{
    // The nearest entry that exists: a file not yet made is on its folder's drive.
    QFileInfo fi(path);
    while (!fi.exists() && !fi.isSymLink() && fi.absolutePath() != fi.absoluteFilePath()) fi = QFileInfo(fi.absolutePath());
    return QStorageInfo(fi.absoluteFilePath()).rootPath();
}

QString fullDriveSentence(const FullDrive& full)
{
    if (full.mountPoint.isEmpty()) return {};
    if (full.temporaryFolder.isEmpty()) return QStringLiteral("The drive mounted at \"%1\" is full.").arg(full.mountPoint);
    if (QDir::cleanPath(full.temporaryFolder) == full.mountPoint)
        return QStringLiteral("The drive of the temporary folder \"%1\" is full.").arg(full.mountPoint);
    return QStringLiteral("The drive of the temporary folder \"%1\", mounted at \"%2\", is full.").arg(full.temporaryFolder, full.mountPoint);
}

QString notWrittenWhole(const FullDrive& full)
{
    const QString first = QStringLiteral("\"%1\" could not be written whole: %2.").arg(full.name, files::systemReason(ENOSPC));
    const QString drive = fullDriveSentence(full);
    return drive.isEmpty() ? first : first + QLatin1Char(' ') + drive;
}

bool tellsFullDrive(const QString& text) { return text.contains(files::systemReason(ENOSPC)); }

QString withDestinations(const QString& text, const QList<Renamed>& outputs)
{
    QString t = text;
    for (const Renamed& r : outputs) {
        if (r.temporary.isEmpty() || r.destination.isEmpty()) continue;
        const QString absolute = QFileInfo(r.temporary).absoluteFilePath();
        const QString canonicalFolder = QFileInfo(QFileInfo(r.temporary).absolutePath()).canonicalFilePath();
        QStringList spellings{r.temporary, absolute};
        if (!canonicalFolder.isEmpty()) spellings << canonicalFolder + QLatin1Char('/') + QFileInfo(r.temporary).fileName();
        spellings.removeDuplicates();
        // The longest spelling first, so that a shorter one is never found inside a longer one.
        std::sort(spellings.begin(), spellings.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
        for (const QString& s : spellings) t.replace(s, r.destination);
        // A program run in the destination's folder names the temporary by its name alone.
        t.replace(QFileInfo(r.temporary).fileName(), QFileInfo(r.destination).fileName());
    }
    return t;
}

} // namespace jobs
