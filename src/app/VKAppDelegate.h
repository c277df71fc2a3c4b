#pragma once

#include <QObject>

// The application object's delegate: starts the subsystems in order and stops them at exit.
class VKAppDelegate : public QObject {
    Q_OBJECT
public:
    explicit VKAppDelegate(QObject* parent = nullptr);

    void applicationWillFinishLaunching();
    void applicationDidFinishLaunching();
    void applicationWillTerminate();
};

// The delegate of the running application; null before it is made and in tests.
inline VKAppDelegate* gAppDelegate = nullptr;
