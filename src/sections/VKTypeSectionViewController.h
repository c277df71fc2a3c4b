#pragma once

// The file types section of a browser window: the types of the current search's images as a text
// cloud. Its summary leaves out the server's text for "any image", which says nothing. Reloads
// when its window hears that file types changed. Main thread.

#include "searchclient/VKSectionViewController.h"

#include <QList>

class QAbstractButton;
class VKSectionWindow;
class VKTextCloudView;

class VKTypeSectionViewController : public VKSectionViewController {
public:
    explicit VKTypeSectionViewController(VKSectionWindow* window = nullptr, QWidget* parent = nullptr);

    VKTextCloudView* textCloudView() const { return textCloud; }
    // Buttons the view may offer, each standing for the item at its index.
    const QList<QAbstractButton*>& buttonArray() const { return buttons; }

    // The item at index becomes the window's state, with a history entry; nothing past the last.
    void buttonAction(int index);
    // The reply's "sectionSummary", unless it is empty or the server's name for all images.
    void updateSummaryButton() override;

private:
    VKTextCloudView* textCloud;
    QList<QAbstractButton*> buttons;
};
