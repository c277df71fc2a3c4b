#pragma once

// One constraint of the constraint layout manager: an edge, centre or size of a layer set to an
// edge, centre or size of its superlayer (source "superlayer") or of a named sibling, times a
// scale, plus an offset. Coordinates are the superlayer's (y upwards).

#include <QString>

enum class ConstraintAttribute { MinX, MidX, MaxX, Width, MinY, MidY, MaxY, Height };

struct LayerConstraint {
    ConstraintAttribute attribute = ConstraintAttribute::MinX;
    QString sourceName;
    ConstraintAttribute sourceAttribute = ConstraintAttribute::MinX;
    double scale = 1.0;
    double offset = 0.0;

    static QString superlayer() { return QStringLiteral("superlayer"); }

    static LayerConstraint make(ConstraintAttribute attribute, const QString& sourceName,
                                ConstraintAttribute sourceAttribute, double offset = 0.0, double scale = 1.0)
    {
        return LayerConstraint{attribute, sourceName, sourceAttribute, scale, offset};
    }
};
