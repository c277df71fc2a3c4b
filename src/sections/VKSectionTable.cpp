/*
 * Builds one fixed table on first use and finds rows in it by section name. To make a filter
 * section, the factory looks up the row, creates the controller class that belongs to the name,
 * names its section and then sets up its cloud from the row. The name strings are the only link
 * between the table and the controller classes, so a name changed in one place must be changed in
 * the other. Texts are held as keys and localized only when they are applied to a cloud.
 */
#include "sections/VKSectionTable.h"

#include "clouds/VKTextCloudView.h"
#include "platform/strings/StringTables.h"
#include "searchclient/VKSection.h"
#include "sections/VKLocationSectionViewController.h"
#include "sections/VKPaletteSectionViewController.h"
#include "sections/VKRatingSectionViewController.h"
#include "sections/VKSizeSectionViewController.h"
#include "sections/VKSpotlightSectionViewController.h"
#include "sections/VKTagSectionViewController.h"
#include "sections/VKTypeSectionViewController.h"

namespace {

// The texts of a section whose filtered and unfiltered no-items texts are one.
VKSectionCloudSettings noItemsTexts(const QString& noItems, const QString& stillSearching)
{
    // The values are positional, so they must follow the field order of the struct. The status
    // keys stay empty and the colours unset until a caller fills them.
    return VKSectionCloudSettings{noItems, noItems, stillSearching, {}, {}, {}, {}, {}, {}};
}

VKSectionCloudSettings withStatusTemplates(VKSectionCloudSettings settings, const QString& stem)
{
    // The stem itself is the key of the general text. For example, "VKStatusTagTemplate" gives
    // "VKStatusTagTemplateNone", "VKStatusTagTemplateOne", "VKStatusTagTemplate" and
    // "VKStatusTagTemplateAll".
    settings.statusNone = stem + QStringLiteral("None");
    settings.statusOne = stem + QStringLiteral("One");
    settings.status = stem;
    settings.statusAll = stem + QStringLiteral("All");
    return settings;
}

std::vector<VKSectionTableRow> makeTable()
{
    // Tags have a separate text for a filtered cloud without items, so this row is written out
    // instead of using noItemsTexts.
    VKSectionCloudSettings tags = withStatusTemplates(
        VKSectionCloudSettings{QStringLiteral("VKNoItemsTags"), QStringLiteral("VKNoItemsFilteredTags"),
                               QStringLiteral("VKNoItemsTagsStillSearching"), {}, {}, {}, {}, {}, {}},
        QStringLiteral("VKStatusTagTemplate"));
    VKSectionCloudSettings locations = withStatusTemplates(
        noItemsTexts(QStringLiteral("VKNoItemsLocation"), QStringLiteral("VKNoItemsLocationStillSearching")),
        QStringLiteral("VKStatusLocationTemplate"));
    // No other row sets colours; an unset colour leaves the cloud's own value in place.
    locations.colour = 0.8f;
    locations.colourRange = 0.2f;
    return {
        {QStringLiteral("tagsList"), VKSectionPlace::LeftColumn, tags},
        {QStringLiteral("paletteList"), VKSectionPlace::LeftColumn,
         noItemsTexts(QStringLiteral("VKNoItemsPalette"), QStringLiteral("VKNoItemsPaletteStillSearching"))},
        {QStringLiteral("locationsList"), VKSectionPlace::RightColumn, locations},
        {QStringLiteral("fileTypesList"), VKSectionPlace::RightColumn,
         withStatusTemplates(noItemsTexts(QStringLiteral("VKNoItemsType"), QStringLiteral("VKNoItemsTypeStillSearching")),
                             QStringLiteral("VKStatusTypeTemplate"))},
        {QStringLiteral("sizeList"), VKSectionPlace::RightColumn,
         noItemsTexts(QStringLiteral("VKNoItemsSize"), QStringLiteral("VKNoItemsSizeStillSearching"))},
        {QStringLiteral("ratingList"), VKSectionPlace::RightColumn,
         noItemsTexts(QStringLiteral("VKNoItemsRating"), QStringLiteral("VKNoItemsRatingStillSearching"))},
        {QStringLiteral("spotlightList"), VKSectionPlace::ToolbarSearchField, {}},
        {QStringLiteral("resultsList"), VKSectionPlace::LowerPane, {}},
    };
}

// Taking the setter as a member pointer lets one empty-key test serve all the texts. An empty key
// leaves the cloud's present text alone instead of replacing it with a lookup of nothing.
void setText(VKCloudView* cloud, void (VKCloudView::*setter)(const QString&), const QString& key)
{
    if (!key.isEmpty())
        (cloud->*setter)(StringTables::localizedString(key));
}

// The controllers get no parent widget here, so the returned pointer is their owner. Only the
// spotlight section needs the search field. A table name without a branch, such as "resultsList",
// ends in null.
std::unique_ptr<VKSectionViewController> makeController(const QString& name, VKSectionWindow* window, QLineEdit* searchField)
{
    if (name == u"tagsList")
        return std::make_unique<VKTagSectionViewController>(window);
    if (name == u"paletteList")
        return std::make_unique<VKPaletteSectionViewController>(window);
    if (name == u"locationsList")
        return std::make_unique<VKLocationSectionViewController>(window);
    if (name == u"fileTypesList")
        return std::make_unique<VKTypeSectionViewController>(window);
    if (name == u"sizeList")
        return std::make_unique<VKSizeSectionViewController>(window);
    if (name == u"ratingList")
        return std::make_unique<VKRatingSectionViewController>(window);
    if (name == u"spotlightList")
        return std::make_unique<VKSpotlightSectionViewController>(searchField, window);
    return nullptr;
}

} // namespace

