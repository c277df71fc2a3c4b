#pragma once

// The bounded text of a text file or a PDF for kMDItemTextContent. Internal to the index; any
// thread, never throws.

#include <QString>

namespace MDTextContent {

// The first maxBytes of the file as UTF-8 (a cut multi-byte character is dropped).
QString ofTextFile(const QString& path, qsizetype maxBytes);
// The text of the PDF's pages in order until maxCharacters; null when it cannot be read.
QString ofPdf(const QString& path, qsizetype maxCharacters);

} // namespace MDTextContent
