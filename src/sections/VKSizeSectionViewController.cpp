/*
 * The base class is built first, so the shared set-up can work on this controller and return its
 * cloud.
 */
#include "sections/VKSizeSectionViewController.h"

#include "changelog/ZBEngineMessage.h"
#include "sections/VKFilterSectionSetUp.h"

VKSizeSectionViewController::VKSizeSectionViewController(VKSectionWindow* window, QWidget* parent)
    : VKSectionViewController(parent)
    , textCloud(setUpTextCloudSection(this, window, QStringLiteral("VKSizeSectionTitle"), QLatin1String(ZBNotificationSizeChanged)))
{
}
