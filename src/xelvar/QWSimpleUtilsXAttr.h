#pragma once

// The toolbox's one-time attribute-key conversion, apart from QWSimpleUtils (foundation) because it
// queries the metadata index.

#include <QString>
#include <QVariantMap>

#include <chrono>

class MDIndex;

class QWSimpleUtilsXAttr {
public:
    // The one-time move of a metadata attribute ("com.apple.metadata:" + key) from oldKey to
    // newKey on every file the index finds with it. Starts the pass on a detached thread unless the
    // user default "UpdatedXAttr_" + old + new says it has completed; true when a thread was started.
    static bool changeXAttrKey(const QString& oldKey, const QString& newKey);
    // The pass's thread body; args holds "old", "new" and "pref" (the flag's name). It waits
    // startDelay first (a quit meanwhile ends it unbegun), then counts itself in gThreadCount; a
    // value already stored under the new key is never overwritten. The index defaults to
    // MDIndex::shared().
    static void crunchThroughChangingXAttr(const QVariantMap& args, MDIndex* index = nullptr,
                                           std::chrono::milliseconds startDelay = std::chrono::seconds(35));
};
