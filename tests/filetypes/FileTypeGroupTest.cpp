/*
 * Tests the list of file type groups: the built-in table, the merging of groups saved under the
 * ZBFileTypeGroups2 default, and how single groups are stored, compared and observed. The tests
 * share one manager, whose list outlives each test, so those that depend on the list call
 * readFileTypesPlist first, after writing any saved groups. The last test reads the list from a
 * second thread while it is rebuilt.
 */
#include "platform/defaults/UserDefaults.h"
#include "foundation/ClientCodes.h"
#include "filetypes/ZBFileType.h"
#include "filetypes/ZBFileTypeGroup.h"
#include "filetypes/ZBFileTypeGroupManager.h"

#include <thread>

#include <gtest/gtest.h>

namespace {

class FileTypeGroups : public testing::Test {
protected:
    // A default left behind would be merged into the list when the next test reads it.
    void TearDown() override { UserDefaults::standardUserDefaults().removeObjectForKey("ZBFileTypeGroups2"); }

    static ZBFileTypeGroupManager& manager() { return ZBFileTypeGroupManager::instance(); }

    // Gives null for an unknown name, so callers assert the result before using it. The index and
    // the list come from two calls and match only if the list is not rebuilt in between.
    static ZBFileTypeGroupRef named(const QString& name)
    {
        const qsizetype i = manager().indexOfFileTypeGroupWithDisplayName(name);
        return i < 0 ? nullptr : manager().fileTypeGroupsArray().at(i);
    }

