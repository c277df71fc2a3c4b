#pragma once

// The sizes section of a browser window: the sizes and shapes of the current search's images as a text
// cloud. Reloads when its window hears that sizes changed. Main thread.

#include "searchclient/VKSectionViewController.h"

class VKSectionWindow;
class VKTextCloudView;

class VKSizeSectionViewController : public VKSectionViewController {
public:
    explicit VKSizeSectionViewController(VKSectionWindow* window = nullptr, QWidget* parent = nullptr);

    VKTextCloudView* textCloudView() const { return textCloud; }

private:
    VKTextCloudView* textCloud;
};
