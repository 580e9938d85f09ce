/*
 * Wraps one SQLCipher connection held in db_. connect and createDatabaseFile both open it through
 * openHandle, which applies the key right after opening. Failing steps record a result code, a
 * message and an errno in three fields that later calls read. Queries go through prepare, which
 * binds values by position; execute, forEach and select then step the statement and finalize it,
 * with select built on forEach. failurePlace asks the file system whether the file or its folder
 * refused, and commit and rollback check autocommit first.
 */
#include "platform/Database.h"

#include "platform/Files.h"

#include <QFile>
#include <QFileInfo>
#include <sqlcipher/sqlite3.h>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

Database::~Database() { close(); }

void Database::close()
{
    if (db_) {
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
}

bool Database::fail()
{
    if (db_) {
        // The mask keeps the primary result code of an extended one (SQLITE_IOERR_WRITE reads as
        // SQLITE_IOERR), so the comparisons against base codes in failurePlace hold.
        errorCode_ = sqlite3_extended_errcode(db_) & 0xff;
        errorMessage_ = QString::fromUtf8(sqlite3_errmsg(db_));
        systemErrno_ = sqlite3_system_errno(db_);
    }
    // Keeps error() true even when no handle was open or the handle reported 0.
    if (errorCode_ == 0) errorCode_ = SQLITE_ERROR;
    return false;
}

bool Database::openHandle(int flags)
{
    // Any earlier handle is closed first, so reopening never leaves a second connection open.
    close();
    clearError();
    const QByteArray p = path_.toUtf8();
    // sqlite3_open_v2 can hand back a handle even when it fails, which is why the message is read
    // from db_ when set and the handle is closed afterwards.
    int rc = sqlite3_open_v2(p.constData(), &db_, flags, nullptr);
    if (rc != SQLITE_OK) {
        errorCode_ = rc;
        errorMessage_ = db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QString::fromUtf8(sqlite3_errstr(rc));
        systemErrno_ = db_ ? sqlite3_system_errno(db_) : 0;
        close();
        return false;
    }
    // With an empty key_ no key is applied at all.
    if (!key_.isEmpty() && sqlite3_key(db_, key_.constData(), key_.size()) != SQLITE_OK) {
        fail();
        close();
        return false;
    }
    return true;
}

bool Database::connect()
{
    // A missing path, or a folder, fails here with SQLITE_CANTOPEN and systemErrno_ 0, before any
    // handle exists.
    if (!QFileInfo(path_).isFile()) {
        clearError();
        errorCode_ = SQLITE_CANTOPEN;
        errorMessage_ = QStringLiteral("unable to open database file");
        return false;
    }
    if (!openHandle(SQLITE_OPEN_READWRITE))
        return false;
    // SQLCipher accepts any key at open time: the first read tells whether it was the right one.
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db_, "SELECT count(*) FROM sqlite_master", -1, &st, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_step(st);
    if (st) sqlite3_finalize(st);
    if (rc != SQLITE_ROW) {
        // sqlite3_errcode is tried first; when the handle reports 0, the rc from prepare or step
        // is kept instead.
        errorCode_ = sqlite3_errcode(db_);
        errorMessage_ = QString::fromUtf8(sqlite3_errmsg(db_));
        systemErrno_ = sqlite3_system_errno(db_);
        if (errorCode_ == 0) errorCode_ = rc;
        close();
        return false;
    }
    return true;
}

bool Database::createDatabaseFile()
{
    close();
    clearError();
    // Made here rather than by the database, whose own retries hide why the folder refused it
    // ("No such file or directory" for a read-only folder); an existing file is never taken over.
    const int fd = ::open(QFile::encodeName(path_).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    // O_EXCL makes an existing file fail with EEXIST, which gets its own message; any other errno
    // is kept for failurePlace.
    if (fd < 0) {
        systemErrno_ = errno;
        errorCode_ = SQLITE_CANTOPEN;
        errorMessage_ = systemErrno_ == EEXIST ? QStringLiteral("database file exists already")
                                               : QStringLiteral("unable to open database file");
        return false;
    }
    ::close(fd);
    // The empty file made above is removed when the handle or key cannot be set up.
    if (!openHandle(SQLITE_OPEN_READWRITE)) {
        ::unlink(QFile::encodeName(path_).constData());
        return false;
    }
    // Writing the header makes the file exist on disk, encrypted under the key.
    if (sqlite3_exec(db_, "PRAGMA user_version = 0; CREATE TABLE IF NOT EXISTS vistrelle_probe(x); DROP TABLE vistrelle_probe;",
                     nullptr, nullptr, nullptr) != SQLITE_OK) {
        fail();
        close();
        return false;
    }
    return true;
}

QString Database::failurePlace(const QString& shownPath, bool always, bool databaseWords) const
{
    // Reduced to the primary code because the open paths store codes without the mask that fail()
    // applies.
    const int code = errorCode_ & 0xff;
    const bool io = code == SQLITE_CANTOPEN || code == SQLITE_READONLY || code == SQLITE_FULL || code == SQLITE_IOERR;
    // Only file-system failures name a place, unless `always` asks for one anyway.
    if (!io && !always) return QString();
    const QString file = shownPath.isEmpty() ? path_ : shownPath;
    const QString folder = QFileInfo(path_).absolutePath();
    const QByteArray native = QFile::encodeName(path_);
    int e = systemErrno_;
    if ((code == SQLITE_CANTOPEN || code == SQLITE_READONLY) && QFileInfo(path_).isFile()) {
        // The database retries a refused open in other ways and keeps the last errno ("No such
        // file or directory" for a journal the folder would not take): ask the file and its folder.
        int folderErr = 0;
        // A file this user cannot write yields access()'s errno. A writable file in a folder that
        // refuses new files names the folder, with folderErr as its reason.
        if (::access(native.constData(), W_OK) != 0) e = errno;
        else if (!files::folderTakesNewFiles(folder, &folderErr))
            return files::pathAndReason(folder, files::systemReason(folderErr));
    }
    if (e == 0 && code == SQLITE_FULL) e = ENOSPC;   // a short write, which the database keeps no errno for
    // With no errno, the file is named alone, or with the database's message when databaseWords is
    // set.
    if (e == 0) return databaseWords ? files::pathAndReason(file, errorMessage_) : file;
    const QString reason = files::systemReason(e);
    // A new file that a folder would not take: the folder refused.
    if ((e == EACCES || e == EPERM || e == EROFS) && !QFileInfo::exists(path_) && !files::folderTakesNewFiles(folder))
        return files::pathAndReason(folder, reason);
    return files::pathAndReason(file, reason);
}

sqlite3_stmt* Database::prepare(const QString& sql, const QVariantList& params)
{
    clearError();
    if (!db_) {
        errorCode_ = SQLITE_MISUSE;
        errorMessage_ = QStringLiteral("database is not open");
        return nullptr;
    }
    sqlite3_stmt* st = nullptr;
    const QByteArray s = sql.toUtf8();
    // The byte length spares a second scan. Only the first statement in sql is compiled, because
    // the tail pointer is discarded.
    if (sqlite3_prepare_v2(db_, s.constData(), int(s.size()), &st, nullptr) != SQLITE_OK) {
        fail();
        return nullptr;
    }
    // Values bind by position: params[0] goes to ?1, since SQLite numbers parameters from 1.
    for (int i = 0; i < params.size(); ++i) {
        const QVariant& v = params.at(i);
        int rc;
        if (v.isNull()) {
            rc = sqlite3_bind_null(st, i + 1);
        } else if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong) {
            rc = sqlite3_bind_int64(st, i + 1, v.toLongLong());
        } else {
            const QByteArray b = v.toString().toUtf8();
            // SQLITE_TRANSIENT makes SQLite copy b, which is destroyed at the end of this branch.
            rc = sqlite3_bind_text(st, i + 1, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        }
        if (rc != SQLITE_OK) {
            fail();
            sqlite3_finalize(st);
            return nullptr;
        }
    }
    return st;
}

QString Database::columnText(sqlite3_stmt* st, int col)
{
    // A NULL column gives a null pointer and so an empty QString. The byte count is read after the
    // text, so it measures the converted text.
    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, col));
    if (!t) return QString();
    return QString::fromUtf8(t, sqlite3_column_bytes(st, col));
}

