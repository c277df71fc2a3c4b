#pragma once

#include <QLatin1String>
#include <QObject>
#include <QStringList>

#include <memory>
#include <optional>

class VKServerManager;
class VKSimpleToolTip;

// The application object's delegate: registers the defaults, starts the subsystems in order, opens
// browser windows (the first one, and those for files the program was asked to open) and stops
// the subsystems in order at exit. Main thread.
class VKAppDelegate : public QObject {
    Q_OBJECT
public:
    // Registers the defaults (setupDefaults) before anything can read a setting, sets
    // gAppDelegate, makes the shared tooltip when there is a widget application, and follows
    // "VKIncludeIPhotoImages" (a change refreshes every window's search).
    explicit VKAppDelegate(QObject* parent = nullptr);
    ~VKAppDelegate() override;

    VKServerManager& servers() const { return *_servers; }
    // Null without a widget application (tests of the lower layers).
    VKSimpleToolTip* simpleToolTip() const { return _simpleToolTip.get(); }

    // Registers the server's defaults with the application's own laid over them (the
    // application's value wins where both have a key) in the standard user defaults.
    void setupDefaults();

    // Installs the dialog prompts (DialogPrompts) that library code asks the user through, starts
    // the lower subsystems and the query server's thread, and registers the tagging attributes.
    void applicationWillFinishLaunching();
    // Who started the program: the user or a launcher, with its files on the command line; or the
    // session bus, which then hands over the launcher's request (to open files or come forward).
    enum class LaunchedBy { CommandLine, SessionBus };
    // Opens a window on the files given on the command line, or the first window on the home
    // folder when none are given (or they give no window); started by the bus, leaves the window
    // to the request it hands over. Then starts the background conversions: old palette
    // attributes removed, the rating moved to its new key, files tagged only under the old tag key
    // upgraded.
    void applicationDidFinishLaunching(const QStringList& openedPaths = {}, LaunchedBy launchedBy = LaunchedBy::CommandLine);
    // Stops the windows' request queues, then the query server (and with it the engines and
    // queries), then lets the tag backups end.
    void applicationWillTerminate();
    // Hides the shared tooltip when the user leaves the application.
    void applicationDidResignActive();

    // A new browser window on the home folder.
    void newBrowserAction();
    // The same on the network server chosen in the preferences when it is found, else on the first
    // query server found on the local network; nothing while none is known.
    void newBrowserOnNetworkServerAction();
    // Menu actions: the about box in front (centred when it was hidden); the tags and ratings of
    // every backed-up file restored in the background.
    void aboutAction();
    void restoreMetadataAction();
    // The preferences window in front.
    void preferencesAction();
    // Another start of the program, or a launcher, asked this one to come forward: the frontmost
    // browser window is raised, or a window opened on the home folder when none is visible.
    void applicationActivated();
    // Files handed over the same way: opened as files on the command line are; when they give no
    // window, the application comes forward instead.
    void applicationOpenFilesHandedOver(const QStringList& paths);
    // Files the program was asked to open: one folder opens a window on it; anything else opens a
    // window searching the home folder for images coloured like the files. True when a window
    // opened.
    bool applicationOpenFiles(const QStringList& paths);
    bool applicationOpenFile(const QString& path) { return applicationOpenFiles(QStringList{path}); }
    // The state such a window starts with; none when the list is empty, its last path does not
    // exist, or the files give no colours.
    static std::optional<QString> searchStateForOpenedFiles(const QStringList& paths);

private:
    void openBrowserWindowWithURL(const QString& state);

    std::unique_ptr<VKServerManager> _servers;
    std::unique_ptr<VKSimpleToolTip> _simpleToolTip;
    int _includeIPhotoObserver = 0;
};

// The program's name in the desktop session: its desktop entry's file name and its bus name.
inline constexpr QLatin1String kApplicationId("org.vosk.Vosk");

// The name of the application's own folder inside the application-support folder.
inline constexpr QLatin1String kAppFolderNameInAppSupport("vosk");

// The delegate of the running application; null before it is made and in tests.
inline VKAppDelegate* gAppDelegate = nullptr;
