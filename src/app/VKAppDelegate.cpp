#include "app/VKAppDelegate.h"

#include "app/DialogPrompts.h"
#include "documents/DocumentIndex.h"
#include "server/ZBServer.h"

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

    // The index comes first: the master query and every search stand on it.
    DocumentIndex::start();
}

void VKAppDelegate::applicationDidFinishLaunching()
{
}

void VKAppDelegate::applicationWillTerminate()
{
    ZBServer::shutDownServer();
}