bool Database::execute(const QString& sql, const QVariantList& params)
{
    sqlite3_stmt* st = prepare(sql, params);
    if (!st) return false;
    int rc;
    // Any rows are stepped through and dropped, so a statement that returns rows still succeeds.
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {}
    bool ok = rc == SQLITE_DONE;
    if (!ok) fail();
    sqlite3_finalize(st);
    return ok;
}

bool Database::forEach(const QString& sql, const QVariantList& params,
                       const std::function<bool(sqlite3_stmt*)>& row)
{
    sqlite3_stmt* st = prepare(sql, params);
    if (!st) return false;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        // A callback that returns false is a clean stop: rc becomes SQLITE_DONE, so the call
        // returns true.
        if (!row(st)) { rc = SQLITE_DONE; break; }
    }
    bool ok = rc == SQLITE_DONE;
    if (!ok) fail();
    sqlite3_finalize(st);
    return ok;
}

Rows Database::select(const QString& sql, const QVariantList& params, bool* ok)
{
    Rows rows;
    // Each column goes through columnText, so NULL and empty text read alike.
    bool good = forEach(sql, params, [&rows](sqlite3_stmt* st) {
        const int n = sqlite3_column_count(st);
        QStringList r;
        r.reserve(n);
        for (int c = 0; c < n; ++c) r << columnText(st, c);
        rows.push_back(std::move(r));
        return true;
    });
    // rows keeps whatever was read before a failure, so only ok tells a complete result.
    if (ok) *ok = good;
    return rows;
}

bool Database::insertRecord(const QString& table, const QStringList& columns, const QStringList& values)
{
    QStringList marks;
    QVariantList params;
    for (int i = 0; i < columns.size(); ++i) {
        marks << QStringLiteral("?");
        // Missing values bind as empty text, and values beyond the column count are ignored. For
        // example, columns a,b,c with values {x} give VALUES (?,?,?) bound to x, "", "".
        params << (i < values.size() ? values.at(i) : QString(""));
    }
    // Table and column names go into the SQL text itself, as only values can be bound.
    return execute(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, columns.join(','), marks.join(',')),
                   params);
}

qint64 Database::lastInsertId() const { return db_ ? sqlite3_last_insert_rowid(db_) : 0; }
int Database::changes() const { return db_ ? sqlite3_changes(db_) : 0; }

// Autocommit being off means a BEGIN is open on this handle.
bool Database::inTransaction() const { return db_ && sqlite3_get_autocommit(db_) == 0; }

bool Database::begin() { return execute(QStringLiteral("BEGIN")); }

bool Database::commit()
{
    // With no open transaction, the error is cleared and true returned, so callers may commit
    // unconditionally.
    if (!inTransaction()) { clearError(); return true; }
    return execute(QStringLiteral("COMMIT"));
}

bool Database::rollback()
{
    if (!inTransaction()) { clearError(); return true; }
    return execute(QStringLiteral("ROLLBACK"));
}
