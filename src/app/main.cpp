#include "app/VKAppDelegate.h"
#include "documents/DocumentIndex.h"
#include "platform/signals/TerminationSignals.h"
#include "platform/singleinstance/SingleInstance.h"
#include "platform/threads/ThreadSanitizerDefaults.h"
#include "preferences/VKIndexPrivacy.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QTimer>
#include <QUrl>

#include <cstdio>

namespace {

// Given by the session bus's service file when the bus starts the program for a launcher's request:
// that request, not the command line, says what to show.
constexpr QLatin1String kStartedByBusOption("--dbus-activated");

// The files the program was asked to open: paths, or file URLs as a desktop entry's %U passes them.
QStringList openedPaths(const QStringList& arguments)
{
    QStringList paths;
    for (const QString& argument : arguments.mid(1)) {
        if (argument == kStartedByBusOption)
            continue;
        const QUrl url(argument);
        const QString path = url.isLocalFile() ? url.toLocalFile() : argument;
        paths.append(QDir::cleanPath(QDir::current().absoluteFilePath(path)));
    }
    return paths;
}

} // namespace

int main(int argc, char** argv)
{
    // Without a display Qt would abort in its platform plugin; say what is missing instead.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        std::fprintf(stderr, "vosk: no graphical display (DISPLAY or WAYLAND_DISPLAY is not set)\n");
        return 1;
    }
    TerminationSignals::holdUntilHandled();
    QApplication app(argc, argv);
    // Ctrl-C and SIGTERM end the program through the same shut-down as closing its last window,
    // also when they come while it starts.
    TerminationSignals::quitApplicationOnTermination();
    QApplication::setApplicationName(QStringLiteral("vosk"));
    QApplication::setApplicationDisplayName(QStringLiteral("Vosk"));
    QApplication::setDesktopFileName(kApplicationId);
    // The index's store is the longest step before the first results, and its load needs neither
    // the session's answer nor the delegate: it runs while they are made. Not begun before the
    // application object, whose making maps the display's libraries: beside that the load ran
    // slower and cost more CPU. Not while another process holds the store: most likely the running
    // instance, to which this start hands its files. The stored exclusions (no registered value)
    // come first: the load leaves excluded folders out.
    if (DocumentIndex::holdStore()) {
        VKIndexPrivacy::applyStoredExclusions();
        DocumentIndex::loadInBackground();
    }

    // One instance per session: a later start hands its files to the running one and ends.
    const QStringList paths = openedPaths(QApplication::arguments());
    SingleInstance instance(kApplicationId);
    if (instance.registerInstance() == SingleInstance::Role::Secondary)
        return instance.handOver(paths) ? 0 : 1;

    VKAppDelegate delegate;
    delegate.applicationWillFinishLaunching();
    // The icon theme's folders are read here, not earlier: the index's store loads meanwhile, and
    // the first icon is wanted by the first window, made from the event loop.
    // A session without a desktop's icon theme (a bare X server) still finds the toolbar's icons.
    if (QIcon::themeName().isEmpty() || QIcon::themeName() == QLatin1String("hicolor"))
        QIcon::setThemeName(QStringLiteral("Adwaita"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("vosk")));
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate, &VKAppDelegate::applicationWillTerminate);
    instance.onOpen = [&delegate](const QStringList& handed) { delegate.applicationOpenFilesHandedOver(handed); };
    instance.onActivate = [&delegate] { delegate.applicationActivated(); };
    const auto launchedBy = QApplication::arguments().contains(kStartedByBusOption) ? VKAppDelegate::LaunchedBy::SessionBus
                                                                                    : VKAppDelegate::LaunchedBy::CommandLine;
    QTimer::singleShot(0, &delegate, [&delegate, paths, launchedBy] { delegate.applicationDidFinishLaunching(paths, launchedBy); });
    return app.exec();
}
