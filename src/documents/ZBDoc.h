#pragma once

// One file that a search found: its index item, the node of its path in the path tree, and facts
// read on first use and kept until a change drops them (kind bits with their "known" bits, size,
// modification time in seconds since 2001, type as a "uti:" tag name, pixel size, palette). Tags
// and ratings are not kept: they are read from the global attribute caches (ZBDocCaches.h).
//
// Made only by ZBDocCache, never destroyed, shared by every thread and compared by identity
// (hashing is by identity too). Because nothing ever frees one, the references handed out own
// nothing (ref()): a document is one plain allocation with no count beside it, and copying a
// reference touches no shared counter. The facts are single atomic fields read and written
// without a lock: a reader that sees an unknown value reads the fact again. The document's own lock
// (shared by address with other documents, recursive) guards the drop of the facts and the three
// shared pointers (item, path node, palette): those are read by copying them under it, a copy that
// calls nothing, so a caller may hold any other lock around it. The attribute caches are called
// only after it is released.

#include "documents/ZBDocRef.h"
#include "documents/ZBDocTableColumn.h"
#include "documents/ZBPathCache.h"
#include "platform/mdindex/index/MDItem.h"
#include "tags/ZBTagName.h"
#include "volumes/FileReferences.h"

#include <QDateTime>
#include <QImage>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <optional>

class PdfFile;
class ZBDocPalette;
struct FileStatus;
class ZBTagNameAccumulator;

// Fact bits: each fact has a "known" bit and a value bit.
enum ZBDocFlag : quint32 {
    kPackageStatusSet = 1,
    kPackage = 2,
    kAlias = 4,
    kAliasStatusSet = 8,
    // A query carrying palettes and pixel sizes has offered this document's (it may have had
    // none); dropped with the other facts, so a changed file is offered again.
    kQueryFactsOffered = 16,
    kPassesExcludePathsSet = 64,
    kPassesExcludePaths = 128,
    kIsDirectorySet = 256,
    kIsDirectory = 512,
    kIsRegularFileSet = 1024,
    kIsRegularFile = 2048,
    kIsSymLinkSet = 4096,
    kIsSymLink = 8192,
    kIsInVisibleSet = 16384,
    kIsInVisible = 32768,
};

// Sizes fileSize reports for packages and folders, so they sort after every file, packages first.
constexpr double kFakeFileSizePackage = 2e21;
constexpr double kFakeFileSizeFolder = 2.1e21;
constexpr double kModTimeNotSet = -1e27;

// The status of a path as the document reads it (the path itself, a final link not followed).
struct ZBDocFileStatus {
    enum class Type { Regular, Folder, SymLink, Other };
    Type type = Type::Other;
    qint64 size = 0;
    qint64 mtimeSeconds = 0;       // since 1970
    qint64 mtimeNanoseconds = 0;
    // Null when the path cannot be read.
    static std::optional<ZBDocFileStatus> ofPath(const QByteArray& path);
    // What the document keeps of a status read already.
    static ZBDocFileStatus of(const FileStatus& file);
};

class ZBDoc {
public:
    // Made only by ZBDocCache: the item is kept; with a node, the document claims it.
    ZBDoc(MDItemRef item, const ZBPathCacheRef& node);
    // Made ahead of its registration (ZBDocCache::prepareDocForEntry), on a thread no other can
    // reach it from: it holds node as its path, for its facts to be read, but claims it only
    // when registered (claimPreparedNode).
    struct Prepared {};
    ZBDoc(MDItemRef item, ZBPathCacheRef node, Prepared);
    ZBDoc(const ZBDoc&) = delete;
    ZBDoc& operator=(const ZBDoc&) = delete;

    // Stops the queries of the keyword, user-tag and rating caches (shut-down).
    static void stopAllQueries();
    // Fails a path inside a trash folder ("/.Trashes/", "/.Trash/", or a volume's ".Trash-<uid>");
    // an empty path fails.
    static bool passesExcludePaths(const QByteArray& fileSystemPath);

    // A reference to hand out; it owns nothing, as documents outlive every holder.
    ZBDocRef ref() { return unownedDocRef(this); }

