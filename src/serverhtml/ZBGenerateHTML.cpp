/*
 * Expands templates into page bytes. templateLines loads a template's lines once and caches them;
 * expandHTML then walks the lines, does the inserts first and acts on the directive that the
 * resulting line holds. A "message?" directive runs a query through the ServerRequest, and its
 * reply becomes the dictionary for the lines after it, so a "repeat" block placed later can run
 * over the reply's "items". Repeated blocks go back through expandHTML, once for each item. The
 * cache is the state that generators share, and its mutex guards it.
 */
#include "serverhtml/ZBGenerateHTML.h"

#include "foundation/NSStringRusksAdditions.h"
#include "foundation/URLArguments.h"
#include "serverhtml/ZBServerHTMLTemplate.h"

#include <QDebug>
#include <QFile>
#include <QHash>
#include <QRegularExpression>

#include <mutex>

// The resource object of a static library is linked only when something names it.
static void initTemplateResources()
{
    // The macro declares an external function and so cannot be used inside a namespace; that keeps
    // this helper outside the unnamed one below.
    Q_INIT_RESOURCE(vosk_html);
}

namespace {

using namespace ZBServerHTMLTemplate;

const QString kMessage = QStringLiteral("message?");
const QString kOneway = QStringLiteral("oneway?");
const QString kRepeat = QStringLiteral("repeat");

// The lock covers each access to lines. Entries are not removed, so a template is read from its
// resource once and then served from here.
struct TemplateCache {
    std::mutex lock;
    QHash<QString, QStringList> lines;
};

// Made once and kept for the process, like the templates it holds.
TemplateCache& templateCache()
{
    // Never deleted, so a generator still running on another thread while the process exits does
    // not meet a destroyed mutex.
    static TemplateCache* cache = new TemplateCache;
    return *cache;
}

std::optional<QByteArray> readResource(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

QByteArray joinLines(const QStringList& lines)
{
    // Undoes the split in templateLines exactly: a final newline became an empty last line there
    // and comes back as a newline here.
    return lines.join(u'\n').toUtf8();
}

} // namespace

ZBGenerateHTML::ZBGenerateHTML(ServerRequest serverRequest)
    : _serverRequest(std::move(serverRequest))
{
}

std::optional<QStringList> ZBGenerateHTML::templateLines(const QString& name)
{
    static const QRegularExpression kTemplateName(QStringLiteral("^[A-Za-z0-9_-]+$"));
    if (!kTemplateName.match(name).hasMatch())
        return std::nullopt;
    static std::once_flag resourcesReady;
    std::call_once(resourcesReady, initTemplateResources);
    TemplateCache& cache = templateCache();
    {
        // The lock is released while the resource is read. Two threads may then load the same
        // template, and the second insert merely replaces equal lines.
        const std::lock_guard<std::mutex> guard(cache.lock);
        const auto found = cache.lines.constFind(name);
        if (found != cache.lines.cend())
            return *found;
    }
    const QString base = QStringLiteral(":/html/bq/") + name;
    // "index" is looked for as ":/html/bq/index.html" first and then as ":/html/bq/index".
    std::optional<QByteArray> bytes = readResource(base + QStringLiteral(".html"));
    if (!bytes)
        bytes = readResource(base);
    if (!bytes)
        return std::nullopt;
    const QStringList lines = QString::fromUtf8(*bytes).split(u'\n');
    const std::lock_guard<std::mutex> guard(cache.lock);
    cache.lines.insert(name, lines);
    return lines;
}

QString ZBGenerateHTML::valueForArg(const QString& name, const QString& query)
{
    return urlArgumentValue(name, query);
}

bool ZBGenerateHTML::isWebPageCommand(const QString& command)
{
    // Matched as a whole and by case. A query without "cmd" gives a null name, which is not in the
    // list and so is refused.
    static const QStringList kReading{
        QStringLiteral("lq"),           QStringLiteral("ping"),          QStringLiteral("locationsList"),
        QStringLiteral("fileTypesList"), QStringLiteral("tagsList"),     QStringLiteral("spotlightList"),
        QStringLiteral("resultsList"),  QStringLiteral("paletteList"),   QStringLiteral("sizeList"),
        QStringLiteral("ratingList"),   QStringLiteral("messages"),
    };
    return kReading.contains(command);
}

QByteArray ZBGenerateHTML::home() const
{
    const std::optional<QStringList> lines = templateLines(QStringLiteral("index"));
    return lines ? joinLines(*lines) : QByteArray();
}

QByteArray ZBGenerateHTML::generateHTML(const QString& query, const QString& uri, qint64 clientType) const
{
    QString name = valueForArg(QStringLiteral("pg"), query);
    if (name.isEmpty())
        name = QStringLiteral("standard");
    // The entities are taken out here because handleInserts puts them in again; an "&amp;" left in
    // place would come out as "&amp;amp;".
    QString lqq = unescapeXMLEntities(valueForArg(QStringLiteral("lqq"), query));
    if (lqq.isEmpty())
        lqq = query;
    const QVariantMap dict{
        {QStringLiteral("clientType"), clientType},
        {QStringLiteral("query"), query},
        {QStringLiteral("pageURI"), uri},
        {QStringLiteral("lqq"), lqq},
    };
    return generateHTMLWithDict(name, dict);
}

QByteArray ZBGenerateHTML::generateHTMLWithDict(const QString& templateName, const QVariantMap& dict) const
{
    const std::optional<QStringList> lines = templateLines(templateName);
    if (!lines)
        return {};
    return joinLines(expandHTML(*lines, dict));
}

void ZBGenerateHTML::runDirectiveQuery(const QString& query, const QVariantMap& pageDict, QVariantMap* reply) const
{
    // Filled in before the request runs, since the handler finds its query in the reply. "lqq" is
    // carried over because the reply replaces the page dictionary after a "message?", and later
    // lines may still insert it.
    reply->insert(QStringLiteral("query"), query);
    if (pageDict.contains(QStringLiteral("lqq")))
        reply->insert(QStringLiteral("lqq"), pageDict.value(QStringLiteral("lqq")));
    // The query can carry what the page's visitor typed (its "lqq"): a page only reads.
    const QString command = valueForArg(QStringLiteral("cmd"), query);
    // A refused command leaves the reply with just "query" and "lqq", so a repeat block after it
    // finds no "items" and gives no lines.
    if (!isWebPageCommand(command)) {
        qWarning() << "a web page asked for the command" << command << "- not run";
        return;
    }
    if (_serverRequest)
        _serverRequest(*reply);
}

// The dictionary is a copy: a "message?" inside a repeated block changes it for the rest of that
// item, not for the next item or the enclosing page.
QStringList ZBGenerateHTML::expandHTML(const QStringList& lines, QVariantMap dict) const
{
    QStringList output;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Inserts come before the search for a directive, so a query can hold page values. They
        // are escaped on insertion, and directive() unescapes them again.
        const std::optional<QString> line = handleInserts(lines.at(i), dict);
        const QString text = line.value_or(QString());
        const QString command = directive(text);
        if (command.isEmpty()) {
            if (line)
                output.append(*line);
            continue;
        }
        // The order of these tests counts: a query whose text holds "repeat" is still run as a
        // message. "message?cmd=tagsList" passes on "cmd=tagsList".
        if (command.contains(kMessage)) {
            QVariantMap reply;
            runDirectiveQuery(command.mid(command.indexOf(kMessage) + kMessage.size()), dict, &reply);
            // Replaces the whole dictionary: "clientType" and "pageURI" are gone for the following
            // lines unless the reply holds them.
            dict = reply;
        } else if (command.contains(kOneway)) {
            QVariantMap reply;
            // The query runs for its effect alone; the reply is dropped and the dictionary stays.
            runDirectiveQuery(command.mid(command.indexOf(kOneway) + kOneway.size()), dict, &reply);
        } else if (command.contains(kRepeat)) {
            QStringList block;
            // The block ends at the next raw line that holds the same command text, or at the end
            // of the lines. Nested blocks therefore need different texts, such as "repeat a" and
            // "repeat b". The index stops on the closing line, which the outer loop then steps
            // over.
            for (++i; i < lines.size() && !lines.at(i).contains(command); ++i)
                block.append(lines.at(i));
            output += expandHTMLArray(block, dict.value(QStringLiteral("items")).toList());
        }
    }
    return output;
}

QStringList ZBGenerateHTML::expandHTMLArray(const QStringList& lines, const QVariantList& items) const
{
    QStringList output;
    // An item sees its own values and not those of the page around it. One that is not a
    // dictionary becomes an empty one, and its inserts show as nothing.
    for (const QVariant& item : items)
        output += expandHTML(lines, item.toMap());
    return output;
}
