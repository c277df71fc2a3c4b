#pragma once

// What the open-with chooser tells the window that showed it. Main thread.

#include <QString>

#include <memory>

class VKLaunchController;
class VKResultItem;

class VKLaunchControllerDelegate {
public:
    // The user picked application (a desktop-entry id, or a path with "~" already expanded) to
    // open item with; the chooser's animation has ended and its panel is closed. Optional: by
    // default nothing is opened.
    virtual void launchController(VKLaunchController& controller, const std::shared_ptr<VKResultItem>& item,
                                  const QString& application)
    {
        (void)controller;
        (void)item;
        (void)application;
    }

protected:
    ~VKLaunchControllerDelegate() = default;
};
