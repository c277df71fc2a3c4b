#pragma once

// The query server's web pages: the home page, and pages expanded from our own templates (Qt
// resources under ":/html/bq/") whose directives run server queries and repeat blocks over the
// items of a reply. The server hands in how to run a query (ServerRequest), so the generator
// knows nothing of the server itself.
//
// Runs on the server thread; directives run their queries synchronously on it. The template
// cache is the process's and is guarded, so generators on other threads may share it.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>

class ZBGenerateHTML {
public:
    // Runs the command named by the reply's "query" and fills the reply in place.
    using ServerRequest = std::function<void(QVariantMap& reply)>;

    explicit ZBGenerateHTML(ServerRequest serverRequest);

    // The template "index" as it is, its lines joined with "\n"; no expansion.
    QByteArray home() const;
    // The page for a "/bq/q?" query: the template named by its "pg" argument ("standard" when
    // absent) over {"clientType", "query", "pageURI", "lqq"}.
    QByteArray generateHTML(const QString& query, const QString& uri, qint64 clientType) const;
    // The template expanded over the page dictionary, its lines joined with "\n"; empty bytes for a
    // template that cannot be read.
    QByteArray generateHTMLWithDict(const QString& templateName, const QVariantMap& dict) const;
    QStringList expandHTML(const QStringList& lines, QVariantMap dict) const;
    QStringList expandHTMLArray(const QStringList& lines, const QVariantList& items) const;

    // The template's lines, or nullopt when it cannot be read (asked for again next time). Names
    // are letters, digits, "_" and "-" only: a page's "pg" never reaches another resource.
    static std::optional<QStringList> templateLines(const QString& name);
    // The argument's percent-unescaped (UTF-8) value; null when absent or its escapes are broken.
    // Pieces without exactly one "=" are skipped; the first of a repeated name counts.
    static QString valueForArg(const QString& name, const QString& query);
    // Whether a page may run the command: only the commands that read, never "quit", actions or
    // commands that change state.
    static bool isWebPageCommand(const QString& command);

private:
    void runDirectiveQuery(const QString& query, const QVariantMap& pageDict, QVariantMap* reply) const;

    ServerRequest _serverRequest;
};
