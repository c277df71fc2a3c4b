#include "app/VKAppDelegate.h"

#include "app/DialogPrompts.h"
#include "documents/DocumentIndex.h"
#include "documents/palettes/ZBPaletteAnalyser.h"
#include "documents/palettes/ZBPaletteLayer.h"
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

    // Before the first document: documents take their palettes from the palette layer.
    ZBPaletteLayer::install();
    // The index comes first: the master query and every search stand on it.
    DocumentIndex::start();
}

void VKAppDelegate::applicationDidFinishLaunching()
{
    ZBPaletteAnalyser::clearOutOldPalettes();
}

void VKAppDelegate::applicationWillTerminate()
{
    ZBServer::shutDownServer();
}
