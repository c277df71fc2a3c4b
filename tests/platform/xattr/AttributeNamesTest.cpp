/*
 * Tests the translation between the program's attribute names and those of the system, which carry
 * a "user." prefix. One direction adds the prefix and encodes the name as UTF-8; the other splits
 * a NUL-separated list, keeps the "user." entries and strips the prefix.
 */
#include "platform/xattr/AttributeNames.h"

#include <gtest/gtest.h>

using namespace ExtendedAttributes;

namespace {

// The bytes of a literal with its embedded NULs, without the terminating one.
template <qsizetype N>
QByteArray raw(const char (&literal)[N])
{
    // N counts the literal's own terminator: "user.a\0" has N = 8 and yields 7 bytes, its written
    // NUL included.
    return QByteArray(literal, N - 1);
}

} // namespace

TEST(AttributeNames, DesignNameGoesToTheUserNamespace)
{
    EXPECT_EQ(systemName(QStringLiteral("org.xelvarinfo:kMDItemXVUserTags")),
              QByteArray("user.org.xelvarinfo:kMDItemXVUserTags"));
    EXPECT_EQ(systemName(QStringLiteral("xdg.comment")), QByteArray("user.xdg.comment"));
    EXPECT_EQ(systemName(QStringLiteral("é")), QByteArray("user.\xc3\xa9"));
}

TEST(AttributeNames, ListKeepsOnlyUserNamesWithoutPrefix)
{
    struct Row {
        const char* label;
        QByteArray raw;
        QStringList names;
    };
    // Entries are judged one by one, so a foreign or empty one does not end the list. The U+FEFF
    // rows guard against decoding that drops it as a byte order mark.
    const QList<Row> rows = {
        {"empty", QByteArray(), {}},
        {"one", raw("user.a\0"), {QStringLiteral("a")}},
        {"other namespaces left out",
         raw("security.selinux\0user.b\0trusted.x\0system.posix_acl_access\0user.c:d\0"),
         {QStringLiteral("b"), QStringLiteral("c:d")}},
        {"bare prefix is no name", raw("user.\0user.e\0"), {QStringLiteral("e")}},
        {"prefix must lead", raw("xuser.f\0"), {}},
        {"empty entries skipped", raw("\0\0user.g\0"), {QStringLiteral("g")}},
        {"last name without NUL", raw("user.h\0user.i"), {QStringLiteral("h"), QStringLiteral("i")}},
        {"UTF-8 names", raw("user.\xc3\xa9t\xc3\xa9\0"), {QStringLiteral("été")}},
        {"a name that is a lone U+FEFF", raw("user.\xef\xbb\xbf\0"), {QString(QChar(0xFEFF))}},
        {"a name that starts with U+FEFF", raw("user.\xef\xbb\xbfmood\0"), {u"\uFEFFmood"_qs}},
        {"a name that holds U+FEFF", raw("user.mo\xef\xbb\xbfod\0"), {u"mo\uFEFFod"_qs}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(userNamesFromList(row.raw), row.names) << row.label;
}
