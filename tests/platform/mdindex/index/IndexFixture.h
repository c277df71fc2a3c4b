#pragma once

// A fixture tree for index tests: a temporary folder with a root to index and a store folder,
// and helpers that make images, texts, keywords and stored attributes in it.

#include "platform/mdindex/index/MDIndex.h"

#include <QMap>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace MDIndexTest {

class Tree {
public:
    Tree();

    QString root() const { return _dir.path() + u"/root"_qs; }
    QString store() const { return _dir.path() + u"/store"_qs; }
    QString path(const QString& relative) const { return root() + u'/' + relative; }

    // Files below the root, their folders made as needed.
    void image(const QString& relative, QSize size, const char* format = "PNG") const;
    void text(const QString& relative, const QByteArray& contents) const;
    void folder(const QString& relative) const;
    // IPTC keywords and XMP subjects, written by exiv2.
    void keywords(const QString& relative, const QStringList& iptc, const QStringList& xmp) const;
    // A "com.apple.metadata:<name>" attribute holding value as a binary property list. Returns
    // only once the file's ctime has moved, so a reconcile can see the change.
    void storedAttribute(const QString& relative, const QString& name, const QVariant& value) const;

    // An index over root() with its store in store().
    std::unique_ptr<MDIndex> index(const QStringList& exclusions = {}, int threads = 2) const;

private:
    QTemporaryDir _dir;
};

// Starts the index and waits for its first crawl.
bool startAndWait(MDIndex& index);

// path -> every attribute with its value, for comparing two indexes item by item.
QMap<QString, QVariantMap> contents(MDIndex& index);

// The paths of the items, relative to the root, sorted.
QStringList relativePaths(const std::vector<MDItemRef>& items, const QString& root);

} // namespace MDIndexTest
