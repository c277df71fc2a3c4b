#pragma once

// Draws an image turned about a vertical axis and seen in perspective, without the raster
// engine's general projective path, which costs several times a plain scaled draw and hands its
// spans to a thread pool.
//
// A plane turned about a vertical axis keeps its columns vertical on the screen: every device
// column shows one source position across, scaled vertically between a top and a bottom edge
// that run straight. So each device pixel's source is found by one step down its column, and the
// pixels are sampled bilinearly as the engine's smooth draw samples them, into a scratch image
// that is then blitted one device pixel for one. Edges fall on the pixels whose centres the
// turned rectangle covers, as the engine's aliased fill does.
//
// Main thread (or the painter's thread): the scratch buffer belongs to the calling thread.

#include <QImage>
#include <QTransform>

class QPainter;

// Draws image (ARGB32 premultiplied or RGB32) under imageToLogical, which maps the image's pixel
// coordinates to the painter's logical coordinates (its world transform is replaced and put
// back), at the painter's opacity and composition mode, clipped to the device and the painter's
// clip. Returns false, drawing nothing, when the map turns the image about anything other than a
// vertical axis, is affine (the engine's own path is fast there), puts part of the image behind
// the eye, or the image's format is another: the caller draws it some other way.
bool drawTurnedImage(QPainter& painter, const QTransform& imageToLogical, const QImage& image);
