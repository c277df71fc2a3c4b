#include "app/VKAppDelegate.h"

#include "server/ZBServer.h"

VKAppDelegate::VKAppDelegate(QObject* parent)
    : QObject(parent)
{
    setupDefaults();
    gAppDelegate = this;
}

void VKAppDelegate::applicationWillFinishLaunching()
{
}

void VKAppDelegate::applicationDidFinishLaunching()
{
}

void VKAppDelegate::applicationWillTerminate()
{
    ZBServer::shutDownServer();
}
