#pragma once

// The folders section of a browser window: where the search looks. Its text cloud lists the
// folders the server reports; on top of that it turns any folder path into the search's location
// (through the reply's "templateURL"), offers the menu behind its summary (the current folder and
// the folders above it, all search locations, common places, make default, show in the file
// manager), gives each folder of its cloud a menu, and serves the window's "up" step, path bar and
// the results' "constrain to this folder".
//
// Everything starts from the section's last reply ("templateURL", "computerURL", "upURL",
// "locationPath"); before the first one the actions do nothing. Menu items carry their folder,
// tilde expanded, as their data. Main thread.

#include "clouds/VKCloudView.h"
#include "searchclient/VKSectionViewController.h"

#include <QPointer>

#include <functional>

class QAction;
class QMenu;
class VKSectionWindow;
class VKTextCloudView;

class VKLocationSectionViewController : public VKSectionViewController, public VKCloudViewDelegate {
public:
    static constexpr int kMenuIconSize = 16;

    explicit VKLocationSectionViewController(VKSectionWindow* window = nullptr, QWidget* parent = nullptr);
    ~VKLocationSectionViewController() override;

    VKTextCloudView* textCloudView() const { return textCloud; }
    // The menu behind the summary, and its submenu of common places; null before the first reply.
    QMenu* summaryMenu() const { return summaryMenuRef; }
    QMenu* commonLocationsMenu() const { return commonLocationsMenuRef; }

    // The folder becomes the search's location (with a history entry): its path, escaped as a URL
    // argument, takes the place of "xxx_path_xxx" in the reply's "templateURL".
    void constrainToLocation(const QString& path);
    // Searches every search location.
    void constrainToTrackedLocationsAction();
    // Searches the whole computer (the reply's "computerURL").
    void constrainToComputerAction();
    // The folder an item of a menu made here carries.
    void constrainToFolderAction(const QAction* item);
    // One level up (the reply's "upURL"); nothing at the top.
    void upAction();

    // Menu items, owned by owner. computerMenuItem is null before a reply with "computerURL";
    // menuItemForPath is null for a path outside every search location (a leading "~" is expanded).
    QAction* allTrackedLocationsMenuItem(QObject* owner);
    QAction* computerMenuItem(QObject* owner);
    QAction* menuItemForPath(const QString& path, int indentationLevel, QObject* owner);

    // A folder item of the cloud offers "show in file manager" and "make default"; an item
    // without a "filePath" has no menu.
    std::unique_ptr<QMenu> cloudViewMenuForItem(VKCloudView* cloud, const QVariantMap& item) override;

    // The item's folder becomes the default folder ("ZBHomeFolder"), then the search's location.
    void makeDefaultFolderAction(const QAction* item);
    void revealFolderInFinderAction(const QAction* item);

    // The reply's "locationPath": the one folder searched; null otherwise.
    QString currentPath() const;
    void updateSummaryButton() override;
    void rebuildSummaryButtonMenu();

private:
    void setSearchState(const QString& state);
    QString replyValue(const char* key) const;
    // What a menu item does when chosen, given the item; an item without one is shown disabled.
    using ItemAction = std::function<void(const QAction*)>;
    QAction* makeMenuItem(const QString& title, ItemAction action, QObject* owner);
    void addCurrentFolderAndAncestors(QMenu* menu, const QString& current);
    void addCommonLocations(QMenu* menu, const QString& defaultFolder);

    VKTextCloudView* textCloud;
    QPointer<QMenu> summaryMenuRef;
    QPointer<QMenu> commonLocationsMenuRef;
};
