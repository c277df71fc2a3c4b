/*
 * Observes the change name from every sender and compares the sender with the section's search
 * controller when a post arrives, so posts from other windows are dropped.
 */
#include "sections/VKSectionReloading.h"

#include "platform/notifications/NotificationCenter.h"
#include "searchclient/VKSearchController.h"
#include "searchclient/VKSection.h"
#include "searchclient/VKSectionViewController.h"

void reloadSectionOnChange(VKSectionViewController* controller, const QString& name)
{
    NotificationCenter::defaultCenter().addObserver(
        name, {},
        [controller](const Notification& notification) {
            VKSection* section = controller->section();
            QObject* window = section->searchController();
            // A section that has no search controller yet ignores the post.
            if (window && notification.object == QVariant::fromValue<QObject*>(window))
                section->refreshDataFromServer();
        },
        controller);
}
