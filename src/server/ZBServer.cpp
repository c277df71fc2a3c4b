#include "server/ZBServer.h"

#include "engines/ZBBreloSearchEngine.h"
#include "foundation/ClientCodes.h"
#include "images/ZBImageUtils.h"
#include "platform/plist/PropertyList.h"
#include "requests/ZBThreadQueue.h"
#include "search/ZBSearchState.h"
#include "server/ZBServerQuery.h"
#include "server/ZBServerURI.h"
#include "serverhtml/ZBDocumentPage.h"
#include "serverhtml/ZBGenerateHTML.h"

#include <QDebug>

namespace {

const QString kQuery = QStringLiteral("query");
const QString kClientType = QStringLiteral("clientType");
const QString kError = QStringLiteral("error");
// The list items' own small images ("images/tag.png") carry no size.
const QSizeF kNamedImageSize(32, 32);

// The client every engine the server asks for is handed (an engine with a client is one in use).
// The server reads an engine's state only when a query arrives; what it does with the callbacks is
// tell the windows that a search moved on, so that they ask for its change messages at once
// rather than at their next poll, up to a second later.
class ServerEngineClient final : public ZBSearchEngineClient {
public:
    void searchProgress(const ZBSearchEngineRef&) override { announce(); }
    void searchFinished(const ZBSearchEngineRef&) override { announce(); }

private:
    static void announce()
    {
        if (const auto queue = ZBThreadQueue::inProcessQueue())
            queue->serverNews().announce();
    }
};

// Never freed.
const ZBSearchEngineClientRef& serverClient()
{
    static const auto* sClient = new ZBSearchEngineClientRef(std::make_shared<ServerEngineClient>());
    return *sClient;
}

// The error of a query no command may see, or of a command the table does not have.
QString refusal(const QString& query)
{
    QString problem = ZBServerQuery::problem(query);
    if (!problem.isEmpty())
        return problem;
    const QString command = ZBServerQuery::valueForArg(QStringLiteral("cmd"), query);
    if (command.isNull())
        return QStringLiteral("the query names no command");
    if (!ZBServer::commandNamed(command))
        return QStringLiteral("unknown command \"%1\"").arg(command.left(100));
    return QString();
}

QByteArray serialise(const QVariantMap& reply, const QString& query)
{
    QString error;
    QByteArray bytes = PropertyList::encode(reply, PropertyList::Format::Binary, &error);
    if (!bytes.isEmpty())
        return bytes;
    QVariantMap fallback{{kQuery, query}, {kError, error.isEmpty() ? QStringLiteral("no error message") : error}};
    bytes = PropertyList::encode(fallback, PropertyList::Format::Xml);
    if (!bytes.isEmpty())
        return bytes;
    // The query text itself cannot be written (a character XML cannot hold): the error alone.
    fallback.remove(kQuery);
    return PropertyList::encode(fallback, PropertyList::Format::Xml);
}

// The number's value; its error, when it has one, becomes the reply's.
template <typename T>
std::optional<T> reported(QVariantMap& reply, const ZBServerQuery::Number<T>& number)
{
    if (!number.error.isEmpty())
        reply.insert(kError, number.error);
    return number.value;
}

} // namespace

QByteArray ZBServer::dataForURI(const QString& uri)
{
    if (uri.contains(u".rss"))
        qInfo() << "rss feed requested";
    const ZBServerURI parsed = ZBServerURI::parse(uri);
    // An image, download or page names one file: a path the path tree could never hold is refused
    // before any work, so a huge one cannot hold the server's one thread while others wait.
    const bool namesAFile = parsed.kind == ZBServerURI::Kind::Image || parsed.kind == ZBServerURI::Kind::Download
                            || parsed.kind == ZBServerURI::Kind::DocHTML;
    if (namesAFile && parsed.argument.size() > kMaxFileArgumentLength)
        return QByteArray();
    switch (parsed.kind) {
    case ZBServerURI::Kind::Image:
        return imageAtPath(parsed.argument, parsed.clientType);
    case ZBServerURI::Kind::DictQuery:
        return dictData(parsed.argument, uri, parsed.clientType);
    case ZBServerURI::Kind::DocHTML:
        return htmlForDoc(parsed.argument, parsed.clientType);
    case ZBServerURI::Kind::HomePage:
        return htmlGenerator().home();
    case ZBServerURI::Kind::HTMLQuery:
        return htmlGenerator().generateHTML(parsed.argument, uri, parsed.clientType);
    case ZBServerURI::Kind::Download:
        return ZBDocumentPage::downloadFile(parsed.argument).value_or(QByteArray());
    case ZBServerURI::Kind::NamedImage:
        return ZBImageUtils::imageNamedData(parsed.argument.section(u'.', 0, 0), kNamedImageSize);
    case ZBServerURI::Kind::None:
        break;
    }
    return QByteArray();
}