    // Without a valid switch the ZBEnabled key is left out, which differs from saving false.
    static QVariantMap saved(const QString& name, const QVariantList& members, const QVariant& enabled = QVariant())
    {
        QVariantMap group{{"ZBDisplayName", name}, {"ZBUTIStringArray", members}};
        if (enabled.isValid())
            group.insert("ZBEnabled", enabled);
        return group;
    }
};

TEST_F(FileTypeGroups, BuiltInTable)
{
    manager().readFileTypesPlist();
    const ZBFileTypeGroupList groups = manager().fileTypeGroupsArray();
    // The test must stop here if the table is empty, since first() and last() need at least one
    // element.
    ASSERT_GE(groups.size(), 27);
    EXPECT_EQ(groups.first()->displayName(), "Images");
    EXPECT_EQ(groups.first()->utiArray(), QStringList{"tree_public.image"});
    EXPECT_TRUE(groups.first()->isEnabled());
    EXPECT_TRUE(groups.first()->isBuiltIn());
    const ZBFileTypeGroupRef jpeg = named("JPEG");
    const ZBFileTypeGroupRef keynote = named("Keynote");
    ASSERT_TRUE(jpeg && keynote);
    EXPECT_FALSE(jpeg->isEnabled());
    EXPECT_EQ(keynote->utiArray().size(), 3);
    EXPECT_EQ(groups.last()->displayName(), "FileMaker");
    // The list depends on the client: this one is given no groups, while the web client gets the
    // whole list.
    EXPECT_TRUE(manager().fileTypeGroupsArrayForType(kVoskClient).isEmpty());
    EXPECT_EQ(manager().fileTypeGroupsArrayForType(kWebClient).size(), groups.size());
}

TEST_F(FileTypeGroups, SavedGroupsComeFirstAndCarryBuiltInSwitches)
{
    // Each saved group takes a different path. "Word" has a built-in name, so only its switch is
    // taken over and its public.jpeg is ignored. "Mine" is new and goes to the front, without its
    // empty ZBOSType: entry. "Nothing" has only prefixes with no value after them, so no member is
    // left.
    UserDefaults::standardUserDefaults().setObject(
        QVariantList{saved("Word", {"public.jpeg"}, false), saved("Mine", {"public.png", "ZBOSType:"}),
                     saved("Nothing", {"ZBOSType:", "ZBExtension:"})},
        "ZBFileTypeGroups2");
    manager().readFileTypesPlist();
    const ZBFileTypeGroupList groups = manager().fileTypeGroupsArray();
    EXPECT_EQ(groups.first()->displayName(), "Mine");
    EXPECT_FALSE(groups.first()->isBuiltIn());
    EXPECT_EQ(groups.first()->utiArray(), QStringList{"public.png"});
    EXPECT_LT(manager().indexOfFileTypeGroupWithDisplayName("Nothing"), 0) << "a group without members is dropped";
    const ZBFileTypeGroupRef word = named("Word");
    ASSERT_TRUE(word);
    EXPECT_TRUE(word->isBuiltIn());
    EXPECT_FALSE(word->isEnabled()) << "the saved switch wins";
    EXPECT_EQ(word->utiArray(), (QStringList{"com.microsoft.word.doc", "org.openxmlformats.wordprocessingml.document"}));
    EXPECT_EQ(manager().indexOfFileTypeGroupWithDisplayName(""), -1);
}

TEST_F(FileTypeGroups, AnUnreadableSavedListIsIgnored)
{
    // A string stands where a list is expected; the built-in groups must still load, with Images
    // first.
    UserDefaults::standardUserDefaults().setObject(QStringLiteral("garbage"), "ZBFileTypeGroups2");
    manager().readFileTypesPlist();
    EXPECT_EQ(manager().fileTypeGroupsArray().first()->displayName(), "Images");
}

TEST_F(FileTypeGroups, SavedForm)
{
    ZBFileTypeGroup group(true, "Odd", false);
    const QString dynamic = ZBFileType::utiForFileExtension("qqzz");
    ASSERT_TRUE(dynamic.startsWith("dyn."));
    group.addUTI("public.jpeg");
    group.addUTI(dynamic);
    // A repeated type is kept once, as the saved form below shows.
    group.addUTI("public.jpeg");
    const QVariantMap dict = group.dictionary();
    // A dynamic type is saved with its extension: the ZBExtension: prefix, then qqzz, the marker
    // xxDYNxx and the type itself. Reading it back must give the dynamic type once, not twice.
    EXPECT_EQ(dict.value("ZBUTIStringArray").toStringList(), (QStringList{"public.jpeg", "ZBExtension:qqzzxxDYNxx" + dynamic}));
    const ZBFileTypeGroup back(dict);
    EXPECT_EQ(back.utiArray(), group.utiArray());
    EXPECT_EQ(back.displayName(), "Odd");
    EXPECT_TRUE(back.isEnabled());

    // A saved extension that has a declared type gives that type, then the old dynamic one.
    const ZBFileTypeGroup jpeg(saved("J", {"ZBExtension:jpgxxDYNxxdyn.old"}));
    QStringList expected = ZBFileType::allUTIsForExtension("jpg", false);
    expected.append("dyn.old");
    EXPECT_EQ(jpeg.utiArray(), expected);
}

TEST_F(FileTypeGroups, MembersAndIdentity)
{
    ZBFileTypeGroup word(true, "Word", true);
    word.setUtiArray({"com.microsoft.word.doc", "org.openxmlformats.wordprocessingml.document"});
    EXPECT_EQ(word.removeAllOurUTIsFromArray({"public.jpeg", "com.microsoft.word.doc", "org.openxmlformats.wordprocessingml.document"}),
              QStringList{"public.jpeg"});
    // When no type is left over, the result is nullopt and not an empty list.
    EXPECT_EQ(word.removeAllOurUTIsFromArray({"com.microsoft.word.doc"}), std::nullopt);

    ZBFileTypeGroup other(false, "Documents", false);
    other.setUtiArray(word.utiArray());
    // Groups with the same types are equal even if their names and flags differ. The expansion key
    // tells them apart by name, and the flags do not affect it, as sameAgain shows.
    EXPECT_TRUE(word.isEqual(other));
    EXPECT_NE(word.expansionKeyForGroup(), other.expansionKeyForGroup());
    EXPECT_TRUE(word.expansionKeyForGroup().startsWith("m_"));
    ZBFileTypeGroup sameAgain(false, "Word", false);
    sameAgain.setUtiArray(word.utiArray());
    EXPECT_EQ(word.expansionKeyForGroup(), sameAgain.expansionKeyForGroup());
}

TEST_F(FileTypeGroups, ChangesAreAnnouncedOnce)
{
    manager().readFileTypesPlist();
    int changes = 0;
    // Observing starts after the list is read, so the reading adds nothing to the count. The
    // callback refers to a local variable and must be removed before the test returns.
    const int token = manager().addObserver([&changes] { ++changes; });
    const ZBFileTypeGroupRef images = manager().fileTypeGroupsArray().first();
    images->setEnabled(false);
    images->setEnabled(false);
    images->setDisplayName("Pictures");
    images->setDisplayName("Pictures");
    manager().removeObserver(token);
    // Four calls make two real changes: Images starts enabled, so the first call switches it off,
    // and the third renames it. Repeating a value announces nothing.
    EXPECT_EQ(changes, 2);
}

TEST_F(FileTypeGroups, ReadersSeeAWholeListWhileItIsRebuilt)
{
    manager().readFileTypesPlist();
    // Taken before the reader starts, as the size each later list must have. No groups are saved
    // in this test, so the rebuilds should not change it.
    const qsizetype full = manager().fileTypeGroupsArray().size();
    std::atomic<bool> stop{false};
    std::atomic<int> partialLists{0};
    std::thread reader([&] {
        while (!stop) {
            // Read through a const list: iterating a temporary would detach it, and moving out of
            // the shared buffer once the writer has let go races the writer's last reads.
            const ZBFileTypeGroupList groups = manager().fileTypeGroupsArrayForType(kWebClient);
            if (groups.size() != full)
                ++partialLists;
            // A failed assertion here returns from the lambda alone, which ends the reader and
            // still lets join finish.
            for (const ZBFileTypeGroupRef& group : groups)
                ASSERT_FALSE(group->utiArray().isEmpty());
        }
    });
    for (int i = 0; i < 50; ++i)
        manager().readFileTypesPlist();
    // The reader loops until this is set, so joining first would wait forever.
    stop = true;
    reader.join();
    EXPECT_EQ(partialLists.load(), 0) << "an empty or half-built list was read";
    EXPECT_EQ(manager().fileTypeGroupsArray().size(), full);
}

} // namespace
