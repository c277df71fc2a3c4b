#pragma once

// Folders of camera-like photographs (12 megapixels, a camera's make, model and date in their
// EXIF), with or without the small preview a camera embeds, made once in the temporary folder and
// kept for later runs.

#include <QString>

// The folder of count photographs; empty (said on stdout) when it cannot be made.
QString cameraFolder(int count, bool embeddedPreviews);
