#include "searchclient/VKSectionViewController.h"

#include "searchclient/VKSearchController.h"
#include "searchclient/VKSection.h"

VKSectionViewController::VKSectionViewController(QWidget* parent)
    : QWidget(parent)
    , _section(VKSection::create())
{
    _section->setSectionViewController(this);
}

VKSectionViewController::~VKSectionViewController()
{
    _section->cancelAllPendingRequests();
    _section->setSectionViewController(nullptr);
}

void VKSectionViewController::itemClicked(const QVariantMap& item)
{
    if (item.isEmpty())
        return;
    _section->setFilterString(QString());
    if (VKSearchController* controller = _section->searchController())
        controller->setSearchStateURL(item.value(QStringLiteral("url")).toString(), true);
}

void VKSectionViewController::clearSectionAction()
{
    const QString clear = _section->sectionDictionary().value(QStringLiteral("clearSection")).toString();
    if (clear.isEmpty())
        return;
    if (VKSearchController* controller = _section->searchController())
        controller->setSearchStateURL(clear, true);
}

void VKSectionViewController::sectionDictionaryUpdatedNotification(VKSection*)
{
    updateSummaryButton();
    sizeToFit();
    updateWindowTitle();
    update();
}

bool VKSectionViewController::proposedDataOK(const QVariantMap&, const QString& requestURL)
{
    if (!_section->hasSectionDictionary() || _section->sectionDictionary().isEmpty())
        return true;
    return requestURL == _section->sectionURLStringWithFilter();
}

void VKSectionViewController::updateWindowTitle()
{
    QString title = _section->sectionDictionary().value(QStringLiteral("searchDescription")).toString();
    if (title.isEmpty())
        title = QStringLiteral("Vosk");
    QWidget* top = window();
    if (top && top->windowTitle() != title)
        top->setWindowTitle(title);
}

#include "moc_VKSectionViewController.cpp"
