/*
 * Watches the network through Avahi's client library, which calls back on a poll thread of its
 * own. A browse event for a new service starts a resolver, whose answer is turned into Qt values
 * and queued to the browser's thread, where the handlers run; a removal is queued only when the
 * last sighting is gone. The host name is the one field both threads touch under a lock, while the
 * sighting counts stay on the poll thread. Construction starts that thread last and destruction
 * stops it first, so the Avahi objects are never set up or freed while callbacks run there.
 */
#include "platform/dnssd/DnsSdBrowser.h"

#include "platform/strings/TextFromBytes.h"
#include "platform/threads/QueuedCall.h"

#include <QHash>
#include <QObject>
#include <QtEndian>

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/error.h>
#include <avahi-common/thread-watch.h>

#include <atomic>
#include <mutex>

namespace {

// Avahi runs its callbacks on the poll's own thread; everything of Qt's side waits for the
// browser's thread, reached through a receiver object living there.
class AvahiBrowser final : public DnsSdBrowser {
public:
    static std::unique_ptr<DnsSdBrowser> make(const QString& type, Handlers handlers);
    ~AvahiBrowser() override;

    // Callable while the poll thread writes a new name: the lock covers the copy, and the caller
    // gets its own string.
    QString localHostName() const override
    {
        const std::lock_guard<std::mutex> guard(_hostNameLock);
        return _hostName;
    }

private:
    explicit AvahiBrowser(Handlers handlers) : _handlers(std::move(handlers)) {}

    static void clientChanged(AvahiClient* client, AvahiClientState state, void* self);
    static void browsed(AvahiServiceBrowser* browser, AvahiIfIndex interface, AvahiProtocol protocol,
                        AvahiBrowserEvent event, const char* name, const char* type, const char* domain,
                        AvahiLookupResultFlags flags, void* self);
    static void resolved(AvahiServiceResolver* resolver, AvahiIfIndex interface, AvahiProtocol protocol,
                         AvahiResolverEvent event, const char* name, const char* type, const char* domain,
                         const char* hostName, const AvahiAddress* address, uint16_t port,
                         AvahiStringList* txt, AvahiLookupResultFlags flags, void* self);

    void readHostName(AvahiClient* client);
    void deliver(std::function<void(const Handlers&)> call);

    // Const, so queued calls read it without a lock. The destructor's body stops the poll thread
    // before any member is destroyed, so no callback can queue to a receiver already gone.
    const Handlers _handlers;
    QObject _receiver;   // lives on the browser's thread; queued deliveries die with it
    AvahiThreadedPoll* _poll = nullptr;
    AvahiClient* _client = nullptr;
    AvahiServiceBrowser* _browser = nullptr;

    mutable std::mutex _hostNameLock;
    QString _hostName;

