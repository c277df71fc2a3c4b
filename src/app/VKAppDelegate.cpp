#include "app/VKAppDelegate.h"

#include "app/DialogPrompts.h"
#include "documents/palettes/ZBPaletteAnalyser.h"
#include "files/QWSimpleUtilsXAttr.h"
#include "server/ZBServer.h"
#include "xelvar/Xelvar.h"
#include "xelvar/XelvarBackup.h"

VKAppDelegate::VKAppDelegate(QObject* parent)
    : QObject(parent)
{
    setupDefaults();
    gAppDelegate = this;
}

void VKAppDelegate::applicationWillFinishLaunching()
{
    // Never freed: a worker may still report while the application quits.
    static auto* sPrompts = new DialogPrompts;
    UserPrompts::install(sPrompts);

    ZBServer::initialzeServerState();
    ZBServer::runServerOnThread();
    Xelvar::registerUsualXVAttributes();
}

void VKAppDelegate::applicationDidFinishLaunching()
{
    // Background work: the first two once per user (each keeps its done flag in the defaults), the
    // tag upgrade at every launch.
    ZBPaletteAnalyser::clearOutOldPalettes();
    QWSimpleUtilsXAttr::changeXAttrKey(QStringLiteral("kXVStarRating"), QStringLiteral("kMDItemStarRating"));
    XelvarBackup::upgradeXelvarTokMDItemXV();
}

void VKAppDelegate::applicationWillTerminate()
{
    ZBServer::shutDownServer();
    XelvarBackup::appIsTerminating();
}

#include "moc_VKAppDelegate.cpp"
