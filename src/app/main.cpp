#include "app/VKAppDelegate.h"
#include "platform/signals/TerminationSignals.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    // Without a display Qt would abort in its platform plugin; say what is missing instead.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        std::fprintf(stderr, "vosk: no graphical display (DISPLAY or WAYLAND_DISPLAY is not set)\n");
        return 1;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vosk"));
    QApplication::setApplicationDisplayName(QStringLiteral("Vosk"));

    VKAppDelegate delegate;
    delegate.applicationWillFinishLaunching();
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate, &VKAppDelegate::applicationWillTerminate);
    QTimer::singleShot(0, &delegate, &VKAppDelegate::applicationDidFinishLaunching);
    // Until the windows exist, the server runs until the user stops it.
    TerminationSignals::quitApplicationOnTermination();
    return app.exec();
}
