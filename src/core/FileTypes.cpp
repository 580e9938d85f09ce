/*
 * Builds the program's file types once from a fixed table and looks them up by name. _Initialize
 * turns each table row into a shared FileType kept in g_set and registers it in g_registry by
 * converting it to QString. all(), byName() and the named accessors build the set on first use
 * while it is empty. accepts() and dialogFilters() go through byName(), so they see only
 * registered names, and each FileType answers extension questions from its own ';'-joined
 * Extensions string.
 */
#include "core/FileTypes.h"

#include <QFileInfo>
#include <QHash>

namespace {

// One table row: the type name, the two Mac fields copied into MacType and MacCreator, and the
// extensions as one ';'-joined string with dots.
struct Entry { const char* stored; const char* name; const char* type; const char* creator; const char* ext; };

const Entry kEntries[] = {
    {"pSpecialAny", "special/any", "????", "", "????"},
    {"pSpecialFolder", "special/folder", "fold", "MACS", ""},
    {"pImageJpeg", "image/jpeg", "JPEG", "prvw", ".jpg;.jfif;.jpe;.jpeg"},
    {"pImageJpeg2000", "image/jpeg2000", "jp2 ", "ogle", ".jp2"},
    {"pImagePng", "image/png", "PNGf", "ogle", ".png"},
    {"pImageTiff", "image/tiff", "TIFF", "????", ".tif;.jfx;.tiff"},
    {"pImageXBmp", "image/x-bmp", "BMPf", "ogle", ".bmp;.dib"},
    {"pImageXJpeg2000Image", "image/x-jpeg2000-image", "jp2 ", "ogle", ".jp2"},
    {"pImageXPng", "image/x-png", "PNGf", "ogle", ".png"},
    {"pImageXTiff", "image/x-tiff", "TIFF", "ogle", ".tif;.tiff"},
    {"pVideoVOB", "video/VOB", "VOB", "", ".vob"},
    {"pImagePDF", "Image/PDF", "PDF", "", ".pdf"},
    {"pSpecialDisk", "special/disk", "disk", "MACS", ""},
    {"pVideo3gpp", "video/3gpp", "3gpp", "TVOD", ".3gp;.3gpp"},
    {"pVideo3gpp2", "video/3gpp2", "3gp2", "TVOD", ".3g2;.3gp2"},
    {"pVideoAvi", "video/avi", "VfW ", "TVOD", ".avi;.vfw;.avi"},
    {"pVideoFlc", "video/flc", "FLI ", "TVOD", ".flc;.fli;.cel"},
    {"pVideoMp4", "video/mp4", "mpg4", "TVOD", ".mp4"},
    {"pVideoMpeg", "video/mpeg", "MPEG", "TVOD", ".mpe;.mpeg;.mpg;.m1s;.m1v;.m1a;.m75;.m15;.mp2;.mpm;.mpv;.mpa"},
    {"pVideoMsvideo", "video/msvideo", "VfW ", "TVOD", ".avi;.vfw;.avi"},
    {"pVideoRedizovad", "video/redizovad", "MooV", "TVOD", ".mov;.moov;.qt;.mqv"},
    {"pVideoSdVideo", "video/sd-video", "sdv ", "TVOD", ".sdv"},
    {"pVideoXDv", "video/x-dv", "dvc!", "TVOD", ".dv;.dif"},
    {"pVideoXM4v", "video/x-m4v", "M4V ", "hook", ".m4v"},
    {"pVideoXMpeg", "video/x-mpeg", "MPEG", "TVOD", ".mpeg;.mpg;.m1s;.m1v;.m1a;.m75;.m15;.mp2;.mpm;.mpv;.mpa"},
    {"pVideoXMsAsf", "video/x-ms-asf", "ASF_", "TVOD", ".wmv;.wma;.wm;.asf;.ass;.wvx;.wmx;.wax;.asx"},
    {"pVideoXMsAsx", "video/x-ms-asx", "ASF_", "TVOD", ".wmv;.wma;.wm;.asf;.ass;.wvx;.wmx;.wax;.asx"},
    {"pVideoXMsWm", "video/x-ms-wm", "ASF_", "TVOD", ".wmv;.wma;.wm;.asf;.ass;.wvx;.wmx;.wax;.asx"},
    {"pVideoXMsWmv", "video/x-ms-wmv", "ASF_", "TVOD", ".wmv;.wma;.wm;.asf;.ass;.wvx;.wmx;.wax;.asx"},
    {"pVideoXMsWmx", "video/x-ms-wmx", "ASF_", "TVOD", ".wmv;.wma;.wm;.asf;.ass;.wvx;.wmx;.wax;.asx"},
    {"pVideoXMsWvx", "video/x-ms-wvx", "ASF_", "TVOD", ".wmv;.wma;.wm;.asf;.ass;.wvx;.wmx;.wax;.asx"},
    {"pVideoXMsvideo", "video/x-msvideo", "VfW ", "TVOD", ".avi;.vfw;.avi"},
    {"pVideoSwf", "video/swf", "SWF", "", ".swf"},
    {"pVideoFlv", "video/flv", "FLV", "", ".flv"},
    {"pVideoDivx", "video/divx", "DIVX", "", ".divx"},
    {"pVideoMkv", "video/mkv", "MKV", "", ".mkv"},
    {"pAudioWav", "audio/wav", ".WAV", "TVOD", ".wav;.bwf"},
    {"pAudioXWav", "audio/x-wav", ".WAV", "TVOD", ".wav;.bwf"},
    {"pVideoMpeg2", "video/mpeg2", "MPEG", "TVOD", ".mpeg;.mpg"},
    {"pAudioMpeg", "audio/mpeg2", "MPEG", "TVOD", ".mp2"},
    {"pAudioAC3", "audio/ac3", "AC3", "TVOD", ".ac3"},
};

// g_set owns the entries; g_registry keeps raw pointers to those same objects, which stay put when
// the vector grows because only the shared_ptrs move.
std::vector<std::shared_ptr<FileType>> g_set;
QHash<QString, FileType*> g_registry;   // the platform's registry: type name -> entry

// A linear scan on the exact, case-sensitive Name, so "Image/PDF" must keep its capital as in the
// table. A name that matches no row gets one shared default FileType whose fields are empty.
FileType& entry(const char* name)
{
    if (g_set.empty()) FileTypes::_Initialize();
    for (auto& e : g_set)
        if (e->Name == QLatin1String(name)) return *e;
    static FileType none;
    return none;
}

} // namespace

