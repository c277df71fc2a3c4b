/*
 * Checks that tag names are interned: texts that clean up to the same key give the same object,
 * also when several threads ask at once. User tags are cleaned, lowercased and decomposed to form
 * their key, while type tags keep their identifier exactly as given. Matching builds on this,
 * since search words go through a pool too and are compared with tags by identity and not by text.
 * The last tests cover the plain filter text and looking a tag up in a list.
 */
#include "tags/ZBTagName.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// The intern table lives for the whole process, so every test uses words of its own.

const QString kCafePrecomposed = QString::fromUtf8("caf\u00e9");
// The same word with a plain e followed by a combining accent. As QStrings the two constants are
// unequal, so getting one tag for both needs normalization.
const QString kCafeDecomposed = QString::fromUtf8("cafe\u0301");

// The first spelling to arrive fixes the display name: later ones such as "BEACH." find the
// existing object and leave "Beach" as it is. Surrounding blanks, line breaks, commas, full stops
// and quotes do not count, and the key is the lowercase text after "user:".
TEST(ZBTagNameInterning, SpellingsOfOneTagShareOneObject)
{
    const ZBTagNameRef first = ZBTagName::tagNameForUserEnteredTag("Beach");
    ASSERT_TRUE(first);
    for (const QString& spelling : {QString("beach"), QString(" beach,"), QString("BEACH.\n"), QString("\"beach\"")})
        EXPECT_EQ(ZBTagName::tagNameForUserEnteredTag(spelling), first) << qPrintable(spelling);
    EXPECT_EQ(first->displayName(), "Beach");
    EXPECT_EQ(first->keyName(), "user:beach");
    EXPECT_EQ(first->tagType(), ZBTagName::ZBTagType_UserEntered);

    // A keyword and a user tag with the same text are one tag.
    const QStringList keywords{"Sunset"};
    // For an empty list value(0) gives an empty ref where an index would run out of range, so a
    // failure shows as a mismatch.
    EXPECT_EQ(ZBTagName::tagNamesForUserEnteredTags(keywords, false).value(0),
              ZBTagName::tagNameForUserEnteredTag("sunset"));
}

// The precomposed text comes in first, yet display name and key are decomposed: the stored name is
// the normalized form, not the text as entered.
TEST(ZBTagNameInterning, PrecomposedAndDecomposedTextAreOneTag)
{
    const ZBTagNameRef precomposed = ZBTagName::tagNameForUserEnteredTag(kCafePrecomposed);
    ASSERT_TRUE(precomposed);
    EXPECT_EQ(ZBTagName::tagNameForUserEnteredTag(kCafeDecomposed), precomposed);
    EXPECT_EQ(ZBTagName::tagNameForUserEnteredTag(QString::fromUtf8("CAF\u00c9")), precomposed);
    EXPECT_EQ(precomposed->displayName(), kCafeDecomposed);
    EXPECT_EQ(precomposed->keyName(), "user:" + kCafeDecomposed);
}

// A text gives no tag when nothing is left after cleaning, as with "....", and also when it is
// literally "(null)". Callers must expect an empty ref.
TEST(ZBTagNameInterning, TextsWithoutATagGiveNone)
{
    for (const QString& text : {QString(), QString("(null)"), QString(""), QString("   "), QString("...."),
                                QString(" \n\t, ")})
        EXPECT_FALSE(ZBTagName::tagNameForUserEnteredTag(text)) << qPrintable(text);
    EXPECT_FALSE(ZBTagName::tagNameForUTITag(QString()));
    EXPECT_FALSE(ZBTagName::tagNameForUTITag(""));

    // Without the unique flag each usable text gives an entry, and gull and GULL both show as Gull
    // because they are the same object. With it, the first occurrence stays and the order is kept.
    const QStringList texts{"(null)", "", "Gull", "  ", "gull", "Tern", "GULL"};
    const ZBTagNameList kept = ZBTagName::tagNamesForUserEnteredTags(texts, false);
    EXPECT_EQ(ZBTagName::displayStringsForTagNames(kept), (QStringList{"Gull", "Gull", "Tern", "Gull"}));
    const ZBTagNameList unique = ZBTagName::tagNamesForUserEnteredTags(texts, true);
    EXPECT_EQ(ZBTagName::displayStringsForTagNames(unique), (QStringList{"Gull", "Tern"}));

    // A variant must hold a list. A single string in it gives no tags, and an entry that is not a
    // string, here the 7, is skipped without losing its neighbours.
    EXPECT_TRUE(ZBTagName::tagNamesForUserEnteredTags(QVariant(QString("Gull")), true).isEmpty());
    EXPECT_EQ(ZBTagName::tagNamesForUserEnteredTags(QVariant(QVariantList{"Gull", 7, "Tern"}), true).size(), 2);
    EXPECT_EQ(ZBTagName::tagNamesForUserEnteredTags(QVariant(texts), true), unique);
}

