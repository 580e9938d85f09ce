#pragma once
// The application object: start-up, the data folder, the catalogue database, the settings as read.
#include "platform/Database.h"

#include <QObject>
#include <QString>
#include <memory>

class CatalogueLock;
class QSoundEffect;

class App : public QObject {
    Q_OBJECT
public:
    static App* instance();
    static App* existing();
    ~App() override;

    // The whole start-up: file types, the Open event, then the default window.
    // False means start-up ended (its message shown) and the program quits with exit code 0.
    static bool start();
    // How a start stands with the data folder: it holds it, or the program that holds it answered
    // that its window came to the front, or did not answer in time; or whether another program
    // holds it cannot be told (the folder can be locked neither way), and nobody answered.
    enum class Hold { Held, Answered, Unanswered, CannotTell };
    // Before the application object exists, so before the window system, the desktop's services and
    // the sound are reached: holds the data folder, or asks the program that holds it to come to the
    // front. A later start ends on its libraries and the asking alone. Held: start() goes on with
    // the hold.
    static Hold holdBeforeStart();
    // What a start that does not hold the data folder says: that the catalogue is in use ("Vistrelle
    // is already running with this catalogue."), or why it cannot tell whether it is.
    static QString notHeldText();
    // Lets the data folder go, for a start that ends before its application object exists.
    static void releaseHold();
    // Ends the run's state: every window and the application object (tests start afresh with it).
    static void destroy();

    bool Event_Open();
    void Event_Close();
    void Event_NewDocument() {}
    void DisplayDatabaseError(bool rollback);
    // The same with the database's message alone, no "Database Error: " and no code (the movie
    // delete's refusal).
    void DisplayDatabaseMessage(bool rollback);

    // The catalogue key: VISTRELLE_DB_KEY when set, else the built-in one.
    static QByteArray databaseKey();

    QString AppTitle;
    QString dFdr;    // the data folder
    QString dFdr2;   // "Preferences.txt"
    QString dFdr3;   // the folder "Playlists"
    QString dFdr4;   // "URLs.txt"
    std::unique_ptr<Database> myDBHolder;
    Database* myDB = nullptr;

    QString MyText01, MyText02, MyText03, MyText04, MyText05, MyText06, MyText07, MyText08, MyText09, MyText10,
        MyText11, MyText12, MyText13, MyText14, MyText15;
    QString MyLabel1, MyLabel2, MyLabel3, MyLabel4, MyLabel5;
    QString MyURL1, MyURL2, MyURL3, MyURL4, MyURL5;
    QSoundEffect* MySound1 = nullptr;

    // Lines 1..15 of "Preferences.txt" and 1..10 of "URLs.txt" as read.
    QString* preferenceLine(int line);
    QString* urlLine(int line);

    // The long version text, five characters ("1.0.0").
    static QString versionText();

    // The temporary name under which a new catalogue is made whole before it takes its own name.
    static QString newCatalogueName();

private:
    App();
    // Holds the data folder for this program, or has the program that holds it come to the front
    // (false: start-up ends here, having written nothing).
    bool holdDataFolder();
    Hold hold();
    // The title and the data folder's paths.
    void setFolders();
    // Brings the window the user is in to the front for a later start (an open modal dialog, else
    // the Preferences window when shown, else the main window); false when there is none.
    bool bringUserWindowForward();
    bool CreateDatabaseFile();
    // An existing catalogue must hold both tables; false (its message shown) when it does not.
    bool catalogueIsWhole();
    // Shows what the start-up clean-up (jobs::removeLeftovers, in Event_Open) has to tell the user.
    static void tellRecoveryNews();
    std::unique_ptr<CatalogueLock> lock_;
    QString notHeld_;   // what the last hold() that did not hold the folder has to say
    bool foundNoFolder_ = false;   // the data folder was missing when this start first looked
    // "Database Error: ", the code, two line ends and the database's message.
    QString databaseErrorText() const;
    void ReadSettings();
};
