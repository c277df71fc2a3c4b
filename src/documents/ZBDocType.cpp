// A document's type: the "uti:" tag name of the index item's type, and the tests on it.

#include "documents/ZBDoc.h"

#include "platform/types/UniformTypes.h"
#include "filetypes/ZBFileType.h"

// True only when this call had to work the type out. A null tag leaves the type unknown, so the
// next call tries again.
bool ZBDoc::updateUTI()
{
    if (utiTagNameIfCached())
        return false;
    const MDItemRef item = mdItem();
    // Passed as a function, so the index is asked for the content type only if utiForMDItem()
    // calls it.
    const auto contentType = [item] {
        return item ? item->valueForAttribute(QStringLiteral("kMDItemContentType")).toString() : QString();
    };
    const QString uti = ZBFileType::utiForMDItem(contentType, pathExtension(), isDirectoryOrPackage());
    // The release store pairs with the acquire load in utiTagNameIfCached(): a thread that sees
    // the pointer also sees the finished tag name behind it.
    _utiTagName.store(ZBTagName::tagNameForUTITag(uti).get(), std::memory_order_release);
    return true;
}

// Null until updateUTI() has stored a type.
ZBTagNameRef ZBDoc::utiTagNameIfCached() const
{
    // A reference that owns nothing: the interned tag name outlives every holder.
    return ZBTagNameRef(ZBTagNameRef(), _utiTagName.load(std::memory_order_acquire));
}

ZBTagNameRef ZBDoc::utiTagName()
{
    updateUTI();
    return utiTagNameIfCached();
}

QString ZBDoc::fileType()
{
    const ZBTagNameRef tag = utiTagName();
    return tag ? tag->uti() : QString();
}

QString ZBDoc::fileTypeExtension()
{
    const ZBTagNameRef tag = utiTagName();
    return tag ? tag->displayName() : QString();
}

// Also true for types derived from uti, unlike a comparison with fileType(). A document of unknown
// type conforms to nothing.
bool ZBDoc::conformsTo(const char* uti)
{
    const QString type = fileType();
    return !type.isEmpty() && UniformTypes::conformsTo(type, QString::fromLatin1(uti));
}

bool ZBDoc::isHTML()
{
    return fileType() == u"public.html";
}

// An exact match: a more specific text type such as public.plain-text is not accepted here, though
// isTextBased() takes it through conformsTo().
bool ZBDoc::isText()
{
    return fileType() == u"public.text";
}

bool ZBDoc::isMovie()
{
    return conformsTo("public.movie");
}

bool ZBDoc::isImage()
{
    return conformsTo("public.image");
}

bool ZBDoc::isPDF()
{
    return conformsTo("com.adobe.pdf");
}

bool ZBDoc::isTextBased()
{
    static const char* const kTextTypes[] = {
        "public.text", "com.microsoft.word.doc", "org.openxmlformats.wordprocessingml.document",
        "com.apple.iwork.pages.pages", "com.apple.iwork.pages.sffpages", "com.apple.rtfd",
    };
    for (const char* type : kTextTypes) {
        if (conformsTo(type))
            return true;
    }
    // Emails are recognised by extension, so they count as text whatever their type says.
    return isEmailMessage();
}

bool ZBDoc::isBookmark()
{
    return pathExtension() == u"webbookmark";
}

bool ZBDoc::isAddressBookCard()
{
    return pathExtension() == u"abcdp";
}

// Like the two tests above, this looks at the path extension alone and does not cause the type to
// be worked out.
bool ZBDoc::isEmailMessage()
{
    return pathExtension() == u"emlx";
}
