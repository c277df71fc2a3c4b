#pragma once

#include <QLatin1String>
#include <QObject>

// The application object's delegate: starts the subsystems in order and stops them at exit.
class VKAppDelegate : public QObject {
    Q_OBJECT
public:
    // Registers the defaults (setupDefaults) before anything can read a setting, then sets
    // gAppDelegate.
    explicit VKAppDelegate(QObject* parent = nullptr);

    // Registers the server's defaults with the application's own laid over them (the
    // application's value wins where both have a key) in the standard user defaults.
    void setupDefaults();

    // Installs the dialog prompts (DialogPrompts) that library code asks the user through, starts
    // the lower subsystems and the query server's thread, and registers the tagging attributes.
    void applicationWillFinishLaunching();
    // Starts the background conversions: old palette attributes removed, the rating moved to its
    // new key, files tagged only under the old tag key upgraded.
    void applicationDidFinishLaunching();
    // Stops the query server (and with it the engines and queries), then lets the tag backups end.
    void applicationWillTerminate();
};

// The name of the application's own folder inside the application-support folder.
inline constexpr QLatin1String kAppFolderNameInAppSupport("vosk");

// The delegate of the running application; null before it is made and in tests.
inline VKAppDelegate* gAppDelegate = nullptr;
