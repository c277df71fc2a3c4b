/*
 * Claims the application's name on the session bus or, when another process holds it, sends that
 * process the files to open. registerInstance() settles the role, and handOver() then makes the
 * blocking call. On the receiving side the adaptor's slots queue the request on the owner, which
 * turns URIs back into paths and runs the callbacks.
 */
#include "platform/singleinstance/SingleInstance.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QMetaObject>
#include <QUrl>

namespace {

const QString kInterface = QStringLiteral("org.freedesktop.Application");
// Long enough for a busy instance's event loop to come round, short enough not to leave a launcher hanging.
constexpr int kHandOverTimeoutMs = 10000;

// The object path the freedesktop rules derive from the application's name.
QString objectPathFor(const QString& applicationId)
{
    // For example, "org.example.My-App" becomes "/org/example/My_App"; D-Bus allows no hyphen in
    // an object path.
    QString path = QLatin1Char('/') + applicationId;
    path.replace(QLatin1Char('.'), QLatin1Char('/'));
    path.replace(QLatin1Char('-'), QLatin1Char('_'));
    return path;
}

} // namespace

// The org.freedesktop.Application interface of the running instance. Requests are answered at
// once and carried out from the event loop.
class SingleInstanceRequests : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")
public:
    explicit SingleInstanceRequests(SingleInstance* owner)
        : QDBusAbstractAdaptor(owner)
        , m_owner(owner)
    {
    }

public Q_SLOTS:
    void Activate(const QVariantMap& platformData)
    {
        (void)platformData;
        // Queued with the owner as context, so the slot returns before the callback runs, and the
        // call is dropped if the owner is destroyed first.
        QMetaObject::invokeMethod(m_owner, [owner = m_owner] { owner->activateRequested(); }, Qt::QueuedConnection);
    }
    void Open(const QStringList& uris, const QVariantMap& platformData)
    {
        (void)platformData;
        QMetaObject::invokeMethod(m_owner, [owner = m_owner, uris] { owner->openRequested(uris); }, Qt::QueuedConnection);
    }
    // The program offers no actions of its own.
    void ActivateAction(const QString& actionName, const QVariantList& parameter, const QVariantMap& platformData)
    {
        (void)parameter;
        (void)platformData;
        qWarning("vosk: no action named %s", qPrintable(actionName));
    }

private:
    SingleInstance* m_owner;
};

SingleInstance::SingleInstance(const QString& applicationId, QObject* parent)
    : QObject(parent)
    , m_applicationId(applicationId)
    , m_objectPath(objectPathFor(applicationId))
{
    // The adaptor is a child of this object: Qt finds it there when the object is exported, and
    // deletes it with its parent.
    new SingleInstanceRequests(this);
}

SingleInstance::~SingleInstance()
{
    // The other roles hold neither the name nor the object path, so they have nothing to give
    // back.
    if (m_role != Role::Primary)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterObject(m_objectPath);
    bus.unregisterService(m_applicationId);
}

SingleInstance::Role SingleInstance::registerInstance()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()) {
        qWarning("vosk: no session bus (%s): this start runs on its own", qPrintable(bus.lastError().message()));
        return m_role = Role::Alone;
    }
    // The object first, so a request that comes the moment the name is ours finds it.
    if (!bus.registerObject(m_objectPath, this, QDBusConnection::ExportAdaptors)) {
        qWarning("vosk: cannot offer %s on the session bus: this start runs on its own", qPrintable(m_objectPath));
        return m_role = Role::Alone;
    }
    // The bus gives the name to one caller only, so two starts at the same moment cannot both win.
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = bus.interface()->registerService(
        m_applicationId, QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
    if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered)
        return m_role = Role::Primary;
    // Without the name this process must not go on offering the object, whether the call failed or
    // another process owns the name.
    bus.unregisterObject(m_objectPath);
    if (!reply.isValid()) {
        qWarning("vosk: cannot register %s on the session bus (%s): this start runs on its own",
                 qPrintable(m_applicationId), qPrintable(reply.error().message()));
        return m_role = Role::Alone;
    }
    // The bus answered but did not grant the name, and the request was not queued, so this process
    // will not become the owner later.
    return m_role = Role::Secondary;
}

bool SingleInstance::handOver(const QStringList& paths)
{
    QDBusMessage request = QDBusMessage::createMethodCall(m_applicationId, m_objectPath, kInterface,
                                                          paths.isEmpty() ? QStringLiteral("Activate") : QStringLiteral("Open"));
    if (paths.isEmpty()) {
        // The argument types must match the slots: Activate takes just the platform data, Open a
        // string list before it. The map is empty because no platform data is sent.
        request << QVariantMap();
    } else {
        QStringList uris;
        for (const QString& path : paths)
            uris.append(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded));
        request << uris << QVariantMap();
    }
    // Blocks without running the event loop, for at most ten seconds; an error reply and a timeout
    // both count as no answer.
    const QDBusMessage reply = QDBusConnection::sessionBus().call(request, QDBus::Block, kHandOverTimeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage)
        return true;
    qWarning("vosk: the running instance did not answer (%s)", qPrintable(reply.errorMessage()));
    return false;
}

QStringList SingleInstance::pathsFromURIs(const QStringList& uris)
{
    QStringList paths;
    for (const QString& uri : uris) {
        // Strict parsing leaves a malformed URI invalid, so it fails the test below. A bare
        // "/tmp/a.txt" fails too, as it has no file scheme.
        const QUrl url(uri, QUrl::StrictMode);
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            paths.append(url.toLocalFile());
        else
            qWarning("vosk: not a local file, not opened: %s", qPrintable(uri));
    }
    return paths;
}

void SingleInstance::openRequested(const QStringList& uris)
{
    const QStringList paths = pathsFromURIs(uris);
    // With no usable file left the request still brings the program forward, and onOpen keeps its
    // promise of a list that is not empty.
    if (paths.isEmpty()) {
        activateRequested();
        return;
    }
    if (onOpen)
        onOpen(paths);
}

void SingleInstance::activateRequested()
{
    // Calling an empty std::function throws, so a callback the owner has not set is skipped.
    if (onActivate)
        onActivate();
}

#include "SingleInstance.moc"
#include "moc_SingleInstance.cpp"
