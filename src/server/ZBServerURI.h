#pragma once

// The relative URIs the query server answers: a client prefix ("/vq" this program, "/ip" a phone,
// anything else a web page) and one of a fixed set of markers, each followed by its argument.
// Pure functions of the text; any thread.

#include <QString>

#include <cstdint>

class ZBServerURI {
public:
    enum class Kind {
        None,        // no rule matches: the answer is empty data
        Image,       // argument: an image path
        HomePage,    // the web home page; no argument
        HTMLQuery,   // a web page for the query text in argument
        DictQuery,   // a property-list reply for the query text in argument
        DocHTML,     // argument: a document path, beginning with "/"
        Download,    // argument: a document path, beginning with "/", percent-escaped
        NamedImage,  // argument: an image file name of our own ("tag.png")
    };

    // The first rule that matches decides, in the order the markers are listed in the .cpp.
    static ZBServerURI parse(const QString& uri);
    // The client type the prefix of uri names.
    static int32_t clientTypeOfURI(const QString& uri);
    // The text from the end of the first marker in text to its next occurrence, or to the end.
    static QString textAfterMarker(const QString& text, const QString& marker);

    Kind kind = Kind::None;
    int32_t clientType = 0;
    QString argument;
};
