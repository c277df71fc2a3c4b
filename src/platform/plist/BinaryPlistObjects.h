#pragma once

// The objects of a binary property list as the writer lays them down, for a value that writes its
// own part of a file. PropertyList::encode walks QVariant values; a caller that holds a large part
// of its value in another shape (the query server's page of documents' facts) would otherwise
// build thousands of QVariant maps only for the writer to read each once. It places an
// ObjectSource in the value instead, and the writer calls it where the value it stands for would
// have been written: the file is byte for byte the one that value gives.
//
// Only the binary writer knows an ObjectSource; the XML writer refuses it like any other type it
// cannot hold. Threads: as PropertyList::encode (a writing belongs to the thread that began it).

#include <QMetaType>
#include <QString>
#include <QVariant>

#include <memory>
#include <span>

namespace PropertyList {

// The writing an ObjectSource is handed. Every call gives the number of the object it wrote (a
// text met before is written once, and gives that number again), or -1 once the writing was
// refused; the first refusal's message is the writing's error. A text handed in stays alive and
// unchanged until the writing ends: the writer knows a text met again by where its characters lie.
class BinaryObjects {
public:
    virtual qint64 text(const QString& text) = 0;
    // A text no other part of the value holds (a page's paths): written without being looked for
    // among the texts written before; a later equal text is then written again, which reads the same.
    virtual qint64 uniqueText(const QString& text) = 0;
    virtual qint64 real(double value) = 0;
    // Containers of objects already written, in the order given; a dictionary's keys are texts.
    virtual qint64 array(std::span<const qint64> items) = 0;
    virtual qint64 dictionary(std::span<const qint64> keys, std::span<const qint64> values) = 0;

protected:
    ~BinaryObjects() = default;
};

class ObjectSource {
public:
    virtual ~ObjectSource() = default;
    // The objects the value it stands for counts, as the writer counts a QVariant value before it
    // writes one (each container, key, text and number its own, as if no text were shared): the
    // file's references are as wide as the whole value's count needs, so this keeps them equal.
    virtual qsizetype objectCount() const = 0;
    // What objectCount() most likely is, found without reading every part of the value. The writer
    // takes the width of its references from it, counts the objects exactly as it writes them, and
    // writes the file once more only when the exact count needs another width; a guess far off
    // costs that second writing, never other bytes.
    virtual qsizetype likelyObjectCount() const { return objectCount(); }
    // Writes that value's objects, containers after what they hold, in the order the writer would
    // write the value's (a dictionary's entries in key order, each key just before its value); its
    // top object's number, or -1 after a refusal. Its own nesting is its own to bound. The objects
    // form a tree as the value's do: a container is held by one container only (a text or number
    // may be handed to several), which is how the writer counts them as it goes.
    virtual qint64 writeObjects(BinaryObjects& objects) const = 0;
};
using ObjectSourceRef = std::shared_ptr<const ObjectSource>;

// The objects the writer counts for a value before it writes it: what an ObjectSource that stands
// for that value must count.
qsizetype countedObjects(const QVariant& value);

} // namespace PropertyList

Q_DECLARE_METATYPE(PropertyList::ObjectSourceRef)
