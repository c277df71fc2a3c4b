// The contextual menu of a result, its submenus, and the validation of the results' menu items.

#include "results/VKResultsSectionViewController.h"

#include "applications/ImageApplicationEntries.h"
#include "controls/NSMenuItemRusksAdditions.h"
#include "platform/desktop/DesktopApplications.h"
#include "results/ResultsTexts.h"
#include "results/VKResultsWindow.h"
#include "volumes/PathUtils.h"
#include "wheel/ZBCAController.h"

#include <QApplication>
#include <QClipboard>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QIcon>
#include <QMenu>
#include <QMimeData>

#include <algorithm>

namespace {

// An item that runs call when chosen; its objectName names its action for validation.
QAction* addMenuAction(QMenu* menu, const char* actionName, const QString& title, std::function<void()> call)
{
    // The menu owns the action, so the returned pointer is valid only as long as the menu.
    QAction* action = menu->addAction(title);
    action->setObjectName(QString::fromLatin1(actionName));
    QObject::connect(action, &QAction::triggered, menu, [call = std::move(call)] { call(); });
    return action;
}

QIcon iconOfPath(const QString& path)
{
    // Created on first use and kept for the rest of the run, so that the icons of a folder menu
    // share one provider.
    static QFileIconProvider* const provider = new QFileIconProvider;
    return provider->icon(QFileInfo(path));
}

} // namespace

// Builds the whole menu afresh for each call and returns null without an item. The commands act on
// the selection, not on item, which serves to adjust the selection and to fill the two submenus.
// The pane is the parent, so a menu that isn't deleted earlier lives until the pane goes.
QMenu* VKResultsSectionViewController::menuForDocument(const VKResultItemPtr& item)
{
    if (!item)
        return nullptr;
    // A result outside the selection becomes the only one selected, since the commands would
    // otherwise hit other files. A result already in it leaves a multiple selection whole.
    if (!m_caController->isSelected(item))
        m_caController->setSelections({item}, true);

    auto* menu = new QMenu(this);
    using Self = VKResultsSectionViewController;
    // Wraps a member function as a call without arguments, the form addMenuAction expects.
    const auto call = [this](void (Self::*action)()) { return [this, action] { (this->*action)(); }; };
    addMenuAction(menu, "openSelectedExternallyAction", resultsText("VKMenuOpen"), call(&Self::openSelectedExternallyAction));
    QMenu* openWith = setupOpenWithMenuForDocument(item);
    // The submenu comes without a parent and is adopted here. Its window flags are passed along
    // because setParent() with a parent alone clears them, and the menu would no longer be a
    // popup.
    openWith->setParent(menu, openWith->windowFlags());
    openWith->setTitle(resultsText("VKMenuOpenWith"));
    // The name goes on the action that stands for the submenu, so validation can disable the
    // submenu as a whole.
    menu->addMenu(openWith)->setObjectName(QStringLiteral("openWithMenuItem"));
    addMenuAction(menu, "revealSelectedAction", resultsText("VKMenuReveal"), call(&Self::revealSelectedAction));
    addMenuAction(menu, "getFinderInfoForSelectedAction", resultsText("VKMenuProperties"),
                  call(&Self::getFinderInfoForSelectedAction));
    menu->addSeparator();
    addMenuAction(menu, "editTagsForSelectedFilesAction", resultsText("VKMenuEditTags"),
                  call(&Self::editTagsForSelectedFilesAction));
    QMenu* constrain = constrainToMenuForDocument(item);
    constrain->setParent(menu, constrain->windowFlags());
    constrain->setTitle(resultsText("VKMenuConstrainTo"));
    menu->addMenu(constrain)->setObjectName(QStringLiteral("constrainToMenuItem"));
    addMenuAction(menu, "paletteMatchAction", resultsText("VKMenuPaletteMatch"), call(&Self::paletteMatchAction));
    addMenuAction(menu, "voskMatchConstrainedAction", resultsText("VKMenuMatchConstrained"),
                  call(&Self::voskMatchConstrainedAction));
    addMenuAction(menu, "voskMatchGlobalAction", resultsText("VKMenuMatchGlobal"), call(&Self::voskMatchGlobalAction));
    menu->addSeparator();
    addMenuAction(menu, "copy", resultsText("VKMenuCopy"), call(&Self::copy));
    addMenuAction(menu, "mailSelectedAction", resultsText("VKMenuMail"), call(&Self::mailSelectedAction));
    addMenuAction(menu, "printSelectedAction", resultsText("VKMenuPrint"), call(&Self::printSelectedAction));
    menu->addSeparator();
    addMenuAction(menu, "trashSelectionsButConfirmFirstAction", resultsText("VKMenuTrash"),
                  call(&Self::trashSelectionsButConfirmFirstAction));
    addMenuAction(menu, "selectNone", resultsText("VKMenuSelectNone"), call(&Self::selectNone));
    // Done last, when every action has its name. Only this level is visited, not the entries of
    // the submenus; separators have no name and stay enabled.
    for (QAction* action : menu->actions())
        action->setEnabled(validateMenuItem(action));
    return menu;
}

