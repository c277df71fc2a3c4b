/*
 * Asks ZBServer::dataForURI for pages directly, on the test's own thread, and judges the bytes
 * returned. The template pages are requested without any setup, while document pages and downloads
 * first need startDocuments() and a file the index has taken in, because a path the index does not
 * hold yields empty data.
 */
#include "server/ZBServer.h"

#include "../documents/DocumentsFixture.h"
#include "support/TestSupport.h"

#include <QUrl>

#include <gtest/gtest.h>

// What web pages and this program's document pages get through the URI table.

using namespace DocumentsTest;

namespace {

QString escaped(const QString& path)
{
    // Slashes are left alone so the path keeps its segments inside the URI; the space in "server
    // pages" becomes %20.
    return QString::fromLatin1(QUrl::toPercentEncoding(path, "/"));
}

TEST(ZBServerPages, HomeAndQueryPagesComeFromTheTemplates)
{
    for (const char* uri : {"/bq", "/bq/"}) {
        const QByteArray home = ZBServer::dataForURI(QString::fromUtf8(uri));
        EXPECT_TRUE(home.startsWith("<!DOCTYPE html>")) << uri;
        EXPECT_TRUE(home.contains("action=\"/bq/q\"")) << uri;
    }
    const QByteArray page = ZBServer::dataForURI(QStringLiteral("/bq/q?cmd=ping&pg=standard"));
    EXPECT_TRUE(page.startsWith("<!DOCTYPE html>"));
    EXPECT_FALSE(page.contains("brelod"));
    // The page name decodes to ../../strings/ServerStrings; a name that climbs out of its folder
    // must give empty data.
    EXPECT_TRUE(ZBServer::dataForURI(QStringLiteral("/bq/q?cmd=ping&pg=..%2F..%2Fstrings%2FServerStrings")).isEmpty());
}

TEST(ZBServerPages, DocumentPagesDownloadsAndOwnImagesAreReached)
{
    ASSERT_TRUE(startDocuments());
    const QString text = homePath(QStringLiteral("server pages/notes.txt"));
    makeFile(text, QByteArray(700, 'n'));
    ASSERT_TRUE(waitUntilIndexed(text));

    // The page URI takes the path plus ".html", the download URI the bare path.
    const QByteArray page = ZBServer::dataForURI("/vq/di/html" + escaped(text) + ".html");
    EXPECT_TRUE(page.startsWith("<!DOCTYPE html>")) << page.left(200).constData();
    EXPECT_TRUE(page.contains(QByteArray(700, 'n')));
    EXPECT_EQ(ZBServer::dataForURI("/bq/dl" + escaped(text)), QByteArray(700, 'n'));

    // Files the index does not hold are neither shown nor sent.
    EXPECT_TRUE(ZBServer::dataForURI(QStringLiteral("/bq/dl/etc/passwd")).isEmpty());
    EXPECT_TRUE(ZBServer::dataForURI(QStringLiteral("/bq/di/html/etc/passwd")).isEmpty());
    EXPECT_TRUE(ZBServer::dataForURI(QStringLiteral("/vq/di/html/etc/passwd.html")).isEmpty());

    EXPECT_TRUE(ZBServer::dataForURI(QStringLiteral("/vq/images/tag.png")).startsWith("\x89PNG"));
}

} // namespace
