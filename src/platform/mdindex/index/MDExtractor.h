#pragma once

// Reads the attributes of one file or folder for the index: the cheap ones from the file system
// and the type layer for every file, pixel size and keywords from the headers of images only,
// bounded text from text files and PDFs, every "com.apple.metadata:K" extended attribute as K,
// and the desktop's tags and comment. Stateless apart from process-wide caches; any thread, never throws.

#include "platform/mdindex/index/MDFileStat.h"
#include "platform/mdindex/query/MDValue.h"

#include <QString>
#include <QStringList>

#include <optional>

struct MDExtraction {
    MDFileStamp stamp;
    MDItemValues values;
};

namespace MDExtractor {

// Whether an extraction reads what lies inside the file (pixel size and keywords of images, text of
// text files and PDFs) or only what the file system and the type layer say of it.
enum class Contents : quint8 { Read, Skipped };

// The attributes of the file at path (not following a final symbolic link), given what stat
// said of it; name is its last component, at the file in its folder where a crawl holds that open.
// inSystemFolder, when given, is what PathNames::isInSystemFolder(path) answers, known to a walk
// for a whole folder at once.
MDExtraction extract(const QString& path, const QString& name, const MDFileStat& stat,
                     Contents contents = Contents::Read, MDEntryAt at = {},
                     std::optional<bool> inSystemFolder = std::nullopt);
// The same after a stat of its own; nothing when nothing exists at the path.
std::optional<MDExtraction> extract(const QString& path);

// The keywords in the header of the image at path (by its name's type); empty for anything else.
QStringList imageKeywords(const QString& path);

// The bound on the text read for kMDItemTextContent, in bytes of the file (text) or characters
// (PDF).
constexpr qsizetype kTextContentLimit = 64 * 1024;

// The extended-attribute prefix whose attributes become index attributes.
inline constexpr char kMetadataAttributePrefix[] = "com.apple.metadata:";
// The tags other desktop programs keep, read as keywords unless the file has tags of the tag
// store's own (whose desktop copy this then is).
inline constexpr char kDesktopTagsAttribute[] = "xdg.tags";
inline constexpr char kOwnTagsKey[] = "kMDItemXVUserTags";
// The file's comment as file managers keep it (UTF-8 text), indexed as kCommentKey.
inline constexpr char kDesktopCommentAttribute[] = "xdg.comment";
inline constexpr char kCommentKey[] = "kMDItemFinderComment";

} // namespace MDExtractor
