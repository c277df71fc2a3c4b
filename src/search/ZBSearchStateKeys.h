#pragma once

// The keys of a search state's dictionary. Every key but the client's own "m_" keys begins
// "SaveStateKey_"; the URL form writes most under a short name (see ZBSearchStateURL.cpp).

#include <QString>

inline const QString SaveStateKey_WithTags = QStringLiteral("SaveStateKey_WithTags");
inline const QString SaveStateKey_ExcludeTags = QStringLiteral("SaveStateKey_ExcludeTags");
inline const QString SaveStateKey_DocumentsWithNoTagsOnly = QStringLiteral("SaveStateKey_DocumentsWithNoTagsOnly");
inline const QString SaveStateKey_ShowTaggedDocuments = QStringLiteral("SaveStateKey_ShowTaggedDocuments");
inline const QString SaveStateKey_SearchStrings = QStringLiteral("SaveStateKey_SearchStrings");
inline const QString SaveStateKey_SearchString_Contents = QStringLiteral("SaveStateKey_SearchString_Contents");
inline const QString SaveStateKey_SearchString_MetaData = QStringLiteral("SaveStateKey_SearchString_MetaData");
inline const QString SaveStateKey_SearchString_FileNames = QStringLiteral("SaveStateKey_SearchString_FileNames");
inline const QString SaveStateKey_DaysBeforeNow_RelativeStart = QStringLiteral("SaveStateKey_DaysBeforeNow_RelativeStart");
inline const QString SaveStateKey_DaysBeforeNow_RelativeEnd = QStringLiteral("SaveStateKey_DaysBeforeNow_RelativeEnd");
inline const QString SaveStateKey_ConstraintFolders = QStringLiteral("SaveStateKey_ConstraintFolders");
inline const QString SaveStateKey_FileList = QStringLiteral("SaveStateKey_FileList");
inline const QString SaveStateKey_FileUTIs = QStringLiteral("SaveStateKey_FileUTIs");
inline const QString SaveStateKey_FileUTIsToExclude = QStringLiteral("SaveStateKey_FileUTIsToExclude");
inline const QString SaveStateKey_Colours = QStringLiteral("SaveStateKey_Colours");
inline const QString SaveStateKey_SizeAndShape = QStringLiteral("SaveStateKey_SizeAndShape");
inline const QString SaveStateKey_FinderListingMode = QStringLiteral("SaveStateKey_FinderListingMode");
inline const QString SaveStateKey_FileListGoDeep = QStringLiteral("SaveStateKey_FileListGoDeep");
inline const QString SaveStateKey_FileListShowBundleContents = QStringLiteral("SaveStateKey_FileListShowBundleContents");
inline const QString SaveStateKey_RatingSearch = QStringLiteral("SaveStateKey_RatingSearch");

inline const QString kSearchStateMetaPrefix = QStringLiteral("m_");
// The file type of the AND of two searches whose types have nothing in common: it matches no file.
inline const QString kInconsistentNoFilesUTI = QStringLiteral("com.nembic.inconsistentNoFiles");