const std::vector<VKSectionTableRow>& browserSectionTable()
{
    // Made once, on the first call, and never changed afterwards, so pointers to its rows stay
    // valid for the rest of the run.
    static const std::vector<VKSectionTableRow> table = makeTable();
    return table;
}

const VKSectionTableRow* browserSectionRow(const QString& sectionName)
{
    for (const VKSectionTableRow& row : browserSectionTable()) {
        // The comparison is exact, including case.
        if (row.sectionName == sectionName)
            return &row;
    }
    return nullptr;
}

void applyCloudSettings(VKCloudView* cloud, const VKSectionCloudSettings& settings)
{
    setText(cloud, &VKCloudView::setNoItemsString, settings.noItems);
    setText(cloud, &VKCloudView::setNoItemsFilteredString, settings.noItemsFiltered);
    setText(cloud, &VKCloudView::setNoItemsStringStillSearching, settings.stillSearching);
    setText(cloud, &VKCloudView::setStatusTemplateStringNone, settings.statusNone);
    setText(cloud, &VKCloudView::setStatusTemplateStringOne, settings.statusOne);
    setText(cloud, &VKCloudView::setStatusTemplateString, settings.status);
    setText(cloud, &VKCloudView::setStatusTemplateStringAll, settings.statusAll);
    // Other kinds of cloud have no colour settings to receive, so the cast skips them. The tests
    // ask whether a value is present, not whether it is non-zero: a colour of 0 would still be
    // applied.
    if (auto* text = dynamic_cast<VKTextCloudView*>(cloud)) {
        if (settings.colour)
            text->setColour(*settings.colour);
        if (settings.colourRange)
            text->setColourRange(*settings.colourRange);
    }
}

std::unique_ptr<VKSectionViewController> makeFilterSectionViewController(const QString& sectionName, VKSectionWindow* window,
                                                                         VKCloudWindow* cloudWindow, QLineEdit* searchField)
{
    const VKSectionTableRow* row = browserSectionRow(sectionName);
    // Null has two sources: a name without a row, and the results row, for which makeController
    // has no branch. Past the check below, row is therefore known to be non-null.
    std::unique_ptr<VKSectionViewController> controller = row ? makeController(sectionName, window, searchField) : nullptr;
    if (!controller)
        return nullptr;
    controller->section()->setSectionName(sectionName);
    // A controller whose view is missing or is not a cloud, like the spotlight section, fails the
    // cast and is still returned with its section named.
    if (auto* cloud = dynamic_cast<VKCloudView*>(controller->cloudView())) {
        applyCloudSettings(cloud, row->cloud);
        cloud->setCloudWindow(cloudWindow);
    }
    return controller;
}