// Lists the standard application first, then the other image applications in sorted order, then
// the chooser for any other. The caller must adopt the returned menu, which has no parent.
QMenu* VKResultsSectionViewController::setupOpenWithMenuForDocument(const VKResultItemPtr& item)
{
    auto* menu = new QMenu;
    const QString path = item->filePath();
    const QList<DesktopEntry> applications = DesktopApplications::applicationsForFile(path);
    QString defaultName;
    // If no application is known for the file, this entry is missing and defaultName stays null,
    // so nothing is filtered out below.
    if (!applications.isEmpty()) {
        const DesktopEntry& standard = applications.first();
        defaultName = standard.name;
        QAction* open = addMenuAction(menu, "openSelectedExternallyAction", resultsText("VKOpenDocumentMenuItem", defaultName),
                                      [this] { openSelectedExternallyAction(); });
        open->setIcon(QIcon::fromTheme(standard.icon));
    }
    menu->addSeparator();

    QList<QAction*> listed;
    for (const VKImageApplications::ImageApplication& offered : VKImageApplications::imageApplications()) {
        const DesktopEntry& entry = offered.application;
        // The standard application already stands at the top, and it is recognised by its name
        // rather than its path.
        if (!defaultName.isNull() && entry.name == defaultName)
            continue;
        // The action belongs to the menu but isn't shown in it yet, because the list has to be
        // sorted first.
        auto* action = new QAction(entry.name, menu);
        action->setObjectName(QStringLiteral("openSelectedWithMenusAppAction"));
        action->setToolTip(offered.entry);
        action->setData(entry.path);
        action->setIcon(QIcon::fromTheme(entry.icon));
        connect(action, &QAction::triggered, this, [this, path = entry.path] { openSelectedWithMenusAppAction(path); });
        listed.append(action);
    }
    std::sort(listed.begin(), listed.end(), [](QAction* a, QAction* b) { return compareMenuItems(*a, *b) < 0; });
    menu->addActions(listed);
    menu->addSeparator();
    addMenuAction(menu, "openSelectedWithOtherAction", resultsText("VKOpenWithOtherMenuItem"),
                  [this] { openSelectedWithOtherAction(); });
    return menu;
}

// Walks from the file's folder up to the root. Each parent is inserted above the previous entry,
// so for /a/b/c.jpg the menu reads /, /a, /a/b from top to bottom. The first insertion has nothing
// above it and simply appends.
QMenu* VKResultsSectionViewController::constrainToMenuForDocument(const VKResultItemPtr& item)
{
    auto* menu = new QMenu;
    QString folder = QFileInfo(item->filePath()).path();
    QAction* above = nullptr;
    while (!folder.isEmpty()) {
        auto* action = new QAction(DisplayNameAtPathCaching(folder), menu);
        action->setObjectName(QStringLiteral("constrainToFolderAction"));
        action->setData(folder);
        action->setIcon(iconOfPath(folder));
        // The folder is captured by value, since the loop goes on to change the variable.
        connect(action, &QAction::triggered, this, [this, folder] {
            if (m_window)
                m_window->constrainToFolderAction(folder);
        });
        menu->insertAction(above, action);
        above = action;
        // The parent of / is / again, so the path never becomes empty there and the loop must end
        // by length.
        if (folder.size() <= 1)
            break;
        folder = QFileInfo(folder).path();
    }
    if (QAction* computer = m_window ? m_window->computerMenuItem() : nullptr)
        menu->insertAction(above, computer);
    return menu;
}

// Decides by the action's objectName, so a renamed action must be renamed here too. A name without
// a rule is enabled.
bool VKResultsSectionViewController::validateMenuItem(QAction* item)
{
    const int n = m_caController->numberOfSelections();
    const QString action = item->objectName();
    const auto is = [&](std::initializer_list<const char*> names) {
        return std::any_of(names.begin(), names.end(), [&](const char* name) { return action == QLatin1String(name); });
    };
    if (is({"printSelectedAction", "revealSelectedAction", "editTagsForSelectedFilesAction", "selectNone", "copy",
            "trashSelectionsButConfirmFirstAction", "openSelectedExternallyAction", "openWithMenuItem",
            "constrainToMenuItem"}))
        return n != 0;
    if (is({"mailSelectedAction", "paletteMatchAction"}))
        return n == 1;
    if (is({"excludeSelectedItemsLocationAction", "excludeSelectedItemsLocationButConfirmFirstAction"})) {
        const auto single = std::dynamic_pointer_cast<VKResultItem>(m_caController->singleSelection());
        // Validation also rewrites the title, naming the folder of the single selected result or
        // falling back to a general text.
        item->setText(single ? resultsText("VKExcludeMenuItemTemplate",
                                           DisplayNameAtPathCaching(QFileInfo(single->filePath()).path()))
                             : resultsText("VKExcludeMenuItemGeneric"));
        return n == 1;
    }
    if (is({"openSelectedWithMenusAppAction", "openSelectedWithOtherAction"}))
        return n > 0;
    if (is({"voskMatchConstrainedAction"}))
        return n < kMaxSelectionsForGenius;
    // Each selected result opens an info window of its own, so the upper limit also bounds how
    // many appear at once.
    if (is({"getFinderInfoForSelectedAction"}))
        return n >= 1 && n <= 5;
    if (is({"paste"})) {
        // The clipboard may have no data object at all, hence the test before asking for an image.
        const QMimeData* data = QApplication::clipboard()->mimeData();
        return data && data->hasImage();
    }
    return true;
}