QStringList FileType::extensionList() const
{
    QStringList out;
    for (const QString& e : Extensions.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        QString x = e.startsWith(QLatin1Char('.')) ? e.mid(1).toLower() : e.toLower();
        if (!x.isEmpty() && x != QLatin1String("????") && !out.contains(x)) out << x;
    }
    return out;
}

bool FileType::matches(const QString& path) const
{
    const QFileInfo fi(path);
    const QString name = fi.fileName();
    // Only the text after the last dot counts: "Clip.Final.MP4" gives "mp4", which video/mp4
    // matches.
    const int dot = int(name.lastIndexOf(QLatin1Char('.')));
    // No dot, or only a leading one, means no extension: "README" and ".png" both give false.
    if (dot <= 0) return false;
    return extensionList().contains(name.mid(dot + 1).toLower());
}

FileType::operator QString()
{
    // Registers each object once; later conversions only return Name.
    if (!registered) {
        g_registry.insert(Name, this);
        registered = true;
    }
    return Name;
}

void FileTypes::_Initialize()
{
    // Both are cleared so that a second call rebuilds the set and the registry points at the new
    // objects.
    g_set.clear();
    g_registry.clear();
    for (const Entry& e : kEntries) {
        auto t = std::make_shared<FileType>();
        t->Name = QString::fromUtf8(e.name);
        t->Extensions = QString::fromUtf8(e.ext);
        t->MacType = QString::fromUtf8(e.type);
        t->MacCreator = QString::fromUtf8(e.creator);
        (void)QString(*t);
        g_set.push_back(t);
    }
}

const std::vector<std::shared_ptr<FileType>>& FileTypes::all()
{
    if (g_set.empty()) _Initialize();
    return g_set;
}

FileType* FileTypes::byName(const QString& name)
{
    if (g_set.empty()) _Initialize();
    return g_registry.value(name, nullptr);
}

bool FileTypes::accepts(const QStringList& typeNames, const QString& path)
{
    // Folders are refused even when their name ends in a listed extension, such as a folder named
    // "Trip.mov".
    if (QFileInfo(path).isDir()) return false;
    for (const QString& n : typeNames) {
        const FileType* t = byName(n);
        if (t && t->matches(path)) return true;
    }
    return false;
}

