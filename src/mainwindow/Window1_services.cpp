// The main window's toolbar, favourite sites, quick capture, update check, Help items and maker link.
#include "mainwindow/Window1.h"

#include "core/App.h"
#include "core/Toolbars.h"
#include "core/WindowP.h"
#include "mainwindow/AboutWindow.h"
#include "platform/Messages.h"
#include "platform/Programs.h"
#include "platform/Resources.h"
#include "platform/Reveal.h"
#include "platform/Text.h"
#include "profile/Window4.h"

#include <QAction>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>

namespace {

// The maker label's mouse events go to Window1's handlers.
class LabelEvents : public QObject {
public:
    // The parent passed in is the label itself (see setupServices), so the filter is destroyed
    // along with the label; press_ decides whether a press is consumed, while enter_ and leave_
    // only react.
    LabelEvents(QObject* parent, std::function<bool(int, int)> press, std::function<void()> enter,
                std::function<void()> leave)
        : QObject(parent), press_(std::move(press)), enter_(std::move(enter)), leave_(std::move(leave))
    {
    }

protected:
    // A single press and a double click both go to press_, so a double click on the label opens
    // the link a second time.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            auto* me = static_cast<QMouseEvent*>(event);
            // The position is in the label's own coordinates, cut to whole pixels; returning true
            // swallows the event before the label sees it, and ZKWTText_MouseDown always returns
            // true.
            return press_(int(me->position().x()), int(me->position().y()));
        }
        // Enter and Leave run their callbacks but break out to the base filter instead of
        // returning, so the label still receives them.
        case QEvent::Enter: enter_(); break;
        case QEvent::Leave: leave_(); break;
        default: break;
        }
        // The base filter returns false, so every event not handled above passes on unchanged.
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<bool(int, int)> press_;
    std::function<void()> enter_, leave_;
};

// The five labels in site order: position i holds site i + 1, which siteForEntry relies on when it
// turns an index into a site number.
QStringList siteLabels()
{
    App* app = App::instance();
    return {app->MyLabel1, app->MyLabel2, app->MyLabel3, app->MyLabel4, app->MyLabel5};
}

// Sites are numbered from 1; any number outside 1 to 5 gives an empty address rather than an index
// outside the array.
QString siteAddress(int site)
{
    App* app = App::instance();
    const QString urls[] = {app->MyURL1, app->MyURL2, app->MyURL3, app->MyURL4, app->MyURL5};
    return site >= 1 && site <= 5 ? urls[site - 1] : QString();
}

// Reads the preference window's live address fields, not App's stored addresses; a missing field
// or a site outside 1 to 5 gives "", which siteFieldIsLive treats as not live.
QString siteLiveField(int site)
{
    WindowP* prefs = WindowP::instance();
    QLineEdit* fields[] = {prefs->URLField1, prefs->URLField2, prefs->URLField3, prefs->URLField4, prefs->URLField5};
    return site >= 1 && site <= 5 && fields[site - 1] ? fields[site - 1]->text() : QString();
}

// The toolbar's own "URLs" item, when the toolbar class made one.
QAction* urlsItem(QToolBar* bar)
{
    // The first action whose text or object name is "URLs" wins, so a toolbar may mark its item
    // either way.
    for (QAction* a : bar->actions())
        if (a->text() == QLatin1String("URLs") || a->objectName() == QLatin1String("URLs")) return a;
    return nullptr;
}

// Sixtieths of a second since the system started.
qint64 tickCount()
{
    // Milliseconds on the steady clock scaled to sixtieths, multiplying before dividing so no
    // fraction is lost early: 1500 ms gives 1500 * 60 / 1000 = 90.
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return qint64(std::chrono::duration_cast<std::chrono::milliseconds>(since).count() * 60 / 1000);
}

// The page body is a five-character version; one byte more tells a longer page apart.
constexpr qint64 kPageLength = 5;

} // namespace

