// The toolbars of the main window and of the movie-list panel, with their icons.
#include "core/Toolbars.h"
#include "platform/Resources.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QMenu>
#include <QSignalSpy>
#include <QToolButton>

namespace {

// One expected toolbar entry. A null icon means the entry must have no icon.
struct Item { const char* name; ToolbarBase::Kind kind; const char* caption; const char* help; const char* icon; };

void expectItems(ToolbarBase& bar, const std::vector<Item>& expected)
{
    // Items are checked in order and by count, so an extra, missing or reordered entry fails.
    const QList<QAction*> items = bar.items();
    ASSERT_EQ(items.size(), qsizetype(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        const Item& e = expected[i];
        QAction* a = items.at(qsizetype(i));
        SCOPED_TRACE(e.name);
        EXPECT_EQ(a->objectName(), QString::fromLatin1(e.name));
        // Lookup by name must return the same action that appears at this position.
        EXPECT_EQ(bar.itemNamed(QString::fromLatin1(e.name)), a);
        EXPECT_EQ(ToolbarBase::kindOf(a), e.kind);
        EXPECT_EQ(a->text(), QString::fromLatin1(e.caption));
        EXPECT_EQ(ToolbarBase::helpTagOf(a), QString::fromLatin1(e.help));
        EXPECT_TRUE(a->isEnabled());
        EXPECT_EQ(a->icon().isNull(), e.icon == nullptr);
        if (e.icon) {
            // Our own picture with real transparency.
            const QImage img = res::picture(QString::fromLatin1(e.icon));
            ASSERT_FALSE(img.isNull());
            EXPECT_TRUE(img.hasAlphaChannel());
            EXPECT_EQ(qAlpha(img.pixel(0, 0)), 0);
        }
    }
}

} // namespace

TEST(Toolbars, MainWindowToolbarItemsAndItsDropDown)
{
    QWidget owner;
    Toolbar1 bar(&owner);
    EXPECT_EQ(bar.objectName(), QStringLiteral("Toolbar1"));
    // The bar is built hidden inside its owner.
    EXPECT_FALSE(bar.isVisibleTo(&owner));   // the window shows it when it opens
    using K = ToolbarBase::Kind;
    expectItems(bar, {{"ToolItemPreferences", K::PushButton, "Preferences", "Click to open Preferences", "prefs.png"},
                      {"ToolItem1", K::FlexibleSpace, "Untitled", "", nullptr},
                      {"ToolItemShow", K::PushButton, "Show Movies", "Click to show Movie List", "Movielist.png"},
                      {"ToolItemQCapture", K::PushButton, "QCapture",
                       "Click to quickly take a snapshot of a movie player window", "Camera.png"}});
    // The ToolItemShow member points at the same action that lookup by name returns.
    EXPECT_EQ(bar.ToolItemShow, bar.itemNamed(QStringLiteral("ToolItemShow")));

    QSignalSpy actions(&bar, &ToolbarBase::Action);
    QSignalSpy chosen(&bar, &ToolbarBase::DropDownMenuAction);
    // Each trigger emits Action with the item's name. The spy records them in trigger order, Show
    // before Preferences.
    bar.ToolItemShow->trigger();
    bar.ToolItemPreferences->trigger();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions.at(0).at(0).toString(), QStringLiteral("ToolItemShow"));
    EXPECT_EQ(actions.at(1).at(0).toString(), QStringLiteral("ToolItemPreferences"));

    QMenu* sites = bar.appendDropDown(QStringLiteral("URLs"), QStringLiteral("Click to select a website to visit"),
                                      QStringLiteral("URLs.png"));
    ASSERT_NE(sites, nullptr);
    sites->addAction(QStringLiteral("Trailers"));
    QAction* second = sites->addAction(QStringLiteral("Reviews"));
    // The drop-down is appended as a fifth item after the four built-in ones.
    ASSERT_EQ(bar.items().size(), 5);
    QAction* drop = bar.items().last();
    EXPECT_EQ(ToolbarBase::kindOf(drop), K::DropDownMenu);
    EXPECT_EQ(drop->text(), QStringLiteral("URLs"));
    EXPECT_FALSE(drop->icon().isNull());
    auto* button = qobject_cast<QToolButton*>(bar.widgetForAction(drop));
    ASSERT_NE(button, nullptr);
    // InstantPopup opens the menu on any click of the button; it has no separate arrow.
    EXPECT_EQ(button->popupMode(), QToolButton::InstantPopup);
    // Choosing an entry emits DropDownMenuAction with an empty first argument and the entry's text
    // as the second. Action is not emitted, so its count stays at 2.
    second->trigger();
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen.at(0).at(0).toString(), QString());
    EXPECT_EQ(chosen.at(0).at(1).toString(), QStringLiteral("Reviews"));
    EXPECT_EQ(actions.size(), 2);
}

TEST(Toolbars, MovieListToolbarItems)
{
    QWidget owner;
    Toolbar4 bar(&owner);
    EXPECT_EQ(bar.objectName(), QStringLiteral("Toolbar4"));
    using K = ToolbarBase::Kind;
    // Two separators split the hide, edit/delete and info/search groups. Like the flexible space,
    // they carry the caption "Untitled" and no icon.
    expectItems(bar, {{"ToolItemHide", K::PushButton, "Hide", "Click to hide the window", "MovielistHide.png"},
                      {"ToolItem2", K::Separator, "Untitled", "", nullptr},
                      {"ToolItemEdit", K::PushButton, "Edit", "Click to edit the selected movie profile", "MovieEdit.png"},
                      {"ToolItemDelete", K::PushButton, "Delete", "Click to delete the selected movie profile",
                       "MovieDelete.png"},
                      {"ToolItem3", K::Separator, "Untitled", "", nullptr},
                      {"ToolItemInfo", K::PushButton, "Info", "Click to show media information on the selected movie",
                       "MovieInfo.png"},
                      {"ToolItemSearch", K::PushButton, "Search", "Click to search for movies", "MovieSearch.png"}});
    QMenu* players = bar.appendDropDown(QStringLiteral("Play"),
                                        QStringLiteral("Choose a media player to play back the selected movie"),
                                        QStringLiteral("MoviePlay.png"));
    players->addAction(QStringLiteral("mplayer"));
    // Seven built-in items plus the appended drop-down make 8.
    EXPECT_EQ(bar.items().size(), 8);
    EXPECT_FALSE(bar.items().last()->icon().isNull());
    QSignalSpy chosen(&bar, &ToolbarBase::DropDownMenuAction);
    // Only the entry's text is checked. The mplayer action is the first and only one in the menu.
    players->actions().first()->trigger();
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen.at(0).at(1).toString(), QStringLiteral("mplayer"));
}
