/*
 * Gives compile-time names to type identifiers, used as results, as comparison values and as
 * conformance filters. A constant used as a filter must match a declared identifier, or the type
 * table cannot find it and the filter yields nothing.
 */
#pragma once

// Names of the well-known uniform type identifiers that callers test against or build groups from.
// Plain Latin-1 views, so they are usable from static initialisers in any translation unit.

#include <QLatin1String>

// typeOfFile() gives this for an entry that is neither link, folder nor regular file, such as a
// fifo.
inline constexpr QLatin1String kUTTypeItem{"public.item"};
// The last resort for a regular file with no extension and no recognisable content. Dynamic types
// conform to this and to "public.item".
inline constexpr QLatin1String kUTTypeData{"public.data"};
inline constexpr QLatin1String kUTTypeContent{"public.content"};
inline constexpr QLatin1String kUTTypeDirectory{"public.directory"};
inline constexpr QLatin1String kUTTypeFolder{"public.folder"};
inline constexpr QLatin1String kUTTypeVolume{"public.volume"};
// Filters the types claiming a folder's extension; with no match the folder is plain
// "public.folder".
inline constexpr QLatin1String kUTTypePackage{"com.apple.package"};
inline constexpr QLatin1String kUTTypeSymLink{"public.symlink"};
inline constexpr QLatin1String kUTTypeText{"public.text"};
inline constexpr QLatin1String kUTTypePlainText{"public.plain-text"};
inline constexpr QLatin1String kUTTypeHTML{"public.html"};
inline constexpr QLatin1String kUTTypeRTF{"public.rtf"};
inline constexpr QLatin1String kUTTypeSourceCode{"public.source-code"};
inline constexpr QLatin1String kUTTypeImage{"public.image"};
inline constexpr QLatin1String kUTTypeJPEG{"public.jpeg"};
inline constexpr QLatin1String kUTTypePNG{"public.png"};
inline constexpr QLatin1String kUTTypeTIFF{"public.tiff"};
inline constexpr QLatin1String kUTTypeGIF{"com.compuserve.gif"};
inline constexpr QLatin1String kUTTypeRawImage{"public.camera-raw-image"};
inline constexpr QLatin1String kUTTypeAudiovisualContent{"public.audiovisual-content"};
inline constexpr QLatin1String kUTTypeMovie{"public.movie"};
inline constexpr QLatin1String kUTTypeAudio{"public.audio"};
inline constexpr QLatin1String kUTTypePDF{"com.adobe.pdf"};
inline constexpr QLatin1String kUTTypeDiskImage{"public.disk-image"};
inline constexpr QLatin1String kUTTypeWebArchive{"com.apple.webarchive"};
inline constexpr QLatin1String kUTTypeApplicationBundle{"com.apple.application-bundle"};
