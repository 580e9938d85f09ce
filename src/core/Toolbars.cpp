/*
 * Builds the toolbars from tagged QActions. Each subclass constructor appends its fixed items in
 * display order through ToolbarBase's helpers. Every item stores its kind and help tag as dynamic
 * properties, which kindOf and helpTagOf read back. Push buttons emit Action with the item's
 * object name, and the menu returned by appendDropDown emits DropDownMenuAction with the
 * drop-down's name and the chosen entry's text.
 */
#include "core/Toolbars.h"

#include "platform/Resources.h"

#include <QAction>
#include <QMenu>
#include <QToolButton>
#include <QWidgetAction>

namespace {
// Names of the dynamic properties under which each action keeps its Kind and its help tag.
const char kKind[] = "toolItemKind";
const char kHelpTag[] = "toolItemHelpTag";

// The tag is kept in its own property as well as the tooltip, so an item set with an empty tag
// reads back empty.
void setHelpTag(QAction* a, const QString& helpTag)
{
    a->setProperty(kHelpTag, helpTag);
    a->setToolTip(helpTag);
}
} // namespace

ToolbarBase::ToolbarBase(QWidget* parent) : QToolBar(parent)
{
    setMovable(false);
    setFloatable(false);
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    setIconSize(QSize(32, 32));
    setContextMenuPolicy(Qt::PreventContextMenu);
    hide();   // the owning window shows it when it opens
}

// A linear search by object name in which the first match wins. An empty name never matches, so a
// drop-down appended without a name cannot be found this way.
QAction* ToolbarBase::itemNamed(const QString& name) const
{
    if (name.isEmpty()) return nullptr;
    for (QAction* a : actions())
        if (a->objectName() == name) return a;
    return nullptr;
}

QString ToolbarBase::helpTagOf(QAction* item) { return item ? item->property(kHelpTag).toString() : QString(); }

ToolbarBase::Kind ToolbarBase::kindOf(QAction* item)
{
    // An action that was not made by these helpers has no kind property; its invalid value
    // converts to 0 and reads as PushButton.
    return item ? Kind(item->property(kKind).toInt()) : PushButton;
}

QAction* ToolbarBase::pushButton(const char* name, const QString& caption, const QString& helpTag,
                                 const QString& iconFile)
{
    auto* a = new QAction(this);
    const QString n = QString::fromLatin1(name);
    a->setObjectName(n);
    a->setProperty(kKind, int(PushButton));
    a->setEnabled(true);
    a->setText(caption);
    setHelpTag(a, helpTag);
    a->setIcon(QIcon(res::pixmap(iconFile)));
    // The name is captured by value, so the signal carries the item's name, not its caption.
    connect(a, &QAction::triggered, this, [this, n] { emit Action(n); });
    addAction(a);
    return a;
}

QAction* ToolbarBase::separator(const char* name)
{
    // A separator is enabled, captioned "Untitled", has an empty tag and has kind 1.
    QAction* a = addSeparator();
    a->setObjectName(QString::fromLatin1(name));
    a->setProperty(kKind, int(Separator));
    a->setEnabled(true);
    a->setText(QStringLiteral("Untitled"));
    setHelpTag(a, QString());
    return a;
}

QAction* ToolbarBase::flexibleSpace(const char* name)
{
    auto* space = new QWidget(this);
    // The expanding widget takes all spare width and pushes the items after it to the far end. In
    // Toolbar1 this puts Show Movies and QCapture on the right.
    space->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    QAction* a = addWidget(space);
    a->setObjectName(QString::fromLatin1(name));
    a->setProperty(kKind, int(FlexibleSpace));
    a->setEnabled(true);
    a->setText(QStringLiteral("Untitled"));
    setHelpTag(a, QString());
    return a;
}

QMenu* ToolbarBase::appendDropDown(const QString& caption, const QString& helpTag, const QString& iconFile,
                                   const QString& name)
{
    auto* menu = new QMenu(this);
    auto* a = new QAction(this);
    a->setObjectName(name);
    a->setProperty(kKind, int(DropDownMenu));
    a->setText(caption);
    setHelpTag(a, helpTag);
    a->setIcon(QIcon(res::pixmap(iconFile)));
    a->setMenu(menu);
    addAction(a);
    // widgetForAction only has a button once the action has been added. InstantPopup opens the
    // menu on any press instead of needing a separate arrow.
    if (auto* button = qobject_cast<QToolButton*>(widgetForAction(a))) button->setPopupMode(QToolButton::InstantPopup);
    // A chosen entry is identified only by its text, so entries that share a caption report the
    // same value.
    connect(menu, &QMenu::triggered, this, [this, name](QAction* chosen) { emit DropDownMenuAction(name, chosen->text()); });
    return menu;
}

// The order of these calls fixes the order of the items on the bar.
Toolbar1::Toolbar1(QWidget* parent) : ToolbarBase(parent)
{
    setObjectName(QStringLiteral("Toolbar1"));
    ToolItemPreferences = pushButton("ToolItemPreferences", QStringLiteral("Preferences"),
                                     QStringLiteral("Click to open Preferences"), QStringLiteral("prefs.png"));
    ToolItem1 = flexibleSpace("ToolItem1");
    ToolItemShow = pushButton("ToolItemShow", QStringLiteral("Show Movies"), QStringLiteral("Click to show Movie List"),
                              QStringLiteral("Movielist.png"));
    ToolItemQCapture = pushButton("ToolItemQCapture", QStringLiteral("QCapture"),
                                  QStringLiteral("Click to quickly take a snapshot of a movie player window"),
                                  QStringLiteral("Camera.png"));
}

// The separators split the bar into the Hide button, then Edit and Delete, then Info and Search.
Toolbar4::Toolbar4(QWidget* parent) : ToolbarBase(parent)
{
    setObjectName(QStringLiteral("Toolbar4"));
    ToolItemHide = pushButton("ToolItemHide", QStringLiteral("Hide"), QStringLiteral("Click to hide the window"),
                              QStringLiteral("MovielistHide.png"));
    ToolItem2 = separator("ToolItem2");
    ToolItemEdit = pushButton("ToolItemEdit", QStringLiteral("Edit"),
                              QStringLiteral("Click to edit the selected movie profile"), QStringLiteral("MovieEdit.png"));
    ToolItemDelete = pushButton("ToolItemDelete", QStringLiteral("Delete"),
                                QStringLiteral("Click to delete the selected movie profile"),
                                QStringLiteral("MovieDelete.png"));
    ToolItem3 = separator("ToolItem3");
    ToolItemInfo = pushButton("ToolItemInfo", QStringLiteral("Info"),
                              QStringLiteral("Click to show media information on the selected movie"),
                              QStringLiteral("MovieInfo.png"));
    ToolItemSearch = pushButton("ToolItemSearch", QStringLiteral("Search"), QStringLiteral("Click to search for movies"),
                                QStringLiteral("MovieSearch.png"));
}
