#pragma once

// The reply dictionaries every query command fills in place: the page keys all list commands share,
// the working categories of items, and their ordering into the "categoriesList" a client draws.
// A reply is a property-list map; a category and an item are maps too (the type names below say
// which is meant). The working dictionary "categoriesDict" maps each category's "ID" to the
// category while a command adds items, and organizeCategories turns it into the ordered list.
//
// Threads: the server thread, inside one command; the reply belongs to that command until it is
// serialised.

#include "search/ZBSearchState.h"

#include <QString>
#include <QVariantMap>

#include <memory>

class ZBBreloSearchEngine;

using ZBServerReply = QVariantMap;
using ZBReplyCategory = QVariantMap;
using ZBReplyItem = QVariantMap;

namespace ZBServerReplies {

// The categories commands add: ID, title (empty for none), sort key, whether items keep their order.
struct CategoryDefinition {
    const char* ID;
    const char* title;
    const char* sortKey;
    bool keepOrder;
};
inline constexpr CategoryDefinition kSelectedTagsCategory{"s_selected", "Selected Tags", "aaaa", true};
inline constexpr CategoryDefinition kSelectedFileTypesCategory{"s_selected", "Selected File Types", "aaaa", true};
inline constexpr CategoryDefinition kDocCategory{"zbdoc", "", "bbbb", true};
inline constexpr CategoryDefinition kSpotlightCategory{"s_spotlight", "Index Search", "bbbb", true};
inline constexpr CategoryDefinition kFileTypeCategory{"s_tag_ft", "File Type", "bbbb", false};
inline constexpr CategoryDefinition kNavCategory{"s_tag_nav", "", "bbbb", true};
inline constexpr CategoryDefinition kUserTagCategory{"s_tag_user", "Tags", "cccc", false};
inline constexpr CategoryDefinition kRecentCategory{"s_recent", "", "ddd", false};
inline constexpr CategoryDefinition kImageRatingCategory{"s_imageRating", "Image Rating", "dddd", true};
inline constexpr CategoryDefinition kImageSizeCategory{"s_imageSize", "Image Size", "dddd", true};
inline constexpr CategoryDefinition kPaletteCategory{"s_palette", "Palette", "dddd", true};
inline constexpr CategoryDefinition kOtherPlacesCategory{"s_nav_Other", "Other Places", "wwww", true};
inline constexpr CategoryDefinition kFileNameCategory{"s_fileName", "File name Search", "xxx", true};
inline constexpr CategoryDefinition kRecentFileNameCategory{"s_recentfn", "", "yyy", false};
inline constexpr CategoryDefinition kMoreCategory{"s_more", "Adjust results shown", "zzzz", true};
inline constexpr CategoryDefinition kSearchSummaryCategory{"s_searchC", "Current search:", "zzzzzz", true};

// Categories of more items than this are split by first letter for phone clients.
inline constexpr int kMaxItemsInPhoneCategory = 100;
// The number of index titles from which a reply carries "categoriesListIndexTitles".
inline constexpr int kMinIndexTitles = 6;

// A text of the server's string table; the key itself when the table lacks it.
QString serverString(const QString& key);
// A "ServerStrings" template with "%1" (and "%2") replaced literally.
QString serverTemplate(const QString& key, const QString& one, const QString& two = QString());

// A category map of the definition, without items.
ZBReplyCategory category(const CategoryDefinition& definition);

// The standard page keys and a new empty "categoriesDict", from the engine of the reply's search:
// looked up (false, with the reply's "error" saying so, when none can be made) or handed in.
bool setupStandardArgs(ZBServerReply& args, const QString& pageName);
void setupStandardArgs(ZBServerReply& args, const QString& pageName, const ZBBreloSearchEngine& engine,
                       int32_t clientType);

void addCategory(const ZBReplyCategory& category, ZBServerReply& args);
void addCategory(const CategoryDefinition& definition, ZBServerReply& args);
// The category of that ID in the working dictionary; an empty map when there is none.
ZBReplyCategory categoryDict(const QString& ID, const ZBServerReply& args);

// Makes an item: "title", "url" and "count" always (empty for none); "iURL" and "status" only when
// given; "clickRemoves" "yes" only when clickWillRemove.
void addItem(ZBServerReply& args, const QString& title, const QString& url, const QString& image,
             const QString& count, const QString& categoryID, bool clickWillRemove = false,
             const QString& status = QString());
// Appends a ready item; dropped when the category does not exist.
void addItem(ZBServerReply& args, const ZBReplyItem& itemDict, const QString& categoryID);
// Appends many ready items at once (the results page).
void addItems(ZBServerReply& args, QVariantList items, const QString& categoryID);

// Working categories -> "categoriesList" (empty ones dropped, long ones split for phone clients,
// items and categories sorted, index titles collected). Reads "clientType".
void organizeCategories(ZBServerReply& args);
void removeShortCategoriesAndBreakUpLongCategories(ZBServerReply& args, int32_t clientType);
QString categoryTitleFromFirstLetterOfTitleInItemDictionary(const ZBReplyItem& item);

// The descriptions of a search: for the browser's own status line, and for other clients.
QString voskSearchStateDescription(const ZBSearchState& state);
QString searchStateDescription(const ZBSearchState& state);
// The display name of the state's location.
QString locationDisplayName(const ZBSearchState& state);

// The category "s_searchC" with one disabled item per part of the search.
void addSearchState(ZBServerReply& args, const ZBSearchState& state,
                    const QDateTime& now = QDateTime::currentDateTime());

} // namespace ZBServerReplies
