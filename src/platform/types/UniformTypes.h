#pragma once

// The type-identifier layer: uniform type identifiers ("public.jpeg", "com.nikon.raw-image") with
// their conformance, filename extensions, MIME types and descriptions, from a built-in table of
// declared types; identifiers from dynamic types ("dyn.") for tags nobody declared; and the type of
// a file on disk. Identifiers and extensions compare without regard to case.
//
// Every function may be called from any thread at once. The table is built on first use and is
// read without locks afterwards.

#include <QString>
#include <QStringList>

class UniformTypes {
public:
    static bool isDeclared(const QString& type);
    static bool isDynamic(const QString& type);

    // Whether type is parent or descends from it. Equal identifiers always conform; an undeclared
    // type conforms only to itself, except that dynamic types conform to "public.data" and
    // "public.item".
    static bool conformsTo(const QString& type, const QString& parent);

    // The declared types claiming the extension, in table order, restricted to those conforming to
    // conformingTo unless it is empty. Empty for an empty or unclaimed extension.
    static QStringList typesForExtension(const QString& extension, const QString& conformingTo = QString());

    // The first of typesForExtension, else the extension's dynamic type. Null for an empty extension.
    static QString preferredTypeForExtension(const QString& extension,
                                             const QString& conformingTo = QString());

    // The declared type claiming the MIME type (or one of its aliases or ancestors as the MIME
    // database knows them), else the MIME type's dynamic type. Null for an empty MIME type.
    static QString preferredTypeForMimeType(const QString& mimeType);

    // The preferred extension and MIME type of a type; for a dynamic type the tag it was made from.
    // Null when there is none.
    static QString preferredExtension(const QString& type);
    static QString preferredMimeType(const QString& type);

    // A short name of the type for people; for dynamic types what the MIME database says about
    // their tag. Null when nothing is known.
    static QString description(const QString& type);

    // The type of the file at path, not following a final symbolic link: folders are
    // "public.folder" (or a package type their extension claims), links "public.symlink", regular
    // files typed by a declared extension, else by their content, else by the extension's dynamic
    // type, else "public.data"; other kinds of file "public.item". Null when nothing exists there.
    static QString typeOfFile(const QString& path);

    // The extension of the last component of path ("" when none; a leading dot starts none).
    static QString extensionOfPath(const QString& path);

    // The description of typeOfFile, or of the content's MIME type when the table has none.
    static QString kindOfFile(const QString& path);
};
