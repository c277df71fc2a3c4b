/*
 * Compares reading the statuses of many entries in one call with reading each by itself:
 * FolderStatuses::read fills one slot per name, and FileStatus::at gives the answer that slot must
 * match. The fixture holds a folder open, and makeEntries fills it in a cycle of five kinds, so a
 * name's index modulo 5 tells what its status has to be. Names and slots are tied by index alone,
 * and an empty slot stands for an entry without a status.
 */
#include "platform/files/FolderStatuses.h"
#include "support/HelperLimit.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace {

// Used for both ways of reading, so that a difference between them cannot come from having asked
// for different fields.
constexpr FileFields kEveryField = FileField::Type | FileField::Permissions | FileField::Owner | FileField::Inode
                                   | FileField::Size | FileField::Accessed | FileField::Modified | FileField::Changed
                                   | FileField::Born;

// A folder of every kind of entry, in turn: files of growing sizes, folders, links to a file and
// to a folder, dangling links; and the names of as many entries made and removed again, as a
// listing would still name them when they go before their statuses are read.
class FolderStatusesTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(_dir.isValid());
        // Entries are made and read by bare name relative to this descriptor. O_DIRECTORY makes
        // the open fail on anything that is not a folder.
        _fd = ::open(QFile::encodeName(_dir.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(_fd, 0);
    }
    // googletest calls this even after a fatal failure in SetUp, when the descriptor may still be
    // -1.
    void TearDown() override
    {
        if (_fd >= 0)
            ::close(_fd);
    }

    // Names of count entries; every fifth is gone.
    std::vector<QByteArray> makeEntries(int count)
    {
        std::vector<QByteArray> names;
        for (int i = 0; i < count; ++i) {
            const QByteArray name = "entry-" + QByteArray::number(i);
            switch (i % 5) {
            case 0: {
                const int fd = ::openat(_fd, name.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
                EXPECT_GE(fd, 0);
                // The size tells files apart: entry-0 is empty, entry-95 holds 95 bytes, entry-100
                // holds 3. A status put into another file's slot thus mostly shows in its size as
                // well as in its inode.
                EXPECT_EQ(::write(fd, QByteArray(i % 97, 'x').constData(), size_t(i % 97)), ssize_t(i % 97));
                ::close(fd);
                break;
            }
            case 1:
                EXPECT_EQ(::mkdirat(_fd, name.constData(), 0755), 0);
                break;
            case 2:
                // entry-2 leads to the file entry-0 and entry-7 to the folder entry-1, both made
                // earlier in this loop. The targets are relative, so they are looked up in the
                // folder that holds the link.
                EXPECT_EQ(::symlinkat(i % 2 ? "entry-1" : "entry-0", _fd, name.constData()), 0);
                break;
            case 3:
                EXPECT_EQ(::symlinkat("nowhere", _fd, name.constData()), 0);
                break;
            case 4: {
                const int fd = ::openat(_fd, name.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
                EXPECT_GE(fd, 0);
                ::close(fd);
                EXPECT_EQ(::unlinkat(_fd, name.constData(), 0), 0);
                break;
            }
            }
            names.push_back(name);
        }
        return names;
    }

    QTemporaryDir _dir;
    int _fd = -1;
};

} // namespace

TEST_F(FolderStatusesTest, EachStatusIsTheOneReadByItself)
{
    const struct {
        int helpers;    // 0: read one by one on the caller
        int entries;
    } cases[] = {
        {0, 40}, {3, 40},                                                          // below the spread
        {0, int(FolderStatuses::kSpreadFrom)}, {3, int(FolderStatuses::kSpreadFrom)},   // at it
        {0, 1500}, {1, 1500}, {3, 1500},                                           // well above it
    };
    // Made once, and each case takes names from the front, so no case may ask for more than 1500
    // entries; that bounds kSpreadFrom as well.
    const std::vector<QByteArray> all = makeEntries(1500);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.entries << " entries, " << c.helpers << " helpers");
        // These pointers lead into the byte arrays of all, which must stay alive and unchanged as
        // long as they are used.
        std::vector<const char*> names;
        for (int i = 0; i < c.entries; ++i)
            names.push_back(all[size_t(i)].constData());
        // Each slot starts with a value, so read has to empty those of the removed entries: a slot
        // it merely passed over would still hold a status and fail the comparison below.
        std::vector<std::optional<FileStatus>> statuses(names.size(), FileStatus{});
        {
            const HelperLimit limit(c.helpers);
            FolderStatuses::read(_fd, names, kEveryField, statuses);
        }
        for (size_t i = 0; i < names.size(); ++i) {
            const std::optional<FileStatus> alone = FileStatus::at(_fd, names[i], kEveryField);
            // Fatal, because the slot is dereferenced further down.
            ASSERT_EQ(statuses[i].has_value(), alone.has_value()) << names[i];
            // Checks the single read too, as two equal but wrong answers would otherwise pass. Of
            // 40 entries the 8 with index 4, 9, 14 and so on have no status.
            EXPECT_EQ(alone.has_value(), i % 5 != 4) << names[i];
            if (!alone)
                continue;
            const FileStatus& read = *statuses[i];
            EXPECT_EQ(read.type, alone->type) << names[i];
            EXPECT_EQ(read.inode, alone->inode) << names[i];
            EXPECT_EQ(read.device, alone->device) << names[i];
            EXPECT_EQ(read.size, alone->size) << names[i];
            EXPECT_EQ(read.permissions, alone->permissions) << names[i];
            EXPECT_EQ(read.modified, alone->modified) << names[i];
            EXPECT_EQ(read.changed, alone->changed) << names[i];
            EXPECT_EQ(read.born, alone->born) << names[i];
        }
        // Links are read, not followed; a dangling one is still an entry.
        if (c.entries > 3) {
            EXPECT_EQ(statuses[0]->type, FileStatus::Type::Regular);
            EXPECT_EQ(statuses[1]->type, FileStatus::Type::Folder);
            EXPECT_EQ(statuses[2]->type, FileStatus::Type::SymLink);
            EXPECT_EQ(statuses[3]->type, FileStatus::Type::SymLink);
        }
    }
}

TEST_F(FolderStatusesTest, LinksAreFollowedWhenAsked)
{
    const std::vector<QByteArray> made = makeEntries(600);
    std::vector<const char*> names;
    for (const QByteArray& name : made)
        names.push_back(name.constData());
    // Slots start empty here, the reverse of the test above: an entry that read passes over shows
    // as a missing status.
    std::vector<std::optional<FileStatus>> statuses(names.size());
    FolderStatuses::read(_fd, names, FileField::Type | FileField::Inode, statuses, FileLinks::Followed);
    for (size_t i = 0; i < names.size(); ++i) {
        // With links followed, type and inode belong to the target: entry-2 has the inode of
        // entry-0, entry-7 that of entry-1.
        const std::optional<FileStatus> alone = FileStatus::at(_fd, names[i], FileField::Type | FileField::Inode,
                                                               FileLinks::Followed);
        ASSERT_EQ(statuses[i].has_value(), alone.has_value()) << names[i];
        // A dangling link leads nowhere.
        EXPECT_EQ(alone.has_value(), i % 5 != 4 && i % 5 != 3) << names[i];
        // Three of every five entries get here, 360 of the 600: files, folders, and links that
        // lead to one of them.
        if (alone) {
            EXPECT_EQ(statuses[i]->inode, alone->inode) << names[i];
        }
    }
}
