/*
 * Sets up the file types cloud, turns a chosen item into the window's search state, and decides
 * from each reply's section dictionary whether the summary button is worth showing.
 */
#include "sections/VKTypeSectionViewController.h"

#include "changelog/ZBEngineMessage.h"
#include "platform/strings/StringTables.h"
#include "searchclient/VKSearchController.h"
#include "searchclient/VKSection.h"
#include "sections/VKFilterSectionSetUp.h"

#include <QPushButton>

VKTypeSectionViewController::VKTypeSectionViewController(VKSectionWindow* window, QWidget* parent)
    : VKSectionViewController(parent)
    , textCloud(setUpTextCloudSection(this, window, QStringLiteral("VKTypeSectionTitle"), QLatin1String(ZBNotificationFileTypesChanged)))
{
    buttons.reserve(10);
}

void VKTypeSectionViewController::buttonAction(int index)
{
    const QVariantMap item = section()->itemDictionaryAtIndex(index);
    VKSearchController* controller = section()->searchController();
    // An index without an item yields an empty dictionary, and a section may have no search
    // controller; either way the search stays as it is.
    if (!item.isEmpty() && controller)
        controller->setSearchStateURL(item.value(QStringLiteral("url")).toString(), true);
}

void VKTypeSectionViewController::updateSummaryButton()
{
    QPushButton* summary = summaryControl();
    if (!summary)
        return;
    const QString text = section()->sectionDictionary().value(QStringLiteral("sectionSummary")).toString();
    // The name is looked up in the "ServerStrings" table because it is compared with text that
    // came from the server.
    const bool shown = !text.isEmpty() && text != StringTables::localizedString(QStringLiteral("public.image"), QStringLiteral("ServerStrings"));
    // A hidden button keeps its earlier text, which is replaced before it is shown again.
    if (shown)
        setSummaryText(text);
    summary->setVisible(shown);
}
