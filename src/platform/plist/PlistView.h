#pragma once

// A property list read only as far as it is asked. A client reads a page of results for every
// reply it takes, a few thousand objects, yet uses the paths of the items at once and the rest of an
// item's fields only when the item comes into view; decoding the whole reply into maps cost more
// than the server's making of it. A view checks the list once when it is opened, as closely as
// PropertyList::decode checks it (the same lists are refused, with the same errors), keeps the
// bytes and decodes an object only when it is asked for, each time it is asked for.
//
// Values are those PropertyList::decode gives: toVariant() of any object equals the corresponding
// part of the decoded value, kinds included. Dictionary keys are found by comparing their bytes.
// A list the view does not read from its bytes (XML, or a binary list holding kinds the binary
// reader leaves to libplist) is decoded whole when it is opened, and its views read the decoded
// value instead; the answers are the same.
//
// A view is a small value: copies share the list (its bytes are held, never copied), and a view of
// one object keeps the whole list alive. Immutable, so any thread may read any view.

#include <QAnyStringView>
#include <QByteArray>
#include <QString>
#include <QVariant>

#include <memory>

namespace PropertyList {

class PlistView {
public:
    enum class Kind { None, Boolean, Integer, Real, Text, Data, Date, Array, Dictionary };

    // No object: Kind::None, no entries, an invalid QVariant.
    PlistView() = default;

    // The top object of bytes (binary or XML); a view of no object, and *error set, for bytes
    // PropertyList::decode refuses.
    static PlistView open(const QByteArray& bytes, QString* error = nullptr);

    bool isNull() const { return !_list; }
    Kind kind() const;
    // The entries of an array or a dictionary; 0 for any other object.
    qsizetype size() const;
    // An array's item; no object when out of range or not an array.
    PlistView at(qsizetype index) const;
    // A dictionary's value for key; no object when it has none or is not a dictionary.
    PlistView value(QAnyStringView key) const;
    // The object decoded, with everything inside it.
    QVariant toVariant() const;
    // A text object's text, as toVariant() holds it; a null text for any other object.
    QString text() const;

private:
    struct List;
    PlistView(std::shared_ptr<const List> list, quint64 object, const QVariant* decoded)
        : _list(std::move(list)), _object(object), _decoded(decoded)
    {
    }
    PlistView child(quint64 object, const QVariant* decoded) const { return PlistView(_list, object, decoded); }

    std::shared_ptr<const List> _list;
    quint64 _object = 0;                 // the object's number in the binary list
    const QVariant* _decoded = nullptr;  // or its place in the decoded value of a list read whole
};

} // namespace PropertyList
