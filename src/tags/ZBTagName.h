#pragma once

// The identity of one tag: exactly one object per tag key in the process, made on first sight by
// the interning class methods, never freed, shared by all threads and compared by pointer.
// Keys are "user:" plus the lower-case, canonically decomposed (NFD) tag text, for user tags and
// index keywords alike, or "uti:" plus a type identifier as given.
//
// A tag name never changes once made: every value is computed by the constructor, so any thread
// reads it without a lock. The intern table is a ZBDictionary whose lock covers each lookup and
// insertion together.

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

class ZBTagName;
using ZBTagNameRef = std::shared_ptr<ZBTagName>;
using ZBTagNameList = QList<ZBTagNameRef>;

class ZBTagName {
public:
    // Tag types, from the key's prefix.
    static constexpr int ZBTagType_Unknown = 0;
    static constexpr int ZBTagType_UserEntered = 1;
    static constexpr int ZBTagType_UTType = 4;
    static constexpr int ZBTagType_ReadOnly = 32;
    static constexpr const char* kUserEnteredTagType = "user:";
    static constexpr const char* kUTITagType = "uti:";
    static constexpr const char* kReadOnlyTagType = "read:";
    // The index answered when a tag name is not in an array.
    static constexpr qsizetype NSNotFound = -1;

    // Makes the intern table. Start-up calls it once; interning before that makes it too.
    static void intializeGlobals();

    // The "user:" tag name of text; null for null, the text "(null)", and a text that is empty once
    // blanks, line ends and surrounding punctuation are trimmed.
    static ZBTagNameRef tagNameForUserEnteredTag(const QString& text);
    // The "uti:" tag name of an identifier (case and a "tree_" prefix kept); null for "".
    static ZBTagNameRef tagNameForUTITag(const QString& uti);
    // "user:" tag names in input order, skipping texts that give none; removeDuplicates keeps the
    // first of equal keys. Anything but a list (of strings) gives an empty list.
    static ZBTagNameList tagNamesForUserEnteredTags(const QStringList& texts, bool removeDuplicates);
    static ZBTagNameList tagNamesForUserEnteredTags(const QVariant& texts, bool removeDuplicates);

    static ZBTagNameList arrayOfUTIsToZBTagNames(const QStringList& utis);
    static QStringList arrayForSavingUTITags(const ZBTagNameList& tagNames);
    static QStringList displayStringsForTagNames(const ZBTagNameList& tagNames);

    // The lower-case, decomposed, pooled form of a word typed into a search, comparable by identity
    // with displayNameLC. Null for null.
    static QString pooledLCSearchWord(const QString& word);

    // Whether some element's displayNameLC is that very pooled string object.
    static bool pooledLCTag(const QString& pooledLCWord, const ZBTagNameList& tagNames);
    // True for no words, or when any word is found in either array.
    static bool areAnyLC_PooledTags(const QStringList& pooledLCWords, const ZBTagNameList& one,
                                    const ZBTagNameList& two);
    // True for no words, or when every word is found in either array.
    static bool areAllLC_PooledTags(const QStringList& pooledLCWords, const ZBTagNameList& one,
                                    const ZBTagNameList& two);

    static int tagTypeFromKeyName(const QString& keyName);

    const QString& keyName() const { return _keyName; }
    const QString& displayName() const { return _displayName; }
    QString description() const { return _displayName; }
    // The pooled lower-case display name: equal texts are the same string object.
    const QString& displayNameLC() const { return _displayNameLC; }
    int tagType() const { return _cachedTagType; }
    // The key without its prefix (everything after the first ":").
    const QString& keyNameActivePart() const { return _cachedActivePart; }
    // The identifier of a "uti:" tag name, else null; realUTI drops a leading "tree_".
    QString uti() const;
    QString realUTI() const;

    // Whether the tag matches filter text the user typed (lower case): a single character must
    // begin the name, anything longer occur in it. Empty text matches nothing.
    bool passesSearch(const QString& lowerCaseText) const;
    bool tagInArray(const ZBTagNameList& tagNames) const;
    qsizetype tagIndexInArray(const ZBTagNameList& tagNames) const;

    // Used only by interning.
    ZBTagName(const QString& displayName, const QString& keyName);
    ZBTagName(const ZBTagName&) = delete;
    ZBTagName& operator=(const ZBTagName&) = delete;

private:
    const QString _displayName;
    const QString _displayNameLC;
    const QString _keyName;
    const QString _cachedActivePart;
    const int _cachedTagType;
};
