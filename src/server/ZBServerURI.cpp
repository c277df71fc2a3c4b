#include "server/ZBServerURI.h"

#include "foundation/ClientCodes.h"

namespace {

struct Rule {
    const char16_t* found;   // the URI must contain this
    const char16_t* cut;     // the argument is the text after this
    ZBServerURI::Kind kind;
    bool toEnd = false;      // the argument runs to the end, whatever it holds (a path)
};

// After "/vq/di/" and the home page, in this order: the query markers win over the image markers
// that a query argument may hold.
constexpr Rule kRules[] = {
    {u"/bq/q?", u"/bq/q?", ZBServerURI::Kind::HTMLQuery},
    {u"/ip/q?", u"/ip/q?", ZBServerURI::Kind::DictQuery},
    {u"/vq/q?", u"/vq/q?", ZBServerURI::Kind::DictQuery},
    // The document path keeps its leading "/".
    {u"/di/html/", u"/di/html", ZBServerURI::Kind::DocHTML},
    {u"/bq/di/", u"/bq/di/", ZBServerURI::Kind::Image},
    {u"/ip/di/", u"/ip/di/", ZBServerURI::Kind::Image},
    // Last, so that a query argument or an image path holding these never reaches them.
    {u"/dl/", u"/dl", ZBServerURI::Kind::Download, true},
    {u"/images/", u"/images/", ZBServerURI::Kind::NamedImage, true},
};

} // namespace

int32_t ZBServerURI::clientTypeOfURI(const QString& uri)
{
    if (uri.startsWith(u"/vq"))
        return kVoskClient;
    if (uri.startsWith(u"/ip"))
        return kIPhoneClient;
    return kWebClient;
}

QString ZBServerURI::textAfterMarker(const QString& text, const QString& marker)
{
    const qsizetype at = text.indexOf(marker);
    if (at < 0)
        return QString();
    const qsizetype start = at + marker.size();
    const qsizetype next = text.indexOf(marker, start);
    return text.mid(start, next < 0 ? -1 : next - start);
}

ZBServerURI ZBServerURI::parse(const QString& uri)
{
    ZBServerURI parsed;
    parsed.clientType = clientTypeOfURI(uri);
    const QString imageMarker = QStringLiteral("/vq/di/");
    if (uri.contains(imageMarker)) {
        parsed.argument = textAfterMarker(uri, imageMarker);
        parsed.kind = Kind::Image;
        // The document pages of this client share the image marker; their path keeps its "/".
        if (parsed.argument.startsWith(u"html/")) {
            parsed.kind = Kind::DocHTML;
            parsed.argument = parsed.argument.mid(4);
        }
        return parsed;
    }
    if (uri == u"/bq/" || uri == u"/bq") {
        parsed.kind = Kind::HomePage;
        return parsed;
    }
    for (const Rule& rule : kRules) {
        if (!uri.contains(QStringView(rule.found)))
            continue;
        parsed.kind = rule.kind;
        const QString cut = QString::fromUtf16(rule.cut);
        parsed.argument = rule.toEnd ? uri.mid(uri.indexOf(cut) + cut.size()) : textAfterMarker(uri, cut);
        return parsed;
    }
    return parsed;
}
