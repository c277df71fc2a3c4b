/*
 * The base class is built first, so the shared set-up receives a usable controller and returns the
 * text cloud kept here.
 */
#include "sections/VKRatingSectionViewController.h"

#include "changelog/ZBEngineMessage.h"
#include "sections/VKFilterSectionSetUp.h"

VKRatingSectionViewController::VKRatingSectionViewController(VKSectionWindow* window, QWidget* parent)
    : VKSectionViewController(parent)
    , textCloud(setUpTextCloudSection(this, window, QStringLiteral("VKRatingSectionTitle"), QLatin1String(ZBNotificationRatingChanged)))
{
}