void Window1::setupServices()
{
    // Safe to run again once more controls exist: nothing is wired twice.
    if (ZKWTText && !ZKWTText->findChild<LabelEvents*>(QStringLiteral("ZKWTTextEvents"))) {
        ZKWTText->setText(QStringLiteral("\u00a9 Quonbury"));
        ZKWTText->setToolTip(QStringLiteral("Click to visit Quonbury's website"));
        ZKWTText->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        ZKWTText->setTextInteractionFlags(Qt::NoTextInteraction);
        // QLabel draws its text with the WindowText role, so only that colour of a copy of its
        // palette is changed.
        QPalette white = ZKWTText->palette();
        white.setColor(QPalette::WindowText, Qt::white);
        ZKWTText->setPalette(white);
        auto* events = new LabelEvents(
            ZKWTText, [this](int x, int y) { return ZKWTText_MouseDown(x, y); }, [this] { ZKWTText_MouseEnter(); },
            [this] { ZKWTText_MouseExit(); });
        // The findChild test above looks for exactly this name; renaming one side without the
        // other would install a second filter on the next run.
        events->setObjectName(QStringLiteral("ZKWTTextEvents"));
        ZKWTText->installEventFilter(events);
    }
    if (toolbar) {
        // UniqueConnection keeps a second run of setupServices from connecting again, so each
        // toolbar choice still runs its handler once.
        connect(toolbar, &ToolbarBase::Action, this, &Window1::Toolbar1_Action, Qt::UniqueConnection);
        connect(toolbar, &ToolbarBase::DropDownMenuAction, this, &Window1::Toolbar1_DropDownMenuAction,
                Qt::UniqueConnection);
        // Toolbar1_Open returns at once when URLsMenu is already set, so repeated setup never adds
        // the site entries twice.
        Toolbar1_Open();
    }
}

// ---- Toolbar and favourite sites ----

void Window1::Toolbar1_Open()
{
    // A set URLsMenu means the entries were already made; without a toolbar there is nothing to
    // fill.
    if (!toolbar || URLsMenu) return;
    QAction* item = urlsItem(toolbar);
    if (item) {
        URLsMenu = item->menu();
        if (!URLsMenu) {
            URLsMenu = new QMenu(toolbar);
            item->setMenu(URLsMenu);
        }
        // Clearing drops whatever a reused menu held before, so it ends with exactly the entries
        // added below.
        URLsMenu->clear();
    } else {
        // The toolbar has no site item of its own: add a drop-down button after its items. Its choices
        // come straight here, since the toolbar does not see a widget's menu.
        auto* button = new QToolButton(toolbar);
        button->setText(QStringLiteral("URLs"));
        button->setToolTip(QStringLiteral("Click to select a website to visit"));
        const QPixmap icon = AboutWindow::maskedPicture(QStringLiteral("URLs.png"), QStringLiteral("URLs_mask.jpg"));
        if (!icon.isNull()) button->setIcon(QIcon(icon));
        button->setToolButtonStyle(toolbar->toolButtonStyle());
        button->setIconSize(toolbar->iconSize());
        // Keeps the added button's text and icon layout in step when the toolbar's style changes
        // later.
        connect(toolbar, &QToolBar::toolButtonStyleChanged, button, &QToolButton::setToolButtonStyle);
        // InstantPopup opens the menu on any click; the button has no action of its own to run.
        button->setPopupMode(QToolButton::InstantPopup);
        URLsMenu = new QMenu(button);
        button->setMenu(URLsMenu);
        // The item name passed is empty because Toolbar1_DropDownMenuAction uses only the entry
        // text.
        connect(URLsMenu, &QMenu::triggered, this,
                [this](QAction* a) { Toolbar1_DropDownMenuAction(QString(), a->text()); });
        toolbar->addWidget(button);
    }
    // Named in both branches, whether the menu was reused, made for the toolbar item, or made for
    // the added button.
    URLsMenu->setObjectName(QStringLiteral("URLsMenu"));
    // One entry per label in site order, an empty label included, so the menu always has five
    // entries.
    for (const QString& label : siteLabels()) {
        // Keep an "&" in a label as text, not as a shortcut mark.
        QAction* entry = URLsMenu->addAction(QString(label).replace(QLatin1Char('&'), QStringLiteral("&&")));
        // The data keeps the label exactly as stored, which Toolbar1_DropDownMenuAction matches
        // against.
        entry->setData(label);
    }
}

// Looks at five labels at most; duplicates go to the lowest site, so with labels "A", "B", "A" the
// text "A" gives 1. An empty text matches an empty label.
int Window1::siteForEntry(const QString& entryText, const QStringList& labels)
{
    for (int i = 0; i < labels.size() && i < 5; ++i)
        if (labels.at(i) == entryText) return i + 1;
    return 0;
}

bool Window1::siteFieldIsLive(const QString& fieldText)
{
    return !fieldText.isEmpty() && fieldText != QLatin1String("http://");
}

