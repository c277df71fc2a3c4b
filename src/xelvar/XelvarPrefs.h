#pragma once

// XelvarPrefs: the tags the user entered most recently, most recent first, in the preferences
// domain "com.xelvar.shared" (key "recentlyEnteredTags") that other programs share. The tag editor
// adds to it after a write; completions and tag names read it. Class methods only, any thread.

#include <QStringList>

class XelvarPrefs {
public:
    XelvarPrefs() = delete;

    static QStringList recentTags();
    // Puts the tags of newTags that oldTags lacks at the front; each lower-case form once; at most
    // a little over 200 kept.
    static void updatePrefsRecentTags(const QStringList& oldTags, const QStringList& newTags);
    static void synchPrefs();
    static void synchPrefsIfItsBeenAWhile();
    // The same at the given time (seconds on any steady scale); true when it synchronised.
    static bool synchPrefsIfItsBeenAWhileAt(double nowSeconds);
};
