#pragma once

// Scope tokens: words that stand wherever a folder path may stand (search states, locations, URL
// forms) and mean a set of folders that changes with the machine. The index's own three tokens
// (kMDQueryScopeHome, kMDQueryScopeComputer, kMDQueryScopeNetwork) come with the query layer.

#include "platform/mdindex/queries/MetadataQueryScope.h"

#include <QString>

// The tracking folders: the roots of the metadata index.
inline const QString ZBPrefLoc = QStringLiteral("ZBPrefLoc");
// Every mounted volume, the home folder, and the Filed Documents root when filing is in use.
inline const QString ZBQueryScopeEverywhere = QStringLiteral("ZBQueryScopeEverywhere");
inline const QString ZBQueryScopeFiledDocuments = QStringLiteral("ZBQueryScopeFiledDocuments");
inline const QString ZBQueryScopeFiledDocumentsFiledToday = QStringLiteral("ZBQueryScopeFiledDocumentsFiledToday");
inline const QString ZBQueryScopeFiledDocumentsFiledPast7Days = QStringLiteral("ZBQueryScopeFiledDocumentsFiledPast7Days");
inline const QString ZBQueryScopeFiledDocumentsFiledThisMonth = QStringLiteral("ZBQueryScopeFiledDocumentsFiledThisMonth");
// An older spelling of ZBPrefLoc that stored states may still carry.
inline const QString ZBQueryScopePreferredLocations = QStringLiteral("ZBQueryScopePreferredLocations");