void Window1::Toolbar1_DropDownMenuAction(const QString&, const QString& entryText)
{
    // The raw text stays in use when no entry of URLsMenu has the same text and data, as with
    // entries another menu supplied.
    QString text = entryText;
    // An entry's text carries "&&" for a label's "&"; its data holds the label itself.
    if (URLsMenu)
        for (QAction* a : URLsMenu->actions())
            if (a->text() == entryText && a->data().isValid()) { text = a->data().toString(); break; }
    const int site = siteForEntry(text, siteLabels());
    // Site 0 means no label matched the entry; nothing opens.
    if (site == 0) return;
    // The live preference field decides whether anything opens, but the address opened is App's
    // stored address for that site.
    if (siteFieldIsLive(siteLiveField(site))) reveal::openWebAddress(siteAddress(site));
}

void Window1::Toolbar1_Action(const QString& itemName)
{
    // Item names are compared exactly; any other name does nothing.
    if (itemName == QLatin1String("ToolItemPreferences")) {
        PrefButton1->click();
    } else if (itemName == QLatin1String("ToolItemShow")) {
        Window4* panel = Window4::instance();
        // Two moves: first the panel's top goes level with this window's top, then its left edge
        // goes 10 pixels past this window's right edge; a window at x 100 and 800 wide puts the
        // panel at x 910.
        panel->move(panel->x(), Top());
        panel->move(Left() + Width() + 10, panel->y());
        panel->show();
        panel->raise();
        // Setting this field's text runs WinField4_SelChange with the value "1".
        WinField4->setText(QStringLiteral("1"));
    } else if (itemName == QLatin1String("ToolItemQCapture")) {
        QCaptureButton1->click();
    }
}

// ---- Quick capture ----

QString Window1::quickCaptureName(const QDateTime& now, qint64 ticks)
{
    // Minute and second are unpadded and only the last three tick digits are kept, so minute 5,
    // second 7 and ticks 123456 give the date, then "57456.png"; two moments can share a name,
    // which uniqueCapturePath settles.
    const QString tick = QString::number(ticks);
    return now.date().toString(QStringLiteral("yyyyMMdd")) + QString::number(now.time().minute()) +
           QString::number(now.time().second()) + tick.right(3) + QStringLiteral(".png");
}

QString Window1::uniqueCapturePath(const QString& folder, const QString& name)
{
    const QDir dir(folder);
    // completeBaseName drops only the last suffix, so "x.png" gives "x" and the next tries are
    // "x-2.png", "x-3.png" and so on.
    const QString base = QFileInfo(name).completeBaseName();
    QString candidate = name;
    for (int n = 2;; ++n) {
        const QFileInfo fi(dir.filePath(candidate));
        // exists() follows links, so a link whose target is missing would look free; isSymLink
        // makes it count as taken. The loop ends only when a free name turns up.
        if (!fi.exists() && !fi.isSymLink()) return fi.filePath();
        candidate = base + QLatin1Char('-') + QString::number(n) + QStringLiteral(".png");
    }
}

QString Window1::quickCaptureFolder() const
{
    const QString text = WindowP::instance()->DefaultField1->text();
    if (!text.isEmpty()) {
        const QFileInfo fi(text);
        // Only an absolute path to an existing folder counts; a relative path or a file falls back
        // to the desktop.
        if (fi.isAbsolute() && fi.isDir()) return fi.absoluteFilePath();
    }
    QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (desktop.isEmpty()) desktop = QDir::homePath() + QStringLiteral("/Desktop");
    // The desktop folder is created when missing, so the rename below has a folder to move into.
    QDir().mkpath(desktop);
    return desktop;
}

