/*
 * Sets and gets file comments through ZBAppleEvents and reads the xdg.comment attribute directly
 * to see what was stored. One test takes a file from no comment through several texts to removal,
 * the other uses paths that must fail. From the getter, a null string means failure and an empty
 * one means no comment.
 */
#include "filecomments/ZBAppleEvents.h"
#include "platform/xattr/ExtendedAttributes.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// User attributes need a file system that keeps them; the test home is where the program's files live.
bool attributesSupported(const QString& path)
{
    // The probe is removed at once, so it leaves no attribute on the file under test.
    return ExtendedAttributes::set(path, "vosk.probe", "1") == 0 && ExtendedAttributes::remove(path, "vosk.probe") == 0;
}

} // namespace

TEST(FinderComments, RoundTripThroughTheXdgCommentAttribute)
{
    QTemporaryDir dir(VoskTest::homeFolder() + "/comments-XXXXXX");
    const QString path = dir.path() + "/photo.jpg";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    if (!attributesSupported(path))
        GTEST_SKIP() << "this file system keeps no user attributes";

    EXPECT_EQ(ZBAppleEvents::getFinderCommentAE(path), "");
    // A null QString also compares equal to "", so the check above cannot tell a failed read from
    // a missing comment.
    EXPECT_FALSE(ZBAppleEvents::getFinderCommentAE(path).isNull());
    // Three of the texts contain U+FEFF. A decoder that takes a leading one for a byte order mark
    // would drop it, and the second text would come back empty.
    const QString comments[] = {QString::fromUtf8("Sommer in K\xc3\xb6ln \xe2\x80\x94 \"Dom\""), QString(QChar(0xFEFF)),
                                u"\uFEFFDom"_qs, u"D\uFEFFom"_qs};
    for (const QString& comment : comments) {
        EXPECT_TRUE(ZBAppleEvents::setFinderCommentAE(comment, path));
        EXPECT_EQ(ZBAppleEvents::getFinderCommentAE(path), comment) << qPrintable(comment);
        EXPECT_EQ(ExtendedAttributes::get(path, "xdg.comment").value, comment.toUtf8());
    }

    EXPECT_TRUE(ZBAppleEvents::setFinderCommentAE(QString(), path));
    EXPECT_EQ(ZBAppleEvents::getFinderCommentAE(path), "");
    // Setting a null comment removes the attribute itself; an empty value left behind would give
    // no error here.
    EXPECT_EQ(ExtendedAttributes::get(path, "xdg.comment").error, ENODATA);
}

TEST(FinderComments, EmptyMissingAndLinkPathsFail)
{
    QTemporaryDir dir(VoskTest::homeFolder() + "/comments-XXXXXX");
    EXPECT_TRUE(ZBAppleEvents::getFinderCommentAE(QString()).isNull());
    EXPECT_FALSE(ZBAppleEvents::setFinderCommentAE("x", QString()));
    EXPECT_TRUE(ZBAppleEvents::getFinderCommentAE(dir.path() + "/missing").isNull());
    EXPECT_FALSE(ZBAppleEvents::setFinderCommentAE("x", dir.path() + "/missing"));

    const QString target = dir.path() + "/target";
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    ASSERT_TRUE(QFile::link(target, dir.path() + "/link"));
    // The link itself is addressed, and Linux keeps no user attributes on links.
    EXPECT_FALSE(ZBAppleEvents::setFinderCommentAE("x", dir.path() + "/link"));
    EXPECT_NE(ExtendedAttributes::get(target, "xdg.comment").value, "x");
}
