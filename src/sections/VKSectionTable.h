#pragma once

// The eight sections of a browser window, in the order the window makes them: the server command
// that names each section, where its view goes, and its cloud's texts (string-table keys) and
// colours. makeFilterSectionViewController makes the controller of one of the seven filter rows
// with its section named and its cloud set up; the results row is the window's own.
//
// Main thread (the controllers are widgets).

#include <QString>

#include <memory>
#include <optional>
#include <vector>

class QLineEdit;
class VKCloudView;
class VKCloudWindow;
class VKSectionViewController;
class VKSectionWindow;

enum class VKSectionPlace { LeftColumn, RightColumn, ToolbarSearchField, LowerPane };

// Keys of the default string table; an empty key sets nothing.
struct VKSectionCloudSettings {
    QString noItems;
    QString noItemsFiltered;
    QString stillSearching;
    QString statusNone;
    QString statusOne;
    QString status;
    QString statusAll;
    std::optional<float> colour;        // text clouds only
    std::optional<float> colourRange;   // text clouds only
};

struct VKSectionTableRow {
    QString sectionName;
    VKSectionPlace place;
    VKSectionCloudSettings cloud;
};

const std::vector<VKSectionTableRow>& browserSectionTable();
// The row of that section name; null for a name not in the table.
const VKSectionTableRow* browserSectionRow(const QString& sectionName);

void applyCloudSettings(VKCloudView* cloud, const VKSectionCloudSettings& settings);

// The controller of the filter section of that name, its section named, its cloud given the row's
// settings and cloudWindow (may be null). searchField is the toolbar's field, for "spotlightList".
// Null for "resultsList" and for names not in the table.
std::unique_ptr<VKSectionViewController> makeFilterSectionViewController(const QString& sectionName, VKSectionWindow* window,
                                                                         VKCloudWindow* cloudWindow, QLineEdit* searchField);
