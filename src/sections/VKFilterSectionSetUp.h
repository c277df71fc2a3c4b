#pragma once

// What every text-cloud filter section does when it is made: its title row, a text cloud below
// it, and a reload whenever its window hears that the section's facet changed. Main thread.

#include <QString>

class VKSectionViewController;
class VKSectionWindow;
class VKTextCloudView;

// Builds controller's title row with the title of titleKey (default string table; none when empty)
// and the filter field's placeholder, and gives it its window.
void buildFilterSectionView(VKSectionViewController* controller, VKSectionWindow* window, const QString& titleKey);

// Builds controller's view with the title of titleKey (default string table) and a text cloud,
// and reloads its section on changeName (none when empty). The cloud is the view's child.
VKTextCloudView* setUpTextCloudSection(VKSectionViewController* controller, VKSectionWindow* window,
                                       const QString& titleKey, const QString& changeName);
