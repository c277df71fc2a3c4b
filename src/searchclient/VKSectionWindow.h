#pragma once

// What a section's controller asks of the browser window it sits in. The window controller
// implements it and hands it to each of its section controllers, which refer to it without owning
// it: the window outlives its sections.
//
// Main thread only.

class VKSectionViewController;

class VKSectionWindow {
public:
    virtual ~VKSectionWindow() = default;

    // Stacks the window's filter sections again, each at its present height (open or closed).
    virtual void layoutViewControllers() = 0;
    // The frame of a section's view changed (its height follows its items).
    virtual void sectionFrameDidChange(VKSectionViewController* controller) = 0;
    // The palette section took a reply: the selections panel redraws its colours. Nothing by default.
    virtual void updateSelectionsForNewPalette() {}
};
