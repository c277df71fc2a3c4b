/*
 * Turns a chosen folder, all search locations, the whole computer or the level above into a new
 * search state, and builds the menus that offer these choices. The actions take a URL or URL
 * template from the section's last reply and pass the result through setSearchState to the search
 * controller. The summary menu is made anew on each summary update and after a new default folder
 * is chosen. Folder items carry their path as data, which the handlers read back when the item is
 * triggered.
 */
#include "sections/VKLocationSectionViewController.h"

#include "changelog/ZBEngineMessage.h"
#include "clouds/VKTextCloudView.h"
#include "controls/ControlDrawing.h"
#include "foundation/NSStringRusksAdditions.h"
#include "foundation/TextUtils.h"
#include "locations/ZBScopeTokens.h"
#include "locations/ZBSearchFolders.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/desktop/FileManager.h"
#include "platform/icons/IconTheme.h"
#include "platform/paths/PathNames.h"
#include "platform/paths/StandardFolders.h"
#include "platform/strings/StringTables.h"
#include "searchclient/VKSearchController.h"
#include "searchclient/VKSection.h"
#include "sections/VKFilterSectionSetUp.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QPushButton>

#include <functional>

namespace {

const QString kHomeFolderKey = QStringLiteral("ZBHomeFolder");

QString localized(const char* key)
{
    return StringTables::localizedString(QLatin1String(key));
}

// A menu icon of kMenuIconSize points, sharp at twice the scale as well.
QIcon menuIcon(const QStringList& iconNames)
{
    QIcon icon;
    for (const int side : {VKLocationSectionViewController::kMenuIconSize, 2 * VKLocationSectionViewController::kMenuIconSize}) {
        const QImage image = IconTheme::shared().loadIcon(iconNames, QSize(side, side));
        // A size the theme cannot supply is left out, so the icon may hold one pixmap or none;
        // callers set it on the item either way.
        if (!image.isNull())
            icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

QString displayName(const QString& path)
{
    // The root "/" and a path ending in a slash have an empty file name; the whole path is shown
    // then, so an item never loses its text.
    const QString name = QFileInfo(path).fileName();
    return name.isEmpty() ? path : name;
}

QAction* addTo(QMenu* menu, QAction* item)
{
    // Handing the item back lets a caller set its data in the same statement.
    menu->addAction(item);
    return item;
}

bool sameFolder(const QString& a, const QString& b)
{
    // For a home of /home/u, "~/Pictures/" and "/home/u/Pictures" compare equal once the tilde is
    // expanded and the trailing slash removed. cleanPath works on the text alone and does not
    // resolve symbolic links.
    return QDir::cleanPath(StandardFolders::expandTilde(a)) == QDir::cleanPath(StandardFolders::expandTilde(b));
}

} // namespace

// The base class is complete before the member initialisers run, so setUpTextCloudSection can
// already use this object as a section controller.
VKLocationSectionViewController::VKLocationSectionViewController(VKSectionWindow* window, QWidget* parent)
    : VKSectionViewController(parent)
    , textCloud(setUpTextCloudSection(this, window, QStringLiteral("VKLocationSectionTitle"),
                                      QLatin1String(ZBNotificationNumberOfItemsToDisplayInFoldersDidChange)))
{
    textCloud->setDelegate(this);
}

VKLocationSectionViewController::~VKLocationSectionViewController()
{
    // The cloud is a child widget and is deleted by the QWidget destructor, after this class's
    // part has gone. Clearing the delegate first keeps the cloud from calling into a partly
    // destroyed object.
    textCloud->setDelegate(nullptr);
}

QString VKLocationSectionViewController::replyValue(const char* key) const
{
    // A key missing from the reply comes out as an empty string, which the callers take to mean
    // that the step is not on offer.
    return section()->sectionDictionary().value(QLatin1String(key)).toString();
}

void VKLocationSectionViewController::setSearchState(const QString& state)
{
    VKSearchController* controller = section()->searchController();
    // This one test covers both a reply without the wanted URL and a section that has no search
    // controller, so upAction and constrainToComputerAction need no checks of their own.
    if (!state.isEmpty() && controller)
        controller->setSearchStateURL(state, true);
}

void VKLocationSectionViewController::constrainToLocation(const QString& path)
{
    const QString stateTemplate = replyValue("templateURL");
    if (stateTemplate.isEmpty())
        return;
    // The path is escaped before it goes in, since a folder name holding "&" or "#" would
    // otherwise cut the URL argument short.
    setSearchState(stringByReplacingLITERALOccurrencesOfString(stateTemplate, QStringLiteral("xxx_path_xxx"),
                                                               stringByAddingPercentEscapesURLArgument(path)));
}

void VKLocationSectionViewController::constrainToTrackedLocationsAction()
{
    const QString stateTemplate = replyValue("templateURL");
    // ZBPrefLoc takes the place of a path here and, unlike a path, goes in as it stands, without
    // escaping.
    if (!stateTemplate.isEmpty())
        setSearchState(stringByReplacingLITERALOccurrencesOfString(stateTemplate, QStringLiteral("xxx_path_xxx"), ZBPrefLoc));
}

void VKLocationSectionViewController::constrainToComputerAction()
{
    setSearchState(replyValue("computerURL"));
}

void VKLocationSectionViewController::constrainToFolderAction(const QAction* item)
{
    constrainToLocation(item->data().toString());
}

void VKLocationSectionViewController::upAction()
{
    setSearchState(replyValue("upURL"));
}

// The action receives the item itself and reads its data only when triggered. One handler can
// therefore serve many folders, and callers may set the data after the item is made.
QAction* VKLocationSectionViewController::makeMenuItem(const QString& title, ItemAction action, QObject* owner)
{
    auto* item = new QAction(title, owner);
    if (action) {
        // The controller may go before a menu the results keep: the connection ends with it.
        connect(item, &QAction::triggered, this, [item, action] { action(item); });
    } else {
        // A header, or the make-default item at the default folder: shown, never chosen.
        item->setEnabled(false);
    }
    return item;
}

QAction* VKLocationSectionViewController::allTrackedLocationsMenuItem(QObject* owner)
{
    QAction* item = makeMenuItem(localized("VKMenuAllSearchLocations"), [this](const QAction*) { constrainToTrackedLocationsAction(); }, owner);
    item->setIcon(QIcon(ControlDrawing::namedImageOfHeight(QStringLiteral("SmartFolder"), kMenuIconSize)));
    return item;
}

QAction* VKLocationSectionViewController::computerMenuItem(QObject* owner)
{
    if (replyValue("computerURL").isEmpty())
        return nullptr;
    QAction* item = makeMenuItem(localized("VKSpotlightSearchComputer"), [this](const QAction*) { constrainToComputerAction(); }, owner);
    item->setIcon(menuIcon({QStringLiteral("computer"), QStringLiteral("drive-harddisk")}));
    return item;
}

QAction* VKLocationSectionViewController::menuItemForPath(const QString& path, int indentationLevel, QObject* owner)
{
    if (path.isEmpty())
        return nullptr;
    const QString expanded = StandardFolders::expandTilde(path);
    if (!ZBSearchFolders::instance().pathIsInTrackingFolders(expanded))
        return nullptr;
    QAction* item = makeMenuItem(displayName(expanded), std::bind_front(&VKLocationSectionViewController::constrainToFolderAction, this), owner);
    // The expanded form is stored because constrainToFolderAction passes the data on unchanged,
    // with no expansion of its own.
    item->setData(expanded);
    item->setIcon(menuIcon(IconTheme::iconNamesForFile(expanded)));
    // Menus here cannot indent an item; the level is kept for whoever lays the menu out.
    item->setProperty("indentationLevel", indentationLevel);
    return item;
}

std::unique_ptr<QMenu> VKLocationSectionViewController::cloudViewMenuForItem(VKCloudView*, const QVariantMap& item)
{
    const QString filePath = item.value(QStringLiteral("filePath")).toString();
    if (filePath.isEmpty())
        return nullptr;
    // The menu owns both of its items, and the caller owns the menu, so releasing the returned
    // pointer's menu frees them all.
    auto menu = std::make_unique<QMenu>();
    addTo(menu.get(), makeMenuItem(localized("VKRevealInFinder"), std::bind_front(&VKLocationSectionViewController::revealFolderInFinderAction, this), menu.get()))
        ->setData(filePath);
    menu->addSeparator();
    addTo(menu.get(), makeMenuItem(localized("VKMakeDefaultFolder"), std::bind_front(&VKLocationSectionViewController::makeDefaultFolderAction, this), menu.get()))
        ->setData(filePath);
    return menu;
}

void VKLocationSectionViewController::makeDefaultFolderAction(const QAction* item)
{
    const QString path = item->data().toString();
    // The preference is stored before the rebuild, which asks for the default folder again to
    // label and enable its items.
    UserDefaults::standardUserDefaults().setObject(path, kHomeFolderKey);
    constrainToLocation(path);
    rebuildSummaryButtonMenu();
}

void VKLocationSectionViewController::revealFolderInFinderAction(const QAction* item)
{
    FileManager::revealFile(item->data().toString());
}

QString VKLocationSectionViewController::currentPath() const
{
    const QVariant path = section()->sectionDictionary().value(QStringLiteral("locationPath"));
    // Null marks a reply without the key; rebuildSummaryButtonMenu tests for it before expanding
    // the tilde.
    return path.isValid() ? path.toString() : QString();
}

void VKLocationSectionViewController::updateSummaryButton()
{
    VKSectionViewController::updateSummaryButton();
    rebuildSummaryButtonMenu();
}

void VKLocationSectionViewController::addCurrentFolderAndAncestors(QMenu* menu, const QString& current)
{
    // With one search location, the parent of that location is the location itself: the walk ends
    // when it stops climbing, as it does at the top.
    QString p = current;
    while (!p.isEmpty()) {
        // A folder outside the search locations gets no item, but the walk still goes on to its
        // parent.
        if (QAction* item = menuItemForPath(p, 1, menu))
            menu->addAction(item);
        const QStringList parents = ZBSearchFolders::instance().parentFullPathsForPathDeepStyle(p);
        // Only a single parent can be followed; none or several end the walk.
        if (parents.size() != 1)
            break;
        const QString parent = QDir::cleanPath(parents.first());
        // Each step must climb: from /data/photos, a parent of /data is accepted, while
        // /data/photos itself or an unrelated /other ends the loop. Without this, a folder given
        // as its own parent would repeat forever.
        if (parent == QDir::cleanPath(p) || !PathNames::isSameOrBelow(p, parent))
            break;
        p = parent;
    }
}

void VKLocationSectionViewController::addCommonLocations(QMenu* menu, const QString& defaultFolder)
{
    if (QAction* item = menuItemForPath(defaultFolder, 0, menu)) {
        // The item's own text, the folder name, fills the placeholder of the localized title. The
        // separator is added only together with this item, so the submenu never starts with one.
        item->setText(ReplacePlaceholders(localized("VKMenuItemDefaultFolder"), {item->text()}));
        menu->addAction(item);
        menu->addSeparator();
    }
    // The mail client's folders of the original platform have no counterpart here.
    for (const QString& place : {StandardFolders::desktop(), StandardFolders::documents(), StandardFolders::pictures(),
                                 StandardFolders::downloads(), StandardFolders::home()}) {
        // Places outside the search locations give null and are skipped. Duplicates are not
        // filtered: a default folder that is also the documents folder appears above the separator
        // and again here.
        if (QAction* item = menuItemForPath(place, 0, menu))
            menu->addAction(item);
    }
}

void VKLocationSectionViewController::rebuildSummaryButtonMenu()
{
    // The old menu may be the one whose item is running this rebuild: it goes once that is over.
    if (summaryMenuRef)
        summaryMenuRef->deleteLater();
    auto* menu = new QMenu(this);
    summaryMenuRef = menu;
    const QString current = currentPath().isNull() ? QString() : StandardFolders::expandTilde(currentPath());

    menu->addAction(makeMenuItem(localized("VKMenuItemCurrentPath"), {}, menu));
    // An empty current path adds nothing, so the header is then followed directly by the item for
    // all search locations.
    addCurrentFolderAndAncestors(menu, current);
    menu->addAction(allTrackedLocationsMenuItem(menu));
    menu->addSeparator();

    // The submenu is a child of the menu and is deleted with it; the QPointer members then turn
    // null by themselves.
    commonLocationsMenuRef = new QMenu(menu);
    const QString defaultFolder = ZBSearchFolders::instance().homeFolder();
    addCommonLocations(commonLocationsMenuRef, defaultFolder);
    QAction* common = menu->addMenu(commonLocationsMenuRef);
    common->setText(localized("VKMenuItemCommonLocations"));

    if (!current.isEmpty()) {
        menu->addSeparator();
        const bool atDefault = sameFolder(current, defaultFolder);
        // Both branches are wrapped in ItemAction to give the conditional one type. The empty one
        // makes makeMenuItem disable the item, as there is nothing to change at the default
        // folder.
        addTo(menu, makeMenuItem(localized("VKMakeDefaultFolderFromSummaryButton"),
                                     atDefault ? ItemAction() : ItemAction(std::bind_front(&VKLocationSectionViewController::makeDefaultFolderAction, this)), menu))
            ->setData(current);
        addTo(menu, makeMenuItem(localized("VKRevealInFinder"), std::bind_front(&VKLocationSectionViewController::revealFolderInFinderAction, this), menu))
            ->setData(current);
    }

    // setMenu does not take ownership: the menu stays a child of this controller, which is why the
    // next rebuild has to delete it.
    if (QPushButton* summary = summaryControl()) {
        summary->setMenu(menu);
    }
}
