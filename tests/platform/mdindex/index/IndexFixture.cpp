/*
 * Builds files on disk for index tests and reads an index back in forms that are easy to compare.
 * A test fills the tree with files, adds keywords or stored attributes to files that already
 * exist, then creates an index and passes it to startAndWait before querying. The helpers that
 * write files return void because a fatal gtest assertion leaves only the function it stands in;
 * the calling test runs on with the failure recorded.
 */
#include "IndexFixture.h"

#include "platform/mdindex/query/MDQuery.h"
#include "platform/plist/PropertyList.h"
#include "platform/xattr/ExtendedAttributes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>
#pragma GCC diagnostic pop

#include <gtest/gtest.h>

#include <sys/stat.h>

#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace MDIndexTest {

namespace {

void makeParent(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
}

// Change time in nanoseconds, of a link itself and not its target. The struct starts zeroed, so a
// path that cannot be read gives 0.
qint64 ctimeOf(const QString& path)
{
    struct stat st {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
}

} // namespace

// Makes only the root. The store is a sibling folder, so the index never crawls its own files.
Tree::Tree()
{
    QDir().mkpath(root());
}

void Tree::image(const QString& relative, QSize size, const char* format) const
{
    const QString file = path(relative);
    makeParent(file);
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QPainter painter(&image);
    painter.fillRect(0, 0, size.width() / 2, size.height() / 2, Qt::yellow);
    painter.end();
    // The format is passed explicitly, so the file's suffix need not match its contents.
    ASSERT_TRUE(image.save(file, format)) << file.toStdString();
}

void Tree::text(const QString& relative, const QByteArray& contents) const
{
    const QString file = path(relative);
    makeParent(file);
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(contents);
}

void Tree::folder(const QString& relative) const
{
    QDir().mkpath(path(relative));
}

void Tree::keywords(const QString& relative, const QStringList& iptc, const QStringList& xmp) const
{
    try {
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(QFile::encodeName(path(relative)).toStdString());
        ASSERT_TRUE(image.get());
        // Loads what the file already holds, so that writing back adds to it instead of replacing
        // it.
        image->readMetadata();
        Exiv2::IptcData& iptcData = image->iptcData();
        for (const QString& keyword : iptc) {
            Exiv2::Iptcdatum datum(Exiv2::IptcKey("Iptc.Application2.Keywords"));
            datum.setValue(keyword.toStdString());
            // Adds a separate entry for each keyword; assigning through the key would overwrite
            // the previous one.
            iptcData.add(datum);
        }
        Exiv2::XmpData& xmpData = image->xmpData();
        // Assigning to a bag appends an element.
        for (const QString& subject : xmp)
            xmpData["Xmp.dc.subject"] = subject.toStdString();
        image->writeMetadata();
    } catch (const std::exception& e) {
        FAIL() << "exiv2: " << e.what();
    }
}

void Tree::storedAttribute(const QString& relative, const QString& name, const QVariant& value) const
{
    const QString file = path(relative);
    // Must be read before the first write, or there would be nothing to compare the new stamp
    // with.
    const qint64 before = ctimeOf(file);
    const QByteArray bytes = PropertyList::encode(value, PropertyList::Format::Binary);
    // The kernel's clock for ctime is coarse: write again until the stamp has moved.
    for (int attempt = 0; attempt < 1000000; ++attempt) {
        ASSERT_EQ(ExtendedAttributes::set(file, u"com.apple.metadata:"_qs + name, bytes), 0);
        if (ctimeOf(file) != before)
            return;
    }
    FAIL() << "ctime never moved";
}

// The index is returned unstarted. The temporary folder goes with the Tree, so the Tree must
// outlive the index.
std::unique_ptr<MDIndex> Tree::index(const QStringList& exclusions, int threads) const
{
    MDIndex::Options options;
    options.roots = {root()};
    options.storeFolder = store();
    options.exclusions = exclusions;
    options.crawlThreads = threads;
    return std::make_unique<MDIndex>(options);
}

bool startAndWait(MDIndex& index)
{
    const bool opened = index.start();
    // Waiting comes first in the condition, so it happens even when start returned false.
    return index.waitUntilReady(std::chrono::seconds(60)) && opened;
}

QStringList relativePaths(const std::vector<MDItemRef>& items, const QString& root)
{
    QStringList paths;
    // Cuts off the root and its slash: with root "/t/root", "/t/root/a/b.png" becomes "a/b.png".
    // Sorting then makes the result independent of query order.
    for (const MDItemRef& item : items)
        paths.append(item->path().mid(root.size() + 1));
    paths.sort();
    return paths;
}

QMap<QString, QVariantMap> contents(MDIndex& index)
{
    QMap<QString, QVariantMap> result;
    // Matches any file name, so every item is returned. The query is used without checking that it
    // compiled.
    const auto all = MDQuery::compile(u"kMDItemFSName == *"_qs);
    for (const MDItemRef& item : index.evaluate(*all.query).items) {
        QVariantMap values;
        for (const QString& name : item->attributeNames())
            values.insert(name, item->valueForAttribute(name));
        result.insert(item->path(), values);
    }
    return result;
}

} // namespace MDIndexTest
