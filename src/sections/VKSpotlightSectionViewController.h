#pragma once

// The text search of a browser window: the window's toolbar search field (not owned; the window
// holds it) and a section without a view. The user's typing starts a search once a pause says
// they are done: 1.2 s after the first key of a burst, or 1.0 s after the latest key when typing
// goes on. The search puts the escaped text into the "xxxSearchStringxxx" placeholder of the
// state template the section's first item carries.
//
// Each reply's "searchString" is shown in the field, except while a typing pause is pending:
// then the field holds what the user is typing, which is about to be searched.
//
// Main thread. Only the user's edits (textEdited) count as typing: the text a reply sets does not.

#include "searchclient/VKSectionViewController.h"
#include "sections/VKOneShotTimer.h"

#include <QPointer>

#include <memory>

class QLineEdit;
class VKSectionWindow;

class VKSpotlightSectionViewController : public VKSectionViewController {
public:
    static constexpr double kFirstKeyDelay = 1.2;
    static constexpr double kNextKeyDelay = 1.0;

    // timer: the typing pause; a precise QTimer when none is given.
    VKSpotlightSectionViewController(QLineEdit* searchField, VKSectionWindow* window = nullptr, QWidget* parent = nullptr,
                                     std::unique_ptr<VKOneShotTimer> timer = {});
    ~VKSpotlightSectionViewController() override;

    QLineEdit* searchField() const { return _searchField; }
    void setSearchField(QLineEdit* field);

    // A key in the search field: starts the typing pause, or moves its end.
    void userTypingIntoSpotlightSearchField();
    // The pause is over: the field's text becomes the window's search, with a history entry.
    void typingTimerFired();
    bool typingTimerPending() const { return _typingTimer->isActive(); }

    void sectionDictionaryUpdatedNotification(VKSection* section) override;

private:
    QPointer<QLineEdit> _searchField;
    QMetaObject::Connection fieldConnection;
    std::unique_ptr<VKOneShotTimer> _typingTimer;
};
