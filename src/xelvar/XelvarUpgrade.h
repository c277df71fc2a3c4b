#pragma once

// XelvarUpgradeOperation: carries user tags stored under the old key ("com.apple.metadata:kXV" +
// suffix) over to the current one ("kMDItemXV" + suffix: value, time stamp and the index's copy)
// on every file a live metadata query finds with the old key and without the new one.
//
// Made once per process by XelvarBackup::upgradeXelvarTokMDItemXV() on the "Xelvar upgrade"
// thread, where it lives until the library's terminating flag is set; its query notifies it
// there. Tests make one on their own thread, over their own index.

#include "platform/mdindex/index/MDItem.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <memory>

class MDIndex;
class MetadataQuery;
class QTimer;
struct MetadataQueryChanges;

class XelvarUpgradeOperation : public QObject {
    Q_OBJECT
public:
    // The index defaults to MDIndex::shared() and must outlive the operation.
    explicit XelvarUpgradeOperation(MDIndex* index = nullptr, QObject* parent = nullptr);
    ~XelvarUpgradeOperation() override;

    // Empty means "((kXVUserTags == *) && (kMDItemXVUserTags != *))".
    QString mdQueryString() const { return _mdQueryString; }
    void setMdQueryString(const QString& query) { _mdQueryString = query; }
    // Empty means "UserTags".
    QString keyToSet() const { return _keyToSet; }
    void setKeyToSet(const QString& key) { _keyToSet = key; }
    // The pause after each upgraded file, which keeps the pass light (60 ms).
    void setItemPause(std::chrono::milliseconds pause) { _itemPause = pause; }

    // Starts the live query on the calling thread, which must run an event loop; from then on
    // the notifications do the work until the library's terminating flag is set. False when the
    // query cannot be made or started.
    bool main();

    void progressUpradeQuery(const MetadataQueryChanges& changes);
    void updatedUpradeQuery(const MetadataQueryChanges& changes);
    void finishedUpradeQuery() {}
    // Upgrades one file, when it has an old value that is an array and no current copy.
    void upgradeTagsOnItem(const MDItemRef& item);

private:
    void endAtTermination();

    MDIndex* _index;
    QString _mdQueryString;
    QString _keyToSet;
    std::chrono::milliseconds _itemPause{60};
    std::unique_ptr<MetadataQuery> _mdQuery;
    QTimer* _terminationCheck = nullptr;
};