void Window1::QCaptureButton1_Action()
{
    // Cleared first, so every early return below leaves lastCapture empty, as the header promises.
    lastCapture.clear();
    const QString name = quickCaptureName(QDateTime::currentDateTime(), tickCount());
    const QString folder = quickCaptureFolder();

    const QString importer = programs::find(QStringLiteral("import"));
    // Without the import program nothing is captured and no message is shown.
    if (importer.isEmpty()) return;
    // The user picks the window with a click. xdotool's picker only takes the pointer, so the rest of
    // the screen keeps drawing meanwhile (import's own picker holds the whole display); import then
    // grabs the picked window. Without xdotool, import's own picker takes a window or a dragged area.
    constexpr int kPickTimeoutMs = 10 * 60 * 1000;
    QStringList args;
    const QString picker = programs::find(QStringLiteral("xdotool"));
    if (!picker.isEmpty()) {
        // The pick waits up to the ten-minute limit above; xdotool prints the picked window's
        // number.
        const programs::Result pick = programs::run(picker, {QStringLiteral("selectwindow")}, kPickTimeoutMs);
        const QString window = QString::fromLatin1(pick.out).trimmed();
        bool isNumber = false;
        window.toULongLong(&isNumber);
        // A failed run or output that is not a whole number, as after a cancelled pick, ends the
        // capture with nothing written.
        if (!pick.ok() || !isNumber) return;
        args << QStringLiteral("-window") << window;
    }
    // The picture goes into a private folder first: a cancelled or failed capture leaves nothing
    // behind, and the finished picture is moved under a name no other file has.
    QTemporaryDir work(QDir::tempPath() + QStringLiteral("/vistrelle-capture-XXXXXX"));
    if (!work.isValid()) return;
    const QString shot = work.filePath(QStringLiteral("capture.png"));
    args << shot;
    const programs::Result r = programs::run(importer, args, kPickTimeoutMs);
    const QFileInfo taken(shot);
    // A zero-byte file counts as a failed capture.
    if (!r.ok() || !taken.isFile() || taken.size() == 0) return;

    // QFile::rename does not overwrite, so when another file takes the chosen name between the
    // check and the move, the next attempt picks the next free suffix; 100 attempts at most.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString target = uniqueCapturePath(folder, name);
        if (QFile::rename(shot, target)) {
            lastCapture = target;
            ShowMyFolder(target);
            return;
        }
        // A failed move with the target still absent means the move itself cannot succeed, so
        // retrying would not help.
        if (!QFileInfo::exists(target)) return;   // the folder cannot be written
    }
}

void Window1::ShowMyFolder(const QString& file) { reveal::showItem(file); }

// ---- Update check ----

QString Window1::updateAddress()
{
    const QString env = qEnvironmentVariable("VISTRELLE_UPDATE_URL");
    // An empty variable counts as unset.
    return env.isEmpty() ? QString::fromLatin1(maker::kUpdatePage) : env;
}

QString Window1::updateCheckMessage(const QString& running, const QByteArray& page, const QString& title)
{
    // The running version must be exactly five characters, for example "1.2.3".
    if (running.size() != 5)
        return QStringLiteral("An error has occured.\n\nFailed to check for new updates...");
    if (page.size() != kPageLength) return QStringLiteral("An error occured\n\nFailed to check for new updates.");
    const QString pageText = QString::fromUtf8(page);
    // Points are removed and the rest read as numbers: "1.2.3" gives 123 and a page of "2.0.1"
    // gives 201, so 123 < 201 reports an update.
    const double runningValue = text::Val(QString(running).remove(QLatin1Char('.')));
    const double pageValue = text::Val(QString(pageText).remove(QLatin1Char('.')));
    if (runningValue < pageValue) return title + QStringLiteral(" Version ") + pageText + QStringLiteral(" is available.");
    // An equal or older page version both lead here.
    return QStringLiteral("There is no update available.  You are currently running the latest version of ") + title;
}

void Window1::UpdateCheck_PageReceived(const QByteArray& page)
{
    msg::show(updateCheckMessage(App::versionText(), page, App::instance()->AppTitle), this);
}

void Window1::UpdateCheck_Error() { msg::show(QStringLiteral("An error occured\n\nFailed to check for new updates."), this); }

