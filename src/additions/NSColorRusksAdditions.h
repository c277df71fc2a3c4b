#pragma once

// Colours kept in the user defaults and in property lists, and the text colour for a background.
// Any thread (QColor only).
//
// Property-list form: a dictionary of number texts ("%g"): "r" "g" "b" for RGB colours, "c" "m" "y"
// "k" for CMYK, plus "a" when alpha is not exactly 1; other specs (HSV, HSL, extended RGB) write
// their RGB keys and an "archive" (QDataStream bytes of the colour).

#include <QColor>
#include <QString>
#include <QVariantMap>

// The colour stored under key in the standard user defaults (QDataStream bytes of a QColor), as an
// RGB colour; invalid when the key holds no data or the data is no colour.
QColor zbColorFromUserDefaultsForKey(const QString& key);
// Bytes to store a colour under a defaults key (the form read above).
QByteArray zbUserDefaultsDataForColor(const QColor& color);

// Black when the mean of red, green and blue is 0.5 or more (or the colour is invalid), else white.
QColor contrastingLabelColor(const QColor& color);

QVariantMap zbPropertyListRepresentation(const QColor& color);
// The colour the dictionary describes; white when it describes none. A pattern ("png"/"tiff") has
// no QColor form: it gives white. Components outside 0..1 are clamped; one that is NaN gives white.
QColor zbColorFromPropertyListRepresentation(const QVariantMap& dictionary);
