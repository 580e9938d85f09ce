#include "platform/Files.h"

#include <QFile>

#include <cstring>
#include <filesystem>
#include <system_error>

namespace files {

QString systemReason(int errnum) { return QString::fromLocal8Bit(std::strerror(errnum)); }

bool makeFolder(const QString& path, QString* reason, bool withParents)
{
    std::error_code ec;
    const std::filesystem::path p(QFile::encodeName(path).toStdString());
    bool made = withParents ? std::filesystem::create_directories(p, ec) : std::filesystem::create_directory(p, ec);
    if (!ec && withParents) made = std::filesystem::is_directory(p, ec);
    if (!ec && made) return true;
    if (!ec) ec = std::make_error_code(withParents ? std::errc::not_a_directory : std::errc::file_exists);
    if (reason) *reason = QString::fromLocal8Bit(ec.message().c_str());
    return false;
}

QString pathAndReason(const QString& path, const QString& reason) { return path + QLatin1Char('\n') + reason; }

} // namespace files
