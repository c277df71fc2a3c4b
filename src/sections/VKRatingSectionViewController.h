#pragma once

// The ratings section of a browser window: the star ratings of the current search's images as a text
// cloud. Reloads when its window hears that ratings changed. Main thread.

#include "searchclient/VKSectionViewController.h"

class VKSectionWindow;
class VKTextCloudView;

class VKRatingSectionViewController : public VKSectionViewController {
public:
    explicit VKRatingSectionViewController(VKSectionWindow* window = nullptr, QWidget* parent = nullptr);

    VKTextCloudView* textCloudView() const { return textCloud; }

private:
    VKTextCloudView* textCloud;
};