    // Identity and path.
    MDItemRef mdItem() const;
    // The item's address without the lock or a share of it, for passes over many documents that
    // only look the item up: an item stays alive once replaced (the registry keeps it), so the
    // address never dangles, though it may be an item replaced a moment ago.
    const MDItem* mdItemAddress() const { return _mdItemAddress.load(std::memory_order_acquire); }
    bool isEqualToDoc(const ZBDoc* other) const { return other == this; }
    // Starts loading the document's facts ahead of a pass reaching it: passes over many documents
    // spend most of their time waiting for each one's memory.
    void prefetch() const
    {
        __builtin_prefetch(this);
        __builtin_prefetch(reinterpret_cast<const char*>(this) + 64);
    }
    ZBPathCacheRef pathCache();   // attaches the item's path first when detached
    ZBPathCacheRef pathCacheIfCached() const;
    // The node for a caller holding the document's lock (ZBDocLocks::visitUnderTheirLocks), which
    // keeps it held: no share of it is taken unless the caller copies it.
    const ZBPathCacheRef& pathCacheIfCached_NoLock() const { return _pathCache; }
    // Whether a node is attached, without the lock (passes that only attach a missing one).
    bool pathCacheAttached() const { return _pathCacheAttached.load(std::memory_order_acquire); }
    // Takes node unless another document holds it (then this document stays without a node).
    void setPathCache(const ZBPathCacheRef& node);
    // A prepared document being registered takes node, the one its path settled on, as a new
    // document does; false, leaving it without a node, when another document holds the node.
    bool claimPreparedNode(const ZBPathCacheRef& node);
    // Attaches the node of the item's path when none is attached; false when one was attached.
    bool updatePathCache();
    QString filePath();            // null without a node
    QByteArray fileSystemRepresentation();
    QByteArray fileSystemRepresentationOfFileName();
    QString fsName();
    QString pathExtension();
    QString folderPath();
    QString compactFilePath();
    QString compactFolderPath();
    QString pathFromComponent(const QString& component);
    QString pathFromIndex(int index);
    bool hasLocalFile();
    // A reference of the path (a final link not followed); false when none can be made.
    bool getFSRef(FSRef* ref);
    // The file's last access date (seconds since 2001); false when no reference can be made.
    bool realLastUsedDate(double* date);
    QString fsDisplayName();
    QString documentTitle() { return fsDisplayName(); }
    // Paths of the child folders (and packages with includePackages) that are visible, in listing
    // order; empty unless this is such a folder. Names ending ".app" are skipped.
    QStringList childDirectories(bool includePackages);

    // Fact bits.
    bool is(quint32 bits) const { return (_flags.load(std::memory_order_relaxed) & bits) != 0; }
    void setOn(quint32 bits) { _flags.fetch_or(bits, std::memory_order_relaxed); }
    void setOff(quint32 bits) { _flags.fetch_and(~bits, std::memory_order_relaxed); }
    void set(quint32 bits, bool on) { on ? setOn(bits) : setOff(bits); }

    // Status. setFileInfo reads it; a failed read changes nothing.
    void setFileInfo();
    void updateFileInfo() { setFileInfo(); }
    void fileInfoMayHaveChanged() { setFileInfo(); }
    void updateFromLStat(const ZBDocFileStatus* status);
    void setLStatInfo(const ZBDocFileStatus& status);

    // Kind.
    bool isDirectoryOrPackage();
    bool isRegularFile();
    bool isDirectory();
    bool isPackage();
    bool isDirectory(bool includePackages) { return includePackages ? isDirectoryOrPackage() : isDirectory(); }
    bool isInvisible();
    bool isAliasFile();

    // Size: -1 while unknown.
    qint64 unixFileSize() const;
    quint64 actualFileSize() const { return quint64(unixFileSize()); }
    double fileSize();
    void addResourceForkInfoToSize();

    // Time.
    double unixFileModificationDate();
    double modSecondsSince2000();
    QDateTime modificationDateOfFile();
    void modificationYearMonthDay(int* year, int* month, int* day);
    bool fileModDateChangedRecently();
    static bool sortByName(ZBDoc& a, ZBDoc& b);
    static bool sortByModificationDate(ZBDoc& a, ZBDoc& b);

    // Type.
    ZBTagNameRef utiTagName();
    ZBTagNameRef utiTagNameIfCached() const;
    bool updateUTI();
    QString fileType();
    QString fileTypeExtension();
    bool isHTML();
    bool isText();
    bool renderAsTextOnIPhone() { return isText(); }
    bool isMovie();
    bool isImage();
    bool isPDF();
    bool isTextBased();
    bool isBookmark();
    bool isAddressBookCard();
    bool isEmailMessage();

