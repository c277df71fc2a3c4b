/*
 * Turns typing into searches and replies back into field text. An edit starts or extends the
 * timer; when it fires, the field's text is put into the state template and handed to the search
 * controller. A reply then updates the field unless the timer is running again, and that timer
 * state is what keeps the two directions from overwriting each other.
 */
#include "sections/VKSpotlightSectionViewController.h"

#include "foundation/NSStringRusksAdditions.h"
#include "searchclient/VKSearchController.h"
#include "searchclient/VKSection.h"

#include <QLineEdit>

VKSpotlightSectionViewController::VKSpotlightSectionViewController(QLineEdit* searchField, VKSectionWindow* window,
                                                                   QWidget* parent, std::unique_ptr<VKOneShotTimer> timer)
    : VKSectionViewController(parent)
    , _typingTimer(timer ? std::move(timer) : makePreciseOneShotTimer())
{
    setBrowserWindowController(window);
    // The callback is in place before the field is connected, so no key can start a timer that has
    // nothing to call.
    _typingTimer->setFired([this] { typingTimerFired(); });
    setSearchField(searchField);
}

VKSpotlightSectionViewController::~VKSpotlightSectionViewController()
{
    // The callback holds this, so the timer is stopped before the members it uses are destroyed.
    _typingTimer->stop();
}

void VKSpotlightSectionViewController::setSearchField(QLineEdit* field)
{
    // Edits in the previous field must no longer start searches here. On the first call there is
    // no connection yet and this does nothing.
    disconnect(fieldConnection);
    _searchField = field;
    if (field)
        fieldConnection = connect(field, &QLineEdit::textEdited, this, [this] { userTypingIntoSpotlightSearchField(); });
}

void VKSpotlightSectionViewController::userTypingIntoSpotlightSearchField()
{
    // The state is read before the restart. A first key at 0 s sets the end to 1.2 s; a second key
    // at 0.5 s moves it to 1.5 s.
    _typingTimer->start(_typingTimer->isActive() ? kNextKeyDelay : kFirstKeyDelay);
}

void VKSpotlightSectionViewController::typingTimerFired()
{
    // This also ends a pending pause when the method is called directly, so the same text is not
    // searched twice.
    _typingTimer->stop();
    const QString text = _searchField ? _searchField->text() : QString();
    const QString stateTemplate = section()->itemDictionaryAtIndex(0).value(QStringLiteral("url")).toString();
    VKSearchController* controller = section()->searchController();
    if (stateTemplate.isEmpty() || !controller)
        return;
    controller->setSearchStateURL(stringByReplacingLITERALOccurrencesOfString(stateTemplate, QStringLiteral("xxxSearchStringxxx"),
                                                                              stringByAddingPercentEscapesURLArgument(text)),
                                  true);
}

void VKSpotlightSectionViewController::sectionDictionaryUpdatedNotification(VKSection* updated)
{
    VKSectionViewController::sectionDictionaryUpdatedNotification(updated);
    // A reply answers the search before the one being typed: showing its text would replace the
    // user's keys, and the pause would then search the old text again.
    if (!_searchField || _typingTimer->isActive())
        return;
    const QString searchString = section()->sectionDictionary().value(QStringLiteral("searchString")).toString();
    // Setting equal text would still move the cursor to the end and drop the selection and undo
    // history.
    if (_searchField->text() != searchString)
        _searchField->setText(searchString);
}