    // Poll thread only: on how many interfaces and protocols each service is seen, so that it is
    // reported gone only once it has left all of them.
    QHash<QString, int> _sightings;
    // Set once browsing runs: a client that fails while being made is reported by make() alone.
    std::atomic<bool> _running{false};
};

DnsSdService serviceOf(const char* name, const char* type, const char* domain)
{
    return {TextFromBytes::fromUtf8(name), TextFromBytes::fromUtf8(type), TextFromBytes::fromUtf8(domain)};
}

// Gives a null address for any protocol other than IPv4 and IPv6; resolved() leaves such an
// address out of its result.
QHostAddress hostAddressOf(const AvahiAddress& address)
{
    // Avahi holds IPv4 in network byte order and QHostAddress takes a host-order number: the bytes
    // 192, 168, 1, 5 become 0xC0A80105 on any machine.
    if (address.proto == AVAHI_PROTO_INET)
        return QHostAddress(qFromBigEndian(address.data.ipv4.address));
    if (address.proto == AVAHI_PROTO_INET6)
        return QHostAddress(address.data.ipv6.address);
    return {};
}

// Builds the poll, the client and the service browser in that order, as each needs the one before.
// On any early return the destructor of the half-made object frees what exists, which is why it
// tests its pointers for null.
std::unique_ptr<DnsSdBrowser> AvahiBrowser::make(const QString& type, Handlers handlers)
{
    std::unique_ptr<AvahiBrowser> browser(new AvahiBrowser(std::move(handlers)));
    browser->_poll = avahi_threaded_poll_new();
    if (!browser->_poll) {
        qWarning("No network servers will be found: the DNS-SD poll could not be made");
        return nullptr;
    }
    int error = 0;
    browser->_client = avahi_client_new(avahi_threaded_poll_get(browser->_poll), AvahiClientFlags(0),
                                        &AvahiBrowser::clientChanged, browser.get(), &error);
    if (!browser->_client) {
        qWarning("No network servers will be found: the DNS-SD daemon (avahi-daemon) cannot be reached: %s",
                 avahi_strerror(error));
        return nullptr;
    }
    // The client may already be running by now, so the name is read here as well as on state
    // changes; it stays empty while the daemon has none to give.
    browser->readHostName(browser->_client);
    QString bare = type;
    if (bare.endsWith(QLatin1Char('.')))
        bare.chop(1);
    // Browsing covers all interfaces and both protocols, so one service can be announced several
    // times; _sightings counts these. The null domain selects the default one.
    browser->_browser = avahi_service_browser_new(browser->_client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC,
                                                  bare.toUtf8().constData(), nullptr, AvahiLookupFlags(0),
                                                  &AvahiBrowser::browsed, browser.get());
    if (!browser->_browser) {
        qWarning("No network servers will be found: browsing for %s failed: %s", qUtf8Printable(bare),
                 avahi_strerror(avahi_client_errno(browser->_client)));
        return nullptr;
    }
    // Started only after _client and _browser are set, since callbacks on the new thread read
    // _client without a lock.
    if (avahi_threaded_poll_start(browser->_poll) < 0) {
        qWarning("No network servers will be found: the DNS-SD thread could not start");
        return nullptr;
    }
    browser->_running.store(true);
    return browser;
}

AvahiBrowser::~AvahiBrowser()
{
    // The poll's thread ends first, so no callback runs while its objects are freed; freeing the
    // client frees the browser and the resolvers still waiting.
    if (_poll)
        avahi_threaded_poll_stop(_poll);
    if (_client)
        avahi_client_free(_client);
    // The poll goes last because the client's watches and timers belong to it and are released
    // when the client is freed.
    if (_poll)
        avahi_threaded_poll_free(_poll);
}

void AvahiBrowser::readHostName(AvahiClient* client)
{
    const char* name = avahi_client_get_host_name_fqdn(client);
    const std::lock_guard<std::mutex> guard(_hostNameLock);
    _hostName = name ? TextFromBytes::fromUtf8(name) : QString();
}

void AvahiBrowser::deliver(std::function<void(const Handlers&)> call)
{
    // The handlers are the browser's own, and the receiver goes with it: a call still queued when
    // the browser goes is dropped, never run against what its owner has freed.
    queueCall(&_receiver, [this, call = std::move(call)] { call(_handlers); });
}

// Avahi can call this from within avahi_client_new, before _client is assigned, so it works only
// with the client passed in.
void AvahiBrowser::clientChanged(AvahiClient* client, AvahiClientState state, void* self)
{
    auto* browser = static_cast<AvahiBrowser*>(self);
    if (state == AVAHI_CLIENT_S_RUNNING)
        browser->readHostName(client);   // the name may have changed after a conflict
    else if (state == AVAHI_CLIENT_FAILURE && browser->_running.load())
        qWarning("Network servers are no longer found: the DNS-SD daemon went away: %s",
                 avahi_strerror(avahi_client_errno(client)));
}

void AvahiBrowser::browsed(AvahiServiceBrowser* avahiBrowser, AvahiIfIndex interface, AvahiProtocol protocol,
                           AvahiBrowserEvent event, const char* name, const char* type, const char* domain,
                           AvahiLookupResultFlags, void* self)
{
    auto* browser = static_cast<AvahiBrowser*>(self);
    if (event == AVAHI_BROWSER_FAILURE) {
        qWarning("Browsing for network servers failed: %s",
                 avahi_strerror(avahi_client_errno(avahi_service_browser_get_client(avahiBrowser))));
        return;
    }
    if (event != AVAHI_BROWSER_NEW && event != AVAHI_BROWSER_REMOVE)
        return;
    // The strings belong to Avahi and last only for this callback; the service holds copies that
    // can cross to the other thread.
    const DnsSdService service = serviceOf(name, type, domain);
    // The line breaks keep the three parts apart, so that "ab" with "c" and "a" with "bc" give
    // different keys.
    const QString key = service.name + QLatin1Char('\n') + service.type + QLatin1Char('\n') + service.domain;
    if (event == AVAHI_BROWSER_REMOVE) {
        const auto sighting = browser->_sightings.find(key);
        // A service seen on two interfaces has count 2: the first removal lowers it to 1 and stops
        // here, the second reaches 0 and is reported. A removal without a recorded sighting is
        // ignored.
        if (sighting == browser->_sightings.end() || --*sighting > 0)
            return;
        browser->_sightings.erase(sighting);
        browser->deliver([service](const Handlers& handlers) {
            if (handlers.removed)
                handlers.removed(service);
        });
        return;
    }
    // Each sighting is resolved on its own interface and protocol, so the resolved handler may run
    // more than once for one service.
    ++browser->_sightings[key];
    // Freed by its own callback; one still waiting is freed with the client.
    if (!avahi_service_resolver_new(browser->_client, interface, protocol, name, type, domain, AVAHI_PROTO_INET,
                                    AvahiLookupFlags(0), &AvahiBrowser::resolved, browser))
        qWarning("A network server could not be resolved: %s", avahi_strerror(avahi_client_errno(browser->_client)));
}

void AvahiBrowser::resolved(AvahiServiceResolver* resolver, AvahiIfIndex, AvahiProtocol, AvahiResolverEvent event,
                            const char* name, const char* type, const char* domain, const char* hostName,
                            const AvahiAddress* address, uint16_t port, AvahiStringList*, AvahiLookupResultFlags,
                            void* self)
{
    auto* browser = static_cast<AvahiBrowser*>(self);
    if (event == AVAHI_RESOLVER_FOUND) {
        // Avahi passes one address per answer, so the list holds one entry at most, and none when
        // the address is absent or of another kind.
        DnsSdResolved found{serviceOf(name, type, domain), TextFromBytes::fromUtf8(hostName), {}, port};
        if (address) {
            if (const QHostAddress host = hostAddressOf(*address); !host.isNull())
                found.addresses.append(host);
        }
        browser->deliver([found](const Handlers& handlers) {
            if (handlers.resolved)
                handlers.resolved(found);
        });
    }
    // Freed after its first event, found or failed, so later changes of address or port are not
    // followed. A failed resolve reaches no handler.
    avahi_service_resolver_free(resolver);
}

} // namespace

std::unique_ptr<DnsSdBrowser> DnsSdBrowser::create(const QString& type, Handlers handlers)
{
    return AvahiBrowser::make(type, std::move(handlers));
}
