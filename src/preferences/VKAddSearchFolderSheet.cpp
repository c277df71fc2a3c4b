/*
 * Opens a folder chooser with one extra button and, when it ends, stores the chosen folders that
 * pass the checks. The chooser's callback runs addSearchFolderSheetDidEnd first and the caller's
 * completion second, so the completion hears of folders that are already stored and rebuilt into
 * the search folders.
 */
#include "preferences/VKAddSearchFolderSheet.h"

#include "locations/ZBSearchFolders.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/paths/StandardFolders.h"
#include "platform/strings/StringTables.h"
#include "preferences/PreferenceSheets.h"
#include "preferences/VKPreferencesController.h"

#include <QGridLayout>
#include <QPushButton>

namespace VKAddSearchFolderSheet {

QFileDialog* addSearchFolderAction(QWidget* window, Completion done)
{
    QFileDialog* chooser = PreferenceSheets::openChooser(
        window, StringTables::localizedString(QStringLiteral("VKChooseSearchFoldersTitle")), StandardFolders::home(),
        StringTables::localizedString(QStringLiteral("VKChooseDirectoryButton")), PreferenceSheets::Choose::SeveralFolders,
        [done](int result, const QStringList& folders) {
            const QStringList added = addSearchFolderSheetDidEnd(result, folders);
            if (done)
                done(added);
        });
    // The chooser's own layout is a grid; the button takes a row of its own under it.
    if (auto* grid = qobject_cast<QGridLayout*>(chooser->layout())) {
        auto* privacy = new QPushButton(StringTables::localizedString(QStringLiteral("VKOpenIndexPreferencesButton")), chooser);
        privacy->setObjectName(QStringLiteral("openIndexPreferences"));
        // Keeps Return for the chooser's accept button, which an auto-default button could take
        // over when focused.
        privacy->setAutoDefault(false);
        QObject::connect(privacy, &QPushButton::clicked, privacy, [] { openSpotlightPreferencesAction(); });
        grid->addWidget(privacy, grid->rowCount(), 0, 1, grid->columnCount(), Qt::AlignLeft);
    }
    return chooser;
}

QStringList addSearchFolderSheetDidEnd(int returnCode, const QStringList& folders)
{
    QStringList added;
    ZBSearchFolders& searchFolders = ZBSearchFolders::instance();
    if (returnCode == QDialog::Accepted) {
        for (const QString& folder : folders) {
            // Read afresh on each turn, so the check works on what is stored now, not on what was
            // stored before the loop.
            const QStringList stored = UserDefaults::standardUserDefaults().stringArrayForKey(QStringLiteral("ZBSearchFolders"));
            if (!ZBSearchFolders::pathOKToAddToSearchFolders(folder) || stored.contains(folder))
                continue;
            // A folder gets its alias and a place in the returned list only once addSearchFolder
            // has reported success; a refused one is passed over and the loop goes on.
            if (ZBSearchFolders::addSearchFolder(folder)) {
                searchFolders.addAliasForPath(folder);
                added.append(folder);
            }
        }
    }
    searchFolders.rebuildSpotlightAndSearchFolderAvailability();
    return added;
}

void openSpotlightPreferencesAction()
{
    VKPreferencesController::showPreferences(VKPreferencesController::Pane::Advanced);
}

} // namespace VKAddSearchFolderSheet