    // Pixel size: width -1 while unknown.
    QSizeF imageSize();
    QSizeF imageSizeIfCached() const;
    bool imageSizeSet() const { return _imageWidth.load(std::memory_order_relaxed) != -1; }
    void setImageSize(float width, float height);
    bool cacheImageSize();
    void loadImageSize();
    // Takes the size the index item states, reading no file; false when it states none.
    bool loadImageSizeFromIndex();

    // Palette (ZBDocFactSources.h supplies the stored and computed palette texts).
    std::shared_ptr<const ZBDocPalette> palette();
    std::shared_ptr<const ZBDocPalette> paletteIfCached() const;
    // The palette for a caller holding the document's lock, which keeps it held.
    const ZBDocPalette* paletteIfCached_NoLock() const { return _palette.get(); }
    // Whether a palette is held, without the lock or a share of it (passes over many documents
    // that only look, or that take the palette of those holding one).
    bool paletteSet() const { return _paletteSet.load(std::memory_order_acquire); }
    bool loadPalette();
    void setPalette(std::shared_ptr<const ZBDocPalette> palette);
    bool updatePalette();

    // Rating.
    float ratingFromCache();
    float rating();
    bool setRating(float rating);

    // Exclusion. The second form for a caller that knows the document's path (a walk that has just
    // built it), so it is not made again from the path tree.
    bool passesExcludePaths();
    bool passesExcludePathsAtPath(const QString& path);
    bool isInTrash();

    // Text match of a typed text (textLC its lower case) against name, tags and path.
    bool searchForText(const QString& text, bool searchMeta, const QString& textLC);

    // Tags (ZBDocTags.cpp).
    ZBTagNameList tagNamesOfTypeUserEntered();
    ZBTagNameList tagNamesOfTypeUserEnteredIfCached_NoLock();
    ZBTagNameList tagNamesOfTypeReadOnly();
    QStringList tagsOfTypeUserEnteredAsArrayofStrings();
    QString tagsOfTypeUserEnteredAsString();
    QStringList tagNamesOfTypeReadOnlyAsArrayofStrings();
    bool hasUserEnteredTag(const ZBTagNameRef& tagName);
    void addTagNamesOfTypeUserEntered(ZBTagNameAccumulator& accumulator);
    void addTagNamesOfTypeReadOnly(ZBTagNameAccumulator& accumulator);

    // Renderings (ZBDocRenderings.cpp, ZBDocMailText.cpp). Each answers nothing when the file
    // cannot be read.
    // The document page's HTML: an HTML file's bytes; for a text-based document of more than 499
    // characters, its first 20000 characters as HTML; else nothing.
    std::optional<QByteArray> getHTML();
    // The file's text: mail through emailText, plain text, HTML's text, a PDF's text layer;
    // nothing for any other format.
    std::optional<QString> getAttributedString();
    std::optional<QString> getAttributedStringEmail() { return emailText(); }
    std::optional<QString> emailText();
    static QString getPlainText(const QStringList& lines);
    static QString cleanUpEmailAddressString(const QString& line);
    static QString cleanUpDateString(const QString& line);
    // The message file a Mail attachment came with; null for any other file.
    QString containingDocPath();
    // The PDF opened, for a PDF document with a path; null otherwise, and for a file poppler
    // cannot read.
    std::unique_ptr<PdfFile> pdf();

    // Descriptions (ZBDocDescription.cpp, ZBDocTable.cpp).
    // The object's own description ("<ZBDoc: 0x...>") followed by descriptionForUser.
    QString description();
    QString descriptionForUser();
    QString fileSizeString();
    QString fileSizeGroup();
    QString parentFolderFoDisplay();
    bool safariCanOpenDirect();
    // One HTML table row each: the header texts of the columns that count (those with a value
    // binding, the "flag" column never), and this document's values in them, rows alternating
    // between classes "d0" and "d1" across the process. Texts are HTML-escaped; a date shows in
    // the user's short date form, a property the document lacks as nothing.
    static QString htmlTableHeaderLineForTable(const ZBDocTableColumns& columns);
    QString htmlTableLineDescriptionForTable(const ZBDocTableColumns& columns);
    // The document's property of that name (filePath, fileSize, fileSizeString, fileSizeGroup,
    // modificationDateOfFile, rating, note, tags, ...); invalid for a name it does not have.
    QVariant valueForKey(const QString& key);

