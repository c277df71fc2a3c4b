/*
 * Sets up the tags cloud and keeps its title in step with a user default. One method writes the
 * title, called at construction and again by the defaults observer, and each time it shifts the
 * summary button by the change in title width.
 */
#include "sections/VKTagSectionViewController.h"

#include "changelog/ZBEngineMessage.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/strings/StringTables.h"
#include "sections/VKFilterSectionSetUp.h"

#include <QLabel>
#include <QPushButton>

namespace {
const QString kCloudKeywords = QStringLiteral("ZBCloudKeywords");
}

VKTagSectionViewController::VKTagSectionViewController(VKSectionWindow* window, QWidget* parent)
    : VKSectionViewController(parent)
{
    // The title depends on the default, so it is not passed here but set at the end of the
    // constructor.
    textCloud = setUpTextCloudSection(this, window, QString(), QLatin1String(ZBNotificationTagsChanged));
    keywordsObserver = UserDefaults::standardUserDefaults().addObserver(
        kCloudKeywords, [this](const QString&) { setTitleForSectionDependingOnWhetherKeywordsAreIncluded(); }, this);
    setTitleForSectionDependingOnWhetherKeywordsAreIncluded();
}

VKTagSectionViewController::~VKTagSectionViewController()
{
    // The observer's callback holds this, so it is removed before the object goes.
    UserDefaults::standardUserDefaults().removeObserver(keywordsObserver);
}

void VKTagSectionViewController::setTitleForSectionDependingOnWhetherKeywordsAreIncluded()
{
    QLabel* title = titleTextField();
    // The old width must be read before the text changes, or the growth would come out as 0.
    const int before = title->width();
    const bool keywords = UserDefaults::standardUserDefaults().boolForKey(kCloudKeywords);
    title->setText(StringTables::localizedString(keywords ? QStringLiteral("VKTagsAndKeywordsSectionTitle")
                                                          : QStringLiteral("VKTagsSectionTitle")));
    title->adjustSize();
    // The summary stays beside the title: it moves by the title's growth and gives up as much width.
    const int growth = title->width() - before;
    QPushButton* summary = summaryControl();
    // The right edge stays put: if the title grows from 40 to 90, a summary at x 50 and 100 wide
    // moves to x 100 and becomes 50 wide. A shorter title gives a negative growth and the reverse
    // move. The width stops at 0 when the growth exceeds it.
    summary->setGeometry(summary->x() + growth, summary->y(), std::max(0, summary->width() - growth), summary->height());
}
