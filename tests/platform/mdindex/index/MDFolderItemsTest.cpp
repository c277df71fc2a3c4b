#include "platform/mdindex/index/MDFolderItems.h"
#include "platform/mdindex/index/MDKnownStamps.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

namespace {

MDItemRef folderItem(const QString& name)
{
    return std::make_shared<MDItem>(u"/f"_qs, name, MDFileStamp{}, MDItemValues());
}

} // namespace

// Random inserts and erases against an ordered map, through many growths and probe runs that wrap
// around the index's end: an erase that leaves a hole in a run, or moves the last entry without
// telling the index, makes a later lookup miss an item or answer another's slot.
TEST(MDFolderItems, AgreesWithAMapThroughGrowthAndErases)
{
    // Small folders keep their index a few slots long, where runs wrap around its end all the time.
    for (const int names : {6, 12, 40, 1500}) {
        SCOPED_TRACE(names);
        MDFolderItems folder;
        std::map<QString, std::pair<MDItemRef, quint32>> reference;
        std::mt19937 random(11);
        std::uniform_int_distribution<int> pick(0, names - 1);
        quint32 nextSlot = 0;
        for (int step = 0; step < 20000; ++step) {
            const QString name = u"IMG_%1.jpg"_qs.arg(pick(random));
            const auto held = reference.find(name);
            if (random() % 3 == 0) {
                const MDFolderItems::Entry* entry = folder.find(name);
                ASSERT_EQ(entry != nullptr, held != reference.end()) << step;
                if (entry) {
                    folder.erase(entry);
                    reference.erase(held);
                }
            } else {
                const MDItemRef item = folderItem(name);
                const bool added = folder.insert(item, nextSlot);
                ASSERT_EQ(added, held == reference.end()) << step;
                if (added)
                    reference.emplace(name, std::pair(item, nextSlot++));
            }
            ASSERT_EQ(folder.size(), reference.size()) << step;
            // Every name, held or not, answers as the map does.
            for (int index = 0; index < std::min(names, 40); ++index) {
                const QString probe = u"IMG_%1.jpg"_qs.arg(index);
                const MDFolderItems::Entry* entry = folder.find(probe);
                const auto expected = reference.find(probe);
                ASSERT_EQ(entry != nullptr, expected != reference.end()) << step << " " << index;
                if (entry) {
                    ASSERT_EQ(entry->item, expected->second.first) << step;
                    ASSERT_EQ(entry->slot, expected->second.second) << step;
                }
            }
        }
        for (int index = 0; index < names; ++index) {
            const QString name = u"IMG_%1.jpg"_qs.arg(index);
            const MDFolderItems::Entry* entry = folder.find(name);
            const auto held = reference.find(name);
            ASSERT_EQ(entry != nullptr, held != reference.end()) << index;
            if (entry) {
                EXPECT_EQ(entry->item, held->second.first) << index;
                EXPECT_EQ(entry->slot, held->second.second) << index;
            }
        }
        size_t walked = 0;
        for (const MDFolderItems::Entry& entry : folder) {
            ++walked;
            EXPECT_EQ(reference.at(entry.item->name()).second, entry.slot);
        }
        EXPECT_EQ(walked, reference.size());
    }
}

// Names that hash to the last places of a small folder's index and to its first make one run that
// wraps around its end; erasing them one by one, from any point, must keep the rest findable (an
// entry past the wrap whose home is there too must stay put).
TEST(MDFolderItems, ARunWrappingAroundTheIndexEndSurvivesErases)
{
    QStringList crowded;   // homes 15, 15, 0, 0, 1 of 16 places, in that order
    for (const size_t home : {15, 15, 0, 0, 1}) {
        for (int i = 0;; ++i) {
            const QString name = u"n%1"_qs.arg(i);
            if ((qHash(QStringView(name)) & 15) == home && !crowded.contains(name)) {
                crowded.append(name);
                break;
            }
        }
    }
    for (int first = 0; first < crowded.size(); ++first) {
        SCOPED_TRACE(first);
        MDFolderItems folder;
        for (int i = 0; i < crowded.size(); ++i)
            ASSERT_TRUE(folder.insert(folderItem(crowded[i]), quint32(i)));
        QStringList left = crowded;
        for (int k = 0; k < crowded.size(); ++k) {
            const QString gone = left.takeAt((first + k) % left.size());
            folder.erase(folder.find(gone));
            EXPECT_FALSE(folder.find(gone));
            for (const QString& name : left) {
                const MDFolderItems::Entry* entry = folder.find(name);
                ASSERT_TRUE(entry) << qPrintable(name) << " lost after " << qPrintable(gone) << " went";
                EXPECT_EQ(entry->slot, quint32(crowded.indexOf(name)));
            }
        }
    }
}

// A walk's known stamps are reused from folder to folder: what one folder held must not answer
// for the next.
TEST(MDFolderItems, KnownStampsClearedForTheNextFolder)
{
    MDKnownStamps known;
    known.reserve(3);
    known.add(u"a.jpg"_qs, MDFileStamp{1, 2, 3, 4, 5});
    known.add(u"b.jpg"_qs, MDFileStamp{6, 7, 8, 9, 10});
    known.add(u"a.jpg"_qs, MDFileStamp{11, 12, 13, 14, 15});
    EXPECT_EQ(known.size(), 2u) << "a name added again is one entry";
    ASSERT_TRUE(known.find(u"a.jpg"));
    EXPECT_EQ(known.find(u"a.jpg")->stamp.size, 11);
    EXPECT_FALSE(known.find(u"c.jpg"));

    known.clear();
    EXPECT_TRUE(known.isEmpty());
    EXPECT_FALSE(known.find(u"a.jpg"));
    EXPECT_FALSE(known.find(u"b.jpg"));
    known.add(u"b.jpg"_qs, MDFileStamp{16, 17, 18, 19, 20});
    ASSERT_TRUE(known.find(u"b.jpg"));
    EXPECT_EQ(known.find(u"b.jpg")->stamp.size, 16);
    EXPECT_EQ(known.find(u"b.jpg")->name, u"b.jpg"_qs);
}
