/*
 * Prepares a section controller in a fixed order: window, title row and filter placeholder first,
 * then the text cloud, and last the reload on a named change.
 */
#include "sections/VKFilterSectionSetUp.h"

#include "clouds/VKTextCloudView.h"
#include "platform/strings/StringTables.h"
#include "searchclient/VKSectionViewController.h"
#include "sections/VKSectionReloading.h"

#include <QLineEdit>

void buildFilterSectionView(VKSectionViewController* controller, VKSectionWindow* window, const QString& titleKey)
{
    controller->setBrowserWindowController(window);
    // An empty key is not looked up: the title row gets a null title.
    controller->buildTitleRow(titleKey.isEmpty() ? QString() : StringTables::localizedString(titleKey));
    controller->filterTextField()->setPlaceholderText(StringTables::localizedString(QStringLiteral("VKSectionFilterPlaceholder")));
}

VKTextCloudView* setUpTextCloudSection(VKSectionViewController* controller, VKSectionWindow* window,
                                       const QString& titleKey, const QString& changeName)
{
    buildFilterSectionView(controller, window, titleKey);
    auto* cloud = new VKTextCloudView(controller, controller);
    controller->setCloudView(cloud);
    // With an empty name no observer is set up here, and the caller arranges any reload itself.
    if (!changeName.isEmpty())
        reloadSectionOnChange(controller, changeName);
    return cloud;
}