const ZBGenerateHTML& ZBServer::htmlGenerator()
{
    // Never freed, like the server: a page may still be made while the process exits.
    static const auto* sGenerator = new ZBGenerateHTML(&ZBServer::doServerRequest);
    return *sGenerator;
}

QByteArray ZBServer::dictData(const QString& query, const QString& /*uri*/, int32_t clientType)
{
    return replyData(replyToSerialise(query, clientType));
}

QVariantMap ZBServer::replyToSerialise(const QString& query, int32_t clientType)
{
    QVariantMap reply{{kQuery, query}, {kClientType, qint64(clientType)}};
    const QString refused = refusal(query);
    if (refused.isEmpty()) {
        commandNamed(valueForArg(QStringLiteral("cmd"), query), ReplyUse::Serialised)(reply);
    } else {
        qWarning().noquote() << "query refused:" << refused;
        // A refused text may be huge; the client needs only enough of it to know its request, and
        // nothing from a NUL on, which no reply can hold.
        const qsizetype nul = query.indexOf(QChar(0));
        reply.insert(kQuery, query.left(nul < 0 ? 1024 : std::min<qsizetype>(1024, nul)));
        reply.insert(kError, refused);
    }
    return reply;
}

QByteArray ZBServer::replyData(const QVariantMap& reply)
{
    return serialise(reply, reply.value(kQuery).toString());
}

void ZBServer::doServerRequest(QVariantMap& reply)
{
    const QString command = valueForArg(QStringLiteral("cmd"), reply.value(kQuery).toString());
    if (command.isNull())
        return;
    if (const ZBServerCommand run = commandNamed(command))
        run(reply);
}

QByteArray ZBServer::imageAtPath(const QString& path, int32_t clientType)
{
    QVariantMap reply{{kQuery, QStringLiteral("cmd=image")}, {QStringLiteral("path"), path},
                      {kClientType, qint64(clientType)}};
    doServerRequest(reply);
    return reply.value(QStringLiteral("image")).toByteArray();
}

QByteArray ZBServer::htmlForDoc(const QString& path, int32_t clientType)
{
    QVariantMap reply{{kQuery, QStringLiteral("cmd=dochtml")}, {QStringLiteral("path"), path},
                      {kClientType, qint64(clientType)}};
    doServerRequest(reply);
    return reply.value(QStringLiteral("html")).toByteArray();
}

QString ZBServer::valueForArg(const QString& name, const QString& query)
{
    return ZBServerQuery::valueForArg(name, query);
}

int32_t ZBServer::clientType(const QVariantMap& reply)
{
    bool ok = false;
    const qint64 type = reply.value(kClientType).toLongLong(&ok);
    if (!ok || type == 0) {
        qWarning() << "client type not set - we can't tell who is calling us";
        return kVoskClient;
    }
    return int32_t(type);
}

ZBSearchEngineRef ZBServer::searchEngine(const QVariantMap& reply)
{
    const ZBSearchStateRef state = ZBSearchState::searchStateWithURLQuery(reply.value(kQuery).toString());
    return ZBBreloSearchEngine::doSearch(state, serverClient(), clientType(reply));
}

std::optional<qint64> ZBServer::integerArg(QVariantMap& reply, const QString& name, qint64 min, qint64 max)
{
    return reported(reply, ZBServerQuery::integerArg(name, reply.value(kQuery).toString(), min, max));
}

std::optional<double> ZBServer::realArg(QVariantMap& reply, const QString& name, double min, double max)
{
    return reported(reply, ZBServerQuery::realArg(name, reply.value(kQuery).toString(), min, max));
}

#include "moc_ZBServer.cpp"
