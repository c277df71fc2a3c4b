#pragma once

// The "dochtml" command: the web page of one document the index knows. A document with HTML of
// its own (an HTML file, a long text) shows that; any other shows its image, or its 1024-pixel
// thumbnail, through the template "quickImage". Server thread.

#include "documents/ZBDoc.h"

#include <QVariantMap>

#include <functional>
#include <optional>

class ZBDocumentPage {
public:
    struct Options {
        // Whether the document's 1024 by 1024 JPEG thumbnail is cached; the server's image cache
        // when unset.
        std::function<bool(const ZBDocRef&)> imageReady;
        // The short wait before the thumbnail is looked for again; 0.1 s when unset.
        std::function<void()> pause;
    };

    // Reads the reply's "path" (percent-escaped; ".html" at its end asks for the page, else the
    // file's bytes) and stores "html". A path the index does not know, or a file that cannot be
    // read, leaves "html" unset.
    static void docHTML(QVariantMap& reply, const Options& options = {});
    // The bytes of the file at the percent-escaped path (the "dl" URLs): only a file the index
    // holds, and not beyond 64 MB; nothing otherwise.
    static std::optional<QByteArray> downloadFile(const QString& escapedPath);
    // Whether the absolute, clean path is a document the index holds: what web pages, downloads
    // and web clients' images may show. Logs a refusal.
    static bool indexKnows(const QString& path);
};
