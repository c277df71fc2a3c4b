#include "app/VKAppDelegate.h"

#include "app/DialogPrompts.h"
#include "app/LibraryWiring.h"
#include "app/VKBrowserWindowController.h"
#include "app/VKServerManager.h"
#include "controls/VKAboutBoxController.h"
#include "controls/VKToolTip.h"
#include "documents/palettes/ZBPaletteAnalyser.h"
#include "documents/palettes/ZBPaletteMatchingFiles.h"
#include "xelvar/QWSimpleUtilsXAttr.h"
#include "foundation/NSStringRusksAdditions.h"
#include "foundation/SystemInfo.h"
#include "images/ZBDocPalette.h"
#include "locations/ZBSearchFolders.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/notifications/NotificationCenter.h"
#include "preferences/VKIndexPrivacy.h"
#include "preferences/VKNetworkServerChoice.h"
#include "preferences/VKPreferencesController.h"
#include "searchclient/VKSearchController.h"
#include "server/ZBServer.h"
#include "volumes/PathUtils.h"
#include "xelvar/Xelvar.h"
#include "xelvar/XelvarBackup.h"

#include <QApplication>
#include <QDebug>
#include <QFileInfo>
#include <QLabel>
#include <QScreen>

namespace {

std::unique_ptr<VKSimpleToolTip> makeSimpleToolTip()
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return nullptr;
    auto* field = new QLabel;
    field->setGeometry(0, 0, 400, 20);
    field->setAlignment(Qt::AlignCenter);
    field->setTextInteractionFlags(Qt::NoTextInteraction);
    QFont font = field->font();
    font.setPixelSize(11);
    field->setFont(font);
    // The callout is dark whatever the desktop's palette, so its text stays white.
    QPalette palette = field->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    field->setPalette(palette);
    return std::make_unique<VKSimpleToolTip>(field);
}

// A palette text without colour indices ("xs.t2481b", the palette of a file nothing could draw)
// makes a search for nothing.
bool holdsColours(const QString& paletteText)
{
    const std::optional<ZBDocPalette> palette = ZBDocPalette::initWithString(paletteText);
    return palette && palette->rawColors()[0] >= 0;
}

} // namespace

VKAppDelegate::VKAppDelegate(QObject* parent)
    : QObject(parent)
    , _servers(std::make_unique<VKServerManager>())
{
    setupDefaults();
    gAppDelegate = this;
    _simpleToolTip = makeSimpleToolTip();
    // The photo-library switch changes what every search finds.
    _includeIPhotoObserver = UserDefaults::standardUserDefaults().addObserver(
        QStringLiteral("VKIncludeIPhotoImages"),
        [](const QString&) { NotificationCenter::defaultCenter().postNotification(QLatin1String(ZBNotificationRefreshAllSearches)); },
        this);
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state != Qt::ApplicationActive)
                applicationDidResignActive();
        });
    }
}

VKAppDelegate::~VKAppDelegate()
{
    UserDefaults::standardUserDefaults().removeObserver(_includeIPhotoObserver);
    if (gAppDelegate == this)
        gAppDelegate = nullptr;
}

void VKAppDelegate::applicationWillFinishLaunching()
{
    // Never freed: a worker may still report while the application quits.
    static auto* sPrompts = new DialogPrompts;
    LibraryWiring::wireLibraries(sPrompts);

    // The folders the user keeps out of the index, before its first crawl.
    VKIndexPrivacy::applyStoredExclusions();
    ZBServer::initialzeServerState();
    ZBServer::runServerOnThread();
    Xelvar::registerUsualXVAttributes();
}

void VKAppDelegate::applicationDidFinishLaunching(const QStringList& openedPaths, LaunchedBy launchedBy)
{
    // Query servers of other computers on the local network, for windows opened on one of them;
    // the one the user chose gets its password before it can be found.
    VKNetworkServerChoice::shared().applyStored();
    _servers->browseForRemoteServers();
    // Files that give no window (none given, or no colours in them) leave the user the first
    // window rather than a program running with none.
    if (launchedBy == LaunchedBy::CommandLine && (openedPaths.isEmpty() || !applicationOpenFiles(openedPaths)))
        newBrowserAction();

    // Background work: the first two once per user (each keeps its done flag in the defaults), the
    // tag upgrade at every launch.
    ZBPaletteAnalyser::clearOutOldPalettes();
    QWSimpleUtilsXAttr::changeXAttrKey(QStringLiteral("kXVStarRating"), QStringLiteral("kMDItemStarRating"));
    XelvarBackup::upgradeXelvarTokMDItemXV();
}