QStringList FileTypes::dialogFilters(const QString& typeNames)
{
    QStringList out;
    QStringList seen;
    // Example: "image/png;image/png;video/avi" gives "image/png (*.png)" and "video/avi (*.avi
    // *.vfw)". Repeated names yield one filter, and unknown names yield none. A type with no
    // extensions gets empty parentheses.
    for (const QString& n : typeNames.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        if (seen.contains(n)) continue;
        seen << n;
        const FileType* t = byName(n);
        if (!t) continue;
        QStringList globs;
        for (const QString& x : t->extensionList()) globs << QStringLiteral("*.") + x;
        out << QStringLiteral("%1 (%2)").arg(t->Name, globs.join(QLatin1Char(' ')));
    }
    return out;
}

QStringList FileTypes::movieDropTypes()
{
    // Each accessor goes through entry(), and the implicit QString conversion yields its name. The
    // order here is the order the movie drop areas accept.
    return {Video3gpp(), Video3gpp2(), VideoAvi(), VideoFlc(), VideoMp4(), VideoMpeg(), VideoMsvideo(),
            VideoRedizovad(), VideoSdVideo(), VideoXDv(), VideoXM4v(), VideoXMpeg(), VideoXMsAsf(), VideoXMsAsx(),
            VideoXMsWm(), VideoXMsWmv(), VideoXMsWmx(), VideoXMsWvx(), VideoXMsvideo(), VideoMkv(), VideoSwf(),
            VideoFlv(), VideoDivx()};
}

QStringList FileTypes::pictureDropTypes()
{
    return {ImageJpeg(), ImageJpeg2000(), ImagePng(), ImageTiff(), ImageXBmp(), ImageXJpeg2000Image(), ImageXPng(),
            ImageXTiff(), ImagePDF()};
}

// Each accessor looks up the table row whose name is written here, so this string must match the
// table's name exactly.
#define VISTRELLE_FT(fn, name) FileType& FileTypes::fn() { return entry(name); }
VISTRELLE_FT(ImageJpeg, "image/jpeg")
VISTRELLE_FT(ImageJpeg2000, "image/jpeg2000")
VISTRELLE_FT(ImagePng, "image/png")
VISTRELLE_FT(ImageTiff, "image/tiff")
VISTRELLE_FT(ImageXBmp, "image/x-bmp")
VISTRELLE_FT(ImageXJpeg2000Image, "image/x-jpeg2000-image")
VISTRELLE_FT(ImageXPng, "image/x-png")
VISTRELLE_FT(ImageXTiff, "image/x-tiff")
VISTRELLE_FT(ImagePDF, "Image/PDF")
VISTRELLE_FT(Video3gpp, "video/3gpp")
VISTRELLE_FT(Video3gpp2, "video/3gpp2")
VISTRELLE_FT(VideoAvi, "video/avi")
VISTRELLE_FT(VideoFlc, "video/flc")
VISTRELLE_FT(VideoMp4, "video/mp4")
VISTRELLE_FT(VideoMpeg, "video/mpeg")
VISTRELLE_FT(VideoMsvideo, "video/msvideo")
VISTRELLE_FT(VideoRedizovad, "video/redizovad")
VISTRELLE_FT(VideoSdVideo, "video/sd-video")
VISTRELLE_FT(VideoXDv, "video/x-dv")
VISTRELLE_FT(VideoXM4v, "video/x-m4v")
VISTRELLE_FT(VideoXMpeg, "video/x-mpeg")
VISTRELLE_FT(VideoXMsAsf, "video/x-ms-asf")
VISTRELLE_FT(VideoXMsAsx, "video/x-ms-asx")
VISTRELLE_FT(VideoXMsWm, "video/x-ms-wm")
VISTRELLE_FT(VideoXMsWmv, "video/x-ms-wmv")
VISTRELLE_FT(VideoXMsWmx, "video/x-ms-wmx")
VISTRELLE_FT(VideoXMsWvx, "video/x-ms-wvx")
VISTRELLE_FT(VideoXMsvideo, "video/x-msvideo")
VISTRELLE_FT(VideoSwf, "video/swf")
VISTRELLE_FT(VideoFlv, "video/flv")
VISTRELLE_FT(VideoDivx, "video/divx")
VISTRELLE_FT(VideoMkv, "video/mkv")
#undef VISTRELLE_FT
