#pragma once

// The lists the filter sections of a browser window draw as clouds: tags, keyword searches,
// colours, sizes and shapes, ratings, locations and file types. Each command builds its list from
// the facets of the engine of the reply's search as they are at that moment (a search still running
// gives partial lists and "searchdone" says so). Every item "url" is the URL form of a state derived
// from the engine's: an item already part of the search carries "clickRemoves" and its url takes it
// away; any other item's url adds it.
//
// Threads: the server thread, one command at a time.

#include "server/ZBServerReplies.h"

#include "filetypes/ZBFileTypeGroup.h"
#include "tags/ZBTag.h"

#include <QHash>

#include <optional>
#include <vector>

class ZBBreloSearchEngine;
using ZBTagList = QList<ZBTag>;

namespace ZBServerLists {

// Below 20 the user default counts as 20, above 1000 as 1000.
inline constexpr qint64 kMinTagsLimit = 20;
inline constexpr qint64 kMaxTagsLimit = 1000;
// A client's own "m_numU" limit: negative or above this means this.
inline constexpr qint64 kMaxClientTagsLimit = 3000;
// The folder search and the folders list stop at this many (the list shows one fewer).
inline constexpr int kMaxFolders = 200;

// The commands as the table runs them: the engine looked up, then the list built.
void tagsList(ZBServerReply& args);
void spotlightList(ZBServerReply& args);
void paletteList(ZBServerReply& args);
void sizeList(ZBServerReply& args);
void ratingList(ZBServerReply& args);
void locationsList(ZBServerReply& args);
void fileTypesList(ZBServerReply& args);

// The same over an engine already looked up. filter: the "filter" argument, null when absent.
void tagsList(ZBServerReply& args, ZBBreloSearchEngine& engine, int32_t clientType, const QString& filter);
void spotlightList(ZBServerReply& args, const ZBBreloSearchEngine& engine, int32_t clientType);
void paletteList(ZBServerReply& args, ZBBreloSearchEngine& engine, int32_t clientType);
void sizeList(ZBServerReply& args, ZBBreloSearchEngine& engine, int32_t clientType);
void ratingList(ZBServerReply& args, ZBBreloSearchEngine& engine, int32_t clientType);
void locationsList(ZBServerReply& args, ZBBreloSearchEngine& engine, int32_t clientType, const QString& filter);
void fileTypesList(ZBServerReply& args, ZBBreloSearchEngine& engine, int32_t clientType);

// How many tags the tags list may show one fewer than: the user default, or the client's
// "m_numU" when the state holds it.
qint64 tagsLimit(const ZBSearchState& state);

// The folders whose display name matches the filter (one character: begins with it; more: holds
// it; case and diacritics ignored) within the folders given, at most kMaxFolders, in the index's
// order. Nothing when the search cannot be made or run, or the process is ending.
std::optional<QStringList> foldersMatching(const QString& filter, const QStringList& scope);
// The visible sub-folders of a folder (the photo library's originals for the library when the
// two are unified), packages included, applications left out.
QStringList subPathsToShowUser(const QString& folder);

// The icon of a type, as an image path relative to the client's image root.
QString imageURLForUTI(const QString& type);

// The file types of a search gathered under the client's groups.
struct ZBFileTypeGroupEntry {
    ZBFileTypeGroupRef group;
    ZBTagList tags;
    bool isOtherTypes = false;
};
using ZBFileTypeGroupEntryRef = std::shared_ptr<ZBFileTypeGroupEntry>;
// Types (without "tree_") -> entry; a later group naming the same type takes it over. order keeps
// the entries in the order of the client's groups.
struct ZBFileTypeGroups {
    QHash<QString, ZBFileTypeGroupEntryRef> byType;
    std::vector<ZBFileTypeGroupEntryRef> order;
};
ZBFileTypeGroups groupsAndTags(int32_t clientType);
// The entries some type still maps to, each once, in group order.
std::vector<ZBFileTypeGroupEntryRef> groupsAndTagsArray(const ZBFileTypeGroups& groups);
// Puts the tag into every entry with a type its own type conforms to; false when it fit none.
bool addTagToGroups(const ZBTag& tag, ZBFileTypeGroups& groups);
int64_t docCountForGroupDict(const ZBFileTypeGroupEntry& entry);
// A new entry of the other-types group, which is made once and kept for the process.
ZBFileTypeGroupEntryRef otherGroup();

} // namespace ZBServerLists
