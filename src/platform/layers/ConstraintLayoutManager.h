#pragma once

// Places each sublayer that has constraints (Layer::addConstraint). Per axis: the size comes from
// a width or height constraint, else from two of min, mid and max, else from the layer's
// preferred size (a text layer's text); the place from min, else mid, else max, else it stays.
// A constraint on a sibling is resolved after that sibling is placed; a constraint naming no
// sibling, or a cycle, falls back to the layer's current frame for that source.

#include "platform/layers/Layer.h"

class ConstraintLayoutManager : public LayoutManager {
public:
    // One stateless manager serves every layer.
    static std::shared_ptr<ConstraintLayoutManager> shared();

    void layoutSublayersOfLayer(Layer& layer) override;
};
