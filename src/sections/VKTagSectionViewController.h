#pragma once

// The tags section of a browser window: the user's tags of the current search's images, and their
// keywords too when the "ZBCloudKeywords" default is on, as a text cloud. Its title says which,
// and follows the default at once. Reloads when its window hears that tags changed.
//
// Main thread.

#include "searchclient/VKSectionViewController.h"

class VKTextCloudView;
class VKSectionWindow;

class VKTagSectionViewController : public VKSectionViewController {
public:
    explicit VKTagSectionViewController(VKSectionWindow* window = nullptr, QWidget* parent = nullptr);
    ~VKTagSectionViewController() override;

    VKTextCloudView* textCloudView() const { return textCloud; }

    // The title for the "ZBCloudKeywords" default; the summary keeps its place beside the title.
    void setTitleForSectionDependingOnWhetherKeywordsAreIncluded();

private:
    VKTextCloudView* textCloud;
    int keywordsObserver = 0;
};