void Window1::startUpdateCheck()
{
    // With no network manager the check does nothing and shows no message.
    if (!UpdateCheck) return;
    const QUrl url(updateAddress());
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        // Queued so the error message appears after startUpdateCheck has returned, as it does for
        // a network failure.
        QTimer::singleShot(0, this, [this] { UpdateCheck_Error(); });
        return;
    }
    QNetworkRequest request(url);
    request.setTransferTimeout(30000);
    QNetworkReply* reply = UpdateCheck->get(request);
    // A small read buffer keeps Qt from fetching much more than the few bytes needed.
    reply->setReadBufferSize(64);
    // Only the first bytes of the page matter: one past the version's five tells a longer page.
    auto body = std::make_shared<QByteArray>();
    auto stopped = std::make_shared<bool>(false);
    // Reads only until six bytes are held: with none held it asks for 6, and once six are held it
    // reads nothing more.
    auto take = [reply, body] {
        if (body->size() <= kPageLength) *body += reply->read(kPageLength + 1 - body->size());
    };
    connect(reply, &QNetworkReply::readyRead, this, [reply, body, stopped, take] {
        if (*stopped) return;
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const bool pageFollows = status.toInt() >= 200 && status.toInt() <= 299;
        if (pageFollows) take();
        if (!pageFollows || body->size() > kPageLength) {
            // Enough is known: stop the transfer once this signal has returned.
            *stopped = true;
            // The abort is queued rather than called inside the reply's own readyRead; with the
            // reply as context, the call is dropped if the reply is gone first.
            QTimer::singleShot(0, reply, [reply] { reply->abort(); });
        }
    });
    // finished also fires after the abort above; deleteLater keeps the reply usable to the end of
    // this handler.
    connect(reply, &QNetworkReply::finished, this, [this, reply, body, stopped, take] {
        reply->deleteLater();
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // No status, as on a failed connection, gives 0 and so an error.
        const int code = status.isValid() ? status.toInt() : 0;
        // After the transfer was stopped on purpose the reply's error is ignored; a page of
        // "1.2.3" plus a newline still gets here with six bytes and then fails the length test.
        if (code < 200 || code > 299 || (!*stopped && reply->error() != QNetworkReply::NoError)) {
            UpdateCheck_Error();
            return;
        }
        // Picks up bytes that arrived without a readyRead being handled.
        if (!*stopped) take();
        UpdateCheck_PageReceived(*body);
    });
}

// ---- Menu items ----

bool Window1::_FileNew_Action() { return false; }
bool Window1::_FileImport_Action() { return false; }
bool Window1::_OpenURLMovie_Action() { return false; }
bool Window1::_OpenURLOpen1_Action() { return false; }
bool Window1::_OpenURLOpen2_Action() { return false; }
bool Window1::_OpenURLOpen3_Action() { return false; }
bool Window1::_OpenURLOpen4_Action() { return false; }
bool Window1::_OpenURLOpen5_Action() { return false; }

bool Window1::_HelpAbout_Action()
{
    AboutWindow::instance();
    return false;
}

bool Window1::_HelpCheckUpdate_Action()
{
    // Returns at once; the outcome arrives later as a message.
    startUpdateCheck();
    return false;
}

bool Window1::_HelpDownload_Action()
{
    reveal::openWebAddress(QString());   // the download address is empty: nothing opens
    return false;
}

bool Window1::_HelpPrefs_Action()
{
    // Same as the toolbar's Preferences item.
    PrefButton1->click();
    return false;
}

bool Window1::_HelpWeb_Action()
{
    reveal::openWebAddress(QString::fromLatin1(maker::kProductPage));
    return false;
}

bool Window1::_HelpGuide_Action()
{
    reveal::openWebAddress(QString::fromLatin1(maker::kGuidePage));
    return false;
}

bool Window1::_HelpHistory_Action()
{
    reveal::openWebAddress(QString::fromLatin1(maker::kHistoryPage));
    return false;
}

bool Window1::_HelpMail_Action()
{
    // A new message in the user's mail program: to the maker's support address, with the subject
    // and the message text; every part percent-encoded.
    const QString subject = App::instance()->AppTitle + QStringLiteral(": Suggestions/Requests");
    const QString body = QStringLiteral("[Please note that you will not get a person reply]");
    // The at sign is left unencoded so the address keeps its form; an "&" or "?" in the title
    // cannot break up the subject and body.
    const QByteArray address = QByteArray("mailto:") + QUrl::toPercentEncoding(QString::fromLatin1(maker::kSupportMail), "@") +
                               "?subject=" + QUrl::toPercentEncoding(subject) + "&body=" + QUrl::toPercentEncoding(body);
    QDesktopServices::openUrl(QUrl::fromEncoded(address, QUrl::StrictMode));
    return false;
}

bool Window1::_HelpSupport_Action()
{
    reveal::openWebAddress(QString::fromLatin1(maker::kSupportForum));
    return false;
}

// ---- The maker link ----

bool Window1::ZKWTText_MouseDown(int, int)
{
    reveal::openWebAddress(QString::fromLatin1(maker::kWebSite));
    // Returning true makes LabelEvents swallow the press, so the label never handles it.
    return true;
}

void Window1::ZKWTText_MouseEnter()
{
    // The null check matches setupServices, which wires the label only when it exists.
    if (ZKWTText) ZKWTText->setCursor(Qt::PointingHandCursor);
}

void Window1::ZKWTText_MouseExit()
{
    if (ZKWTText) ZKWTText->setCursor(Qt::ArrowCursor);
}