TEST(ZBTagNameInterning, OneObjectPerKeyUnderThreads)
{
    constexpr int kThreads = 8;
    constexpr int kWords = 300;
    // Sized before any thread starts, so the outer vector never reallocates while they run. Each
    // thread appends to its own inner vector, which needs no lock.
    std::vector<std::vector<ZBTagNameRef>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&seen, t] {
            for (int w = 0; w < kWords; ++w) {
                // Each thread spells the word its own way: case, blanks, precomposed or not.
                QString word = QString::fromUtf8("r\u00e9union ") + QString::number(w);
                // The conditions overlap to give a mix of spellings. Thread 0 uses precomposed
                // capitals, thread 1 decomposed text with blanks and a comma around it, and thread
                // 3 decomposed capitals.
                if (t % 2)
                    word = word.normalized(QString::NormalizationForm_D);
                if (t % 3 == 0)
                    word = word.toUpper();
                if (t % 4 == 1)
                    word = "  " + word + ",";
                seen[std::size_t(t)].push_back(ZBTagName::tagNameForUserEnteredTag(word));
                // Spelled alike in every thread, because type tags are not cleaned and another
                // case would be another tag.
                seen[std::size_t(t)].push_back(ZBTagName::tagNameForUTITag("org.example.threaded" + QString::number(w)));
            }
        });
    }
    // The results may be read only after the joins.
    for (std::thread& thread : threads)
        thread.join();
    // Every thread pushes in the same order, so equal positions must hold the same object: even
    // items are user tags, odd ones type tags, and item i belongs to word i / 2.
    for (int t = 1; t < kThreads; ++t) {
        ASSERT_EQ(seen[std::size_t(t)].size(), seen[0].size());
        for (std::size_t i = 0; i < seen[0].size(); ++i)
            ASSERT_EQ(seen[std::size_t(t)][i], seen[0][i]) << "thread " << t << " item " << i;
    }
    // Empty refs would compare equal as well, so this makes sure that the first one is a real tag.
    EXPECT_TRUE(seen[0][0]);
}

// Unlike user tags, type tags differ by case: public.jpeg and Public.JPEG are two objects with two
// keys.
TEST(ZBTagNameTypes, TypeTagsKeepTheIdentifier)
{
    const ZBTagNameRef jpeg = ZBTagName::tagNameForUTITag("public.jpeg");
    const ZBTagNameRef shouted = ZBTagName::tagNameForUTITag("Public.JPEG");
    ASSERT_TRUE(jpeg && shouted);
    EXPECT_NE(jpeg, shouted);
    EXPECT_EQ(jpeg, ZBTagName::tagNameForUTITag("public.jpeg"));
    EXPECT_EQ(jpeg->tagType(), ZBTagName::ZBTagType_UTType);
    // Asked in turns, as a thread asks for the types of a folder's files, each type keeps its own.
    for (const char* uti : {"public.png", "public.jpeg", "public.jpeg", "Public.JPEG", "public.png", "public.jpeg"}) {
        // The sequence holds an immediate repeat, a change of case alone and returns to earlier
        // types. A result carried over from the previous request would show up as a wrong key.
        const ZBTagNameRef tag = ZBTagName::tagNameForUTITag(uti);
        ASSERT_TRUE(tag) << uti;
        EXPECT_EQ(tag->keyName(), u"uti:"_qs + QLatin1String(uti));
        EXPECT_EQ(tag == jpeg, QLatin1String(uti) == QLatin1String("public.jpeg")) << uti;
    }

    // The tree_ prefix is part of the tag's identity and stays in the key and in uti(); realUTI()
    // is the one that drops it.
    const ZBTagNameRef tree = ZBTagName::tagNameForUTITag("tree_public.image");
    EXPECT_EQ(tree->keyName(), "uti:tree_public.image");
    EXPECT_EQ(tree->uti(), "tree_public.image");
    EXPECT_EQ(tree->realUTI(), "public.image");
    EXPECT_EQ(ZBTagName::tagNameForUTITag("tree_com.nikon.raw-image")->displayName(), "nikon Raw");
    // The key is "uti:a.b:c", and its active part starts after the first colon, so a later colon
    // stays in the identifier.
    EXPECT_EQ(ZBTagName::tagNameForUTITag("a.b:c")->keyNameActivePart(), "a.b:c");
    EXPECT_EQ(ZBTagName::tagNameForUserEnteredTag("Pelican")->uti(), QString());

    const QStringList saved{"public.png", "tree_public.movie"};
    // The empty identifier gives no tag and disappears, while the order and the tree_ prefix
    // survive the way back to strings.
    const ZBTagNameList tags = ZBTagName::arrayOfUTIsToZBTagNames(QStringList{"public.png", "", "tree_public.movie"});
    EXPECT_EQ(ZBTagName::arrayForSavingUTITags(tags), saved);

    struct Case {
        const char* key;
        int type;
    };
    // The prefix before the colon decides the type; a key without one, or an empty key, gives 0.
    for (const Case& c : {Case{"user:x", 1}, Case{"uti:x", 4}, Case{"read:x", 32}, Case{"x", 0}, Case{"", 0}})
        EXPECT_EQ(ZBTagName::tagTypeFromKeyName(c.key), c.type) << c.key;
}

