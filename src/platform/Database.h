#pragma once
// The catalogue database: one SQLCipher file, auto-commit, every value bound as a parameter.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <functional>

struct sqlite3;
struct sqlite3_stmt;

using Row = QStringList;
using Rows = QVector<QStringList>;

class Database {
public:
    Database() = default;
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    void setKey(const QByteArray& key) { key_ = key; }
    void setFile(const QString& path) { path_ = path; }
    QString file() const { return path_; }

    // Opens an existing file and proves the key with a read; false leaves the file untouched.
    bool connect();
    // Creates a new file (refuses one that exists) and leaves the database open on it. The file
    // is made by the program itself first, so a refusal carries the system's own reason.
    bool createDatabaseFile();
    bool isOpen() const { return db_ != nullptr; }
    void close();

    // A statement that returns no rows.
    bool execute(const QString& sql, const QVariantList& params = {});
    // All rows, every column as text (NULL reads as empty text).
    Rows select(const QString& sql, const QVariantList& params = {}, bool* ok = nullptr);
    // Row by row, for large reads: the callback gets the statement's column texts; return false to stop.
    bool forEach(const QString& sql, const QVariantList& params,
                 const std::function<bool(sqlite3_stmt*)>& row);
    // Inserts one record of named columns; the names come from the program, never from input.
    bool insertRecord(const QString& table, const QStringList& columns, const QStringList& values);
    qint64 lastInsertId() const;
    int changes() const;

    bool begin();
    bool commit();    // harmless when no transaction is open
    bool rollback();  // harmless when no transaction is open
    bool inTransaction() const;

    int errorCode() const { return errorCode_; }
    QString errorMessage() const { return errorMessage_; }
    bool error() const { return errorCode_ != 0; }
    // The system's errno behind the last failure to open or create the file (0 when none).
    int systemErrno() const { return systemErrno_; }
    // After a failure to open, create, write (read-only, full disk) or read the file: the place that
    // refused and the system's reason, as a message shows them ("path", line end, "reason"); the
    // folder where it is the folder that refuses new files (the database's journal), else the file,
    // named `shownPath` when given. Without a system reason the place alone, or with
    // `databaseWords` the database's own message as the reason. Empty for other failures unless
    // `always`.
    QString failurePlace(const QString& shownPath = QString(), bool always = false, bool databaseWords = false) const;

    static QString columnText(sqlite3_stmt* st, int col);

private:
    bool openHandle(int flags);
    bool fail();
    void clearError() { errorCode_ = 0; errorMessage_.clear(); systemErrno_ = 0; }
    sqlite3_stmt* prepare(const QString& sql, const QVariantList& params);

    sqlite3* db_ = nullptr;
    QByteArray key_;
    QString path_;
    int errorCode_ = 0;
    QString errorMessage_;
    int systemErrno_ = 0;
};