    // File actions (ZBDocActions.cpp): applications are started with argument lists, the file
    // manager is asked over D-Bus; nothing happens for a file that is gone.
    void openDoc() { openDocExternalWithSearchString(QString()); }
    void openDocExternal() { openDocExternalWithSearchString(QString()); }
    // The search text is not passed on: applications are given the file alone.
    void openDocExternalWithSearchString(const QString& searchString);
    // The application by desktop id or name; false when it is not installed or cannot start.
    bool openDocWithApp(const QString& applicationName);
    static QString applicationNameForExternalOpening();
    void revealInFinder();
    void openFinderInfoWindow();
    // Never a Mail message of the user's mail library; the privileged move when the plain one fails.
    bool moveFileToTrash();
    bool setFinderComment(const QString& comment);
    QString getFinderComment();
    QString note() { return getFinderComment(); }
    QString getURL();
    bool setURL(const QString& url);

    // Members of the document interface that have nothing to do here.
    void docOpened() {}
    void revealInBrelo() {}
    void setHidden(bool) {}
    bool isHidden() const { return false; }
    int numberOfOpenings() const { return 0; }
    // The rating badge for a rated document; a null image for an unrated one.
    QImage ratingIcon();
    QImage flagIcon() const { return QImage(); }
    QString author() const { return QString(""); }
    QString title() const { return QStringLiteral("Dont call me"); }
    QDateTime creationDateOfOriginal() const { return QDateTime::currentDateTime(); }
    QDateTime lastOpenedDate() const { return QDateTime::currentDateTime(); }
    static QString key_DocumentTitle() { return QStringLiteral("Title"); }
    static QString key_Note() { return QStringLiteral("Subject"); }
    static QString key_Creator() { return QStringLiteral("Creator"); }
    static QString key_Producer() { return QStringLiteral("Producer"); }
    static QString key_CreationDate() { return QStringLiteral("CreationDate"); }
    static QString key_ModificationDate() { return QStringLiteral("ModDate"); }
    static QString key_Tags() { return QStringLiteral("Keywords"); }
    static QString key_Author() { return QStringLiteral("Author"); }
    static QString key_LastOpenedDate() { return QStringLiteral("LastOpenedDate"); }
    static QString key_NumberOfOpenings() { return QStringLiteral("NumberOfOpenings"); }

    // Invalidation (ZBDocInvalidation.cpp).
    void clearCachedData(bool fileChanged);
    void somethingMayHaveChanged();
    void pathCacheInvalidating() { clearCachedData(false); }
    void checkMDItem();

    // How many times the facts were dropped (tests that show invalidation settles).
    quint64 invalidationCount() const { return _invalidations.load(std::memory_order_relaxed); }

private:
    void resetFacts();
    bool statusKnown() const { return _modSecondsSince2000.load(std::memory_order_relaxed) != kModTimeNotSet; }
    bool paletteIsStale();
    // Takes node unless another document holds it; answers the node now held for it, or null.
    ZBPathCacheRef attachNode(const ZBPathCacheRef& node);
    // Reads the file's stored palette and keeps it unless one was set meanwhile; answers the one kept.
    std::shared_ptr<const ZBDocPalette> readStoredPalette();
    bool conformsTo(const char* uti);
    // Keeps the answer of the exclusion test and answers it.
    bool rememberExcludePathsTest(bool passes);

    // Guarded by the document's lock, not held as std::atomic<std::shared_ptr>: that one locks on
    // every load as well, and the standard library releases its inner lock after a load with
    // relaxed ordering, a race against the next store.
    MDItemRef _mdItem;
    std::atomic<const MDItem*> _mdItemAddress{nullptr};   // _mdItem's, set with it under the lock
    ZBPathCacheRef _pathCache;
    std::atomic<bool> _pathCacheAttached{false};   // _pathCache set, stored with it under the lock
    std::atomic<bool> _paletteSet{false};          // _palette set, stored with it under the lock
    std::shared_ptr<const ZBDocPalette> _palette;
    // Tag names are interned and never freed: the document needs no share of one.
    std::atomic<ZBTagName*> _utiTagName{nullptr};
    std::atomic<quint32> _flags{0};
    std::atomic<float> _sizeBytes{-1};
    std::atomic<double> _modSecondsSince2000{kModTimeNotSet};
    std::atomic<float> _imageWidth{-1};
    std::atomic<float> _imageHeight{0};
    std::atomic<quint64> _invalidations{0};
};

// Identity hashing for containers of documents.
struct ZBDocIdentityHash {
    size_t operator()(const ZBDocRef& doc) const { return std::hash<const ZBDoc*>()(doc.get()); }
};
