#include "app/VKAppDelegate.h"
#include "platform/signals/TerminationSignals.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QTimer>
#include <QUrl>

#include <cstdio>

namespace {

// The files the program was asked to open: paths, or file URLs as a desktop entry's %U passes them.
QStringList openedPaths(const QStringList& arguments)
{
    QStringList paths;
    for (const QString& argument : arguments.mid(1)) {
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
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vosk"));
    QApplication::setApplicationDisplayName(QStringLiteral("Vosk"));
    // A session without a desktop's icon theme (a bare X server) still finds the toolbar's icons.
    if (QIcon::themeName().isEmpty() || QIcon::themeName() == QLatin1String("hicolor"))
        QIcon::setThemeName(QStringLiteral("Adwaita"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("vosk")));

    VKAppDelegate delegate;
    delegate.applicationWillFinishLaunching();
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate, &VKAppDelegate::applicationWillTerminate);
    const QStringList paths = openedPaths(QApplication::arguments());
    QTimer::singleShot(0, &delegate, [&delegate, paths] { delegate.applicationDidFinishLaunching(paths); });
    // Ctrl-C and SIGTERM end the program through the same shut-down as closing its last window.
    TerminationSignals::quitApplicationOnTermination();
    return app.exec();
}
