#pragma once
// One program per data folder. The running program holds the data folder itself (flock on the
// folder, which any folder takes, on a read-only or full drive too, and which the system lets go
// when the program ends however it ends), a lock file in it that says which program holds it (and
// stands alone where the drive keeps no flock), and one in the user's runtime folder, which holds
// the folder's place before the folder exists. It answers later starts on a local socket named
// after the folder: they ask it to bring its main window to the front and end. A note beside the
// data folder's lock says in which folder the socket is, for later starts whose environment would
// choose another.
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QDeadlineTimer;
class QLocalServer;
class QLockFile;

class CatalogueLock : public QObject {
    Q_OBJECT
public:
    explicit CatalogueLock(const QString& dataFolder, QObject* parent = nullptr);
    ~CatalogueLock() override;

    // True when this program now holds the data folder; false when another running program does,
    // or when it cannot be told whether one does (cannotTell() then says why). A lock left by a
    // program that is no longer running is taken over. Called again once the data folder has been
    // made, it adds the folder's own locks.
    bool tryLock();
    void release();
    // Why the last tryLock() could not tell whether another program holds the data folder: the
    // path and the system's reason, as a message shows them; "" when it could.
    const QString& cannotTell() const { return cannotTell_; }

    // Starts answering later starts; `raise` brings the main window to the front and says whether
    // there was one to bring.
    bool listen(std::function<bool()> raise);

    // Asks the program that holds the data folder to bring its main window to the front; true
    // when it answered that it did. It is looked for wherever a program started with another
    // TMPDIR, XDG_RUNTIME_DIR or cache folder may listen, and where the note says.
    // Nothing in it waits past the deadline.
    static bool askToRaise(const QString& dataFolder, const QDeadlineTimer& deadline);
    static bool askToRaise(const QString& dataFolder, int timeoutMs);

    // The lock file's name inside the data folder.
    static QString lockFileName();
    // The note's name inside the data folder: one line, the folder where the socket is.
    static QString noteFileName();
    // The socket both sides use: in the user's runtime folder, named by a hash of the data
    // folder's canonical path, so that two homes never share one; "" when the user has no private
    // folder. A path longer than a socket's address holds is reached through a short name of its
    // folder.
    static QString serverName(const QString& dataFolder);

private:
    class SocketPath;
    static QString key(const QString& dataFolder);
    // XDG_RUNTIME_DIR while it is a real folder of the user's alone, else a folder of the user's alone
    // (0700, the user's, no link) in the temporary folder, else one in the user's cache folder; ""
    // when there is none.
    static QString runtimeFolder();
    // Makes the folder when missing; true when it is a real folder of this user's that nobody else
    // may enter.
    static bool privateFolder(const QString& path);
    // A real folder (no link) of this user's that gives nobody else any right.
    static bool closedToOthers(const QString& folder);
    // "vistrelle-UID": the user's own folder in a shared one.
    static QString ownFolderName();
    // The lock's or the socket's name for the data folder, in `folder`.
    static QString nameIn(const QString& folder, const QString& dataFolder, const char* ending);
    // The folder the running program's note names; "" without a note.
    static QString noteFolder(const QString& dataFolder);
    // Every folder where the program holding the data folder may listen, the note's first: each
    // one closed to others, each once.
    static QStringList answeringFolders(const QString& dataFolder);
    void leaveNote(const QString& folder);

    QString dataFolder_;
    std::unique_ptr<QLockFile> folderLock_;
    std::unique_ptr<QLockFile> userLock_;
    QLocalServer* server_ = nullptr;
    std::unique_ptr<SocketPath> socketPath_;   // the server's name, held while it listens
    std::function<bool()> raise_;
    QString notePath_;   // the note this program wrote, removed with the lock
    int folderHold_ = -1;   // the data folder, open and locked with flock while held
    QString cannotTell_;
    bool userTried_ = false;
    bool folderTried_ = false;
};
