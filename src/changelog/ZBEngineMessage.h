#pragma once

// One change entry that a browser window picks up when it polls its engine: a kind key with its
// value, and the time it was logged (seconds since 2001-01-01 00:00 GMT). Immutable value.

#include <QString>
#include <QVariantMap>

// Kind keys.
inline constexpr char kEngineMessageNotification[] = "notification";
inline constexpr char kEngineMessageDocFileChanged[] = "docFileChanged";
inline constexpr char kEngineMessageDocMetaChanged[] = "docMetaChanged";
inline constexpr char kEngineMessagePaletteProgress[] = "paletteProgress";
inline constexpr char kEngineMessageTime[] = "time";

// Change names carried by "notification" entries.
inline constexpr char ZBNotificationResultsChanged[] = "ZBNotificationResultsChanged";
inline constexpr char ZBNotificationTagsChanged[] = "ZBNotificationTagsChanged";
inline constexpr char ZBNotificationFileTypesChanged[] = "ZBNotificationFileTypesChanged";
inline constexpr char ZBNotificationPaletteChanged[] = "ZBNotificationPaletteChanged";
inline constexpr char ZBNotificationSizeChanged[] = "ZBNotificationSizeChanged";
inline constexpr char ZBNotificationRatingChanged[] = "ZBNotificationRatingChanged";
inline constexpr char ZBNotificationNumberOfItemsToDisplayInFoldersDidChange[] =
    "ZBNotificationNumberOfItemsToDisplayInFoldersDidChange";

// What a window's search controller posts as it relays the entries it polled: the document
// notifications carry the file's path as their object, the palette progress "done_total".
inline constexpr char ZBNotificationDocFileChanged[] = "ZBNotificationDocFileChanged";
inline constexpr char ZBNotificationDocFileFinishedChanging[] = "ZBNotificationDocFileFinishedChanging";
inline constexpr char ZBNotificationDocMetaChanged[] = "ZBNotificationDocMetaChanged";
inline constexpr char ZBNotificationDocMetaFinishedChanging[] = "ZBNotificationDocMetaFinishedChanging";
inline constexpr char ZBNotificationPaletteInfo[] = "ZBNotificationPaletteInfo";

struct ZBEngineMessage {
    QString key;
    QString value;
    double time = 0;

    // The two-entry dictionary form the query server replies with: {key: value, "time": time}.
    QVariantMap dictionary() const
    {
        return QVariantMap{{key, value}, {QLatin1String(kEngineMessageTime), time}};
    }
};
