#pragma once
// The program's fixed set of 41 file types, by which drop areas accept files and save dialogs filter.
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

struct FileType {
    QString Name;
    QString MacType;
    QString MacCreator;
    QString Extensions;   // ".jpg;.jfif" as listed, repeats included
    bool registered = false;
    QStringList extensionList() const;   // without the dots, lower case, repeats dropped
    bool matches(const QString& path) const;
    operator QString();                  // the type name; registers the entry first
};

class FileTypes {
public:
    static void _Initialize();
    static const std::vector<std::shared_ptr<FileType>>& all();
    static FileType* byName(const QString& name);   // nullptr when not registered under that name

    // True when the file's extension (any case) belongs to one of the named types.
    static bool accepts(const QStringList& typeNames, const QString& path);
    // Dialog filters for a ";"-joined list of type names, e.g. "image/png (*.png)".
    static QStringList dialogFilters(const QString& typeNames);

    // The lists the drop areas accept, in order.
    static QStringList movieDropTypes();
    static QStringList pictureDropTypes();

#define VISTRELLE_FT(n) static FileType& n();
    VISTRELLE_FT(ImageJpeg) VISTRELLE_FT(ImageJpeg2000) VISTRELLE_FT(ImagePng) VISTRELLE_FT(ImageTiff)
    VISTRELLE_FT(ImageXBmp) VISTRELLE_FT(ImageXJpeg2000Image) VISTRELLE_FT(ImageXPng) VISTRELLE_FT(ImageXTiff)
    VISTRELLE_FT(ImagePDF) VISTRELLE_FT(Video3gpp) VISTRELLE_FT(Video3gpp2) VISTRELLE_FT(VideoAvi)
    VISTRELLE_FT(VideoFlc) VISTRELLE_FT(VideoMp4) VISTRELLE_FT(VideoMpeg) VISTRELLE_FT(VideoMsvideo)
    VISTRELLE_FT(VideoRedizovad) VISTRELLE_FT(VideoSdVideo) VISTRELLE_FT(VideoXDv) VISTRELLE_FT(VideoXM4v)
    VISTRELLE_FT(VideoXMpeg) VISTRELLE_FT(VideoXMsAsf) VISTRELLE_FT(VideoXMsAsx) VISTRELLE_FT(VideoXMsWm)
    VISTRELLE_FT(VideoXMsWmv) VISTRELLE_FT(VideoXMsWmx) VISTRELLE_FT(VideoXMsWvx) VISTRELLE_FT(VideoXMsvideo)
    VISTRELLE_FT(VideoSwf) VISTRELLE_FT(VideoFlv) VISTRELLE_FT(VideoDivx) VISTRELLE_FT(VideoMkv)
#undef VISTRELLE_FT
};