// Words have to come from pooledLCSearchWord to match. It lowercases and normalizes, then hands
// out the shared string, so "DUNE" leads to the very string that the tag Dune uses.
TEST(ZBTagNameMatching, PooledWordsMatchByIdentity)
{
    const ZBTagNameRef dune = ZBTagName::tagNameForUserEnteredTag("Dune");
    const ZBTagNameRef cafe = ZBTagName::tagNameForUserEnteredTag(kCafeDecomposed);
    const ZBTagNameRef reef = ZBTagName::tagNameForUserEnteredTag("Reef");
    const QString duneWord = ZBTagName::pooledLCSearchWord("DUNE");
    const QString cafeWord = ZBTagName::pooledLCSearchWord(kCafePrecomposed);
    const QString absent = ZBTagName::pooledLCSearchWord("lagoon");

    EXPECT_TRUE(ZBTagName::pooledLCTag(duneWord, {reef, dune}));
    // A typed precomposed word finds the tag whose name is stored decomposed.
    EXPECT_TRUE(ZBTagName::pooledLCTag(cafeWord, {cafe}));
    // Equal text that is a different string object does not count.
    EXPECT_FALSE(ZBTagName::pooledLCTag(QString::fromLatin1("dune"), {dune}));

    // With no search words both the any and the all form answer true, even when there are no tags.
    // Otherwise a word may be found in either of the two tag lists.
    EXPECT_TRUE(ZBTagName::areAnyLC_PooledTags({}, {}, {}));
    EXPECT_TRUE(ZBTagName::areAnyLC_PooledTags({absent, duneWord}, {reef}, {dune}));
    EXPECT_FALSE(ZBTagName::areAnyLC_PooledTags({absent}, {reef}, {dune}));

    EXPECT_TRUE(ZBTagName::areAllLC_PooledTags({}, {}, {}));
    EXPECT_TRUE(ZBTagName::areAllLC_PooledTags({duneWord, cafeWord}, {dune}, {cafe}));
    EXPECT_FALSE(ZBTagName::areAllLC_PooledTags({duneWord, absent}, {dune}, {cafe}));
    EXPECT_FALSE(ZBTagName::areAllLC_PooledTags({duneWord, cafeWord, absent}, {dune}, {cafe}));
    // "Dune dune" searched in a document tagged Dune: both words match the one tag.
    const QString duneAgain = ZBTagName::pooledLCSearchWord("dune");
    // Two words against a single tag: the test is whether each word finds a tag, so comparing the
    // number of matching tags with the number of words would wrongly fail here.
    EXPECT_TRUE(ZBTagName::areAllLC_PooledTags({duneWord, duneAgain}, {dune}, {}));
    EXPECT_FALSE(ZBTagName::areAllLC_PooledTags({duneWord, duneAgain, absent}, {dune}, {}));
}

// One letter must start the name: "s" passes Shore but not Lobster. Two or more letters match
// anywhere, so "st" finds Lobster and "ea" finds Sea. An empty filter passes nothing.
TEST(ZBTagNameMatching, FilterTextAndArrays)
{
    const ZBTagNameRef shore = ZBTagName::tagNameForUserEnteredTag("Shore");
    const ZBTagNameRef sea = ZBTagName::tagNameForUserEnteredTag("Sea");
    const ZBTagNameRef lobster = ZBTagName::tagNameForUserEnteredTag("Lobster");
    const ZBTagNameRef cafe = ZBTagName::tagNameForUserEnteredTag(kCafePrecomposed);

    EXPECT_TRUE(shore->passesSearch("s"));
    EXPECT_FALSE(lobster->passesSearch("s"));
    EXPECT_TRUE(lobster->passesSearch("st"));
    EXPECT_TRUE(sea->passesSearch("ea"));
    EXPECT_FALSE(shore->passesSearch("ea"));
    EXPECT_FALSE(shore->passesSearch(""));
    EXPECT_TRUE(cafe->passesSearch(kCafePrecomposed));
    // The typed é is decomposed before the search, or it would not be found in the stored name.
    EXPECT_TRUE(cafe->passesSearch(QString::fromUtf8("f\u00e9")));

    const ZBTagNameList tags{shore, sea};
    EXPECT_TRUE(sea->tagInArray(tags));
    EXPECT_FALSE(lobster->tagInArray(tags));
    EXPECT_FALSE(sea->tagInArray({}));
    EXPECT_EQ(sea->tagIndexInArray(tags), 1);
    // A missing tag is reported as NSNotFound, so callers must compare with that before using the
    // result as an index.
    EXPECT_EQ(lobster->tagIndexInArray(tags), ZBTagName::NSNotFound);
}

} // namespace
