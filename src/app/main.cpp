#include "app/VKAppDelegate.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vosk"));
    QApplication::setApplicationDisplayName(QStringLiteral("Vosk"));

    VKAppDelegate delegate;
    delegate.applicationWillFinishLaunching();
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate, &VKAppDelegate::applicationWillTerminate);
    QTimer::singleShot(0, &delegate, &VKAppDelegate::applicationDidFinishLaunching);
    // No browser window exists yet, so nothing would ever end the event loop: quit once launched.
    QTimer::singleShot(0, &app, &QCoreApplication::quit);
    return app.exec();
}
