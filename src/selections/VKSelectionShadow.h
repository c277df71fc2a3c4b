#pragma once

// The soft shadow under a tilted thumbnail of the selections panel: the alpha of the image as it
// is drawn, moved a pixel down, blurred, and cut away where the image itself covers it, so the
// shadow can lie over the thumbnail and still shows only around it (and through its transparent
// parts, as a shadow beneath would). Made once per image and drawn size, then kept. Main thread.

#include <QImage>
#include <QSize>

namespace VKSelectionShadow {

// How far the shadow reaches beyond the drawn image on every side, in pixels.
constexpr int kShadowMargin = 5;
constexpr int kShadowBlurRadius = 2;
constexpr int kShadowDrop = 1;

// The shadow of image drawn at drawnSize: drawnSize plus kShadowMargin on every side.
QImage shadowForImage(const QImage& image, QSize drawnSize);

} // namespace VKSelectionShadow