void VKAppDelegate::applicationWillTerminate()
{
    _servers->appWillTerminate();
    ZBServer::shutDownServer();
    XelvarBackup::appIsTerminating();
}

void VKAppDelegate::applicationDidResignActive()
{
    if (_simpleToolTip)
        _simpleToolTip->setTooltipString(QString());
}

void VKAppDelegate::newBrowserAction()
{
    openBrowserWindowWithURL(ZBSearchFolders::urlForFolder(ZBSearchFolders::instance().homeFolder()));
}

void VKAppDelegate::newBrowserOnNetworkServerAction()
{
    if (!_servers->remoteServer())
        return;
    auto* window = new VKBrowserWindowController(_servers->serversForWindow(true));
    window->createViewControllersWithURL(ZBSearchFolders::urlForFolder(ZBSearchFolders::instance().homeFolder()));
    window->show();
}

void VKAppDelegate::aboutAction()
{
    const bool shown = VKAboutBoxController::hasInstance() && VKAboutBoxController::singleInstance()->isVisible();
    VKAboutBoxController* about = VKAboutBoxController::singleInstance();
    if (!shown) {
        if (QScreen* screen = QGuiApplication::primaryScreen())
            about->move(screen->availableGeometry().center() - about->rect().center());
    }
    about->show();
    about->raise();
    about->activateWindow();
}

void VKAppDelegate::preferencesAction()
{
    VKPreferencesController::showPreferences();
}

void VKAppDelegate::restoreMetadataAction()
{
    XelvarBackup::restoreAllMetadataOnBackgroundThread(true);
}

void VKAppDelegate::applicationActivated()
{
    QWidget* front = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (!qobject_cast<VKBrowserWindowController*>(widget) || !widget->isVisible())
            continue;
        if (!front || widget->isActiveWindow())
            front = widget;
    }
    if (!front) {
        newBrowserAction();
        return;
    }
    front->raise();
    front->activateWindow();
}

void VKAppDelegate::applicationOpenFilesHandedOver(const QStringList& paths)
{
    if (!applicationOpenFiles(paths))
        applicationActivated();
}

std::optional<QString> VKAppDelegate::searchStateForOpenedFiles(const QStringList& paths)
{
    if (paths.isEmpty() || !QFileInfo::exists(paths.last()))
        return std::nullopt;
    if (paths.size() == 1 && IsDirectory(paths.first()))
        return ZBSearchFolders::urlForFolder(paths.first());
    const QString colours = ZBPaletteMatching::calculateXelvarPalleteInformationForPaths(paths);
    if (!holdsColours(colours))
        return std::nullopt;
    QString state = stringByReplacingLITERALOccurrencesOfString(
        QStringLiteral("clr=xxxColorsxxx&con=xxxPathxxx&"), QStringLiteral("xxxPathxxx"),
        stringByAddingPercentEscapesURLArgument(ZBSearchFolders::instance().homeFolder()));
    return stringByReplacingLITERALOccurrencesOfString(state, QStringLiteral("xxxColorsxxx"), colours);
}

bool VKAppDelegate::applicationOpenFiles(const QStringList& paths)
{
    const std::optional<QString> state = searchStateForOpenedFiles(paths);
    if (!state) {
        if (!paths.isEmpty())
            qWarning().noquote() << "vosk: nothing to show for" << paths.join(QStringLiteral(", "));
        return false;
    }
    openBrowserWindowWithURL(*state);
    return true;
}

void VKAppDelegate::openBrowserWindowWithURL(const QString& state)
{
    auto* window = new VKBrowserWindowController(_servers->serversForWindow(IsOptionKeyDown()));
    window->createViewControllersWithURL(state);
    window->show();
}

#include "moc_VKAppDelegate.cpp"
