#pragma once

// What a section's controller needs of the cloud that draws the section's items. The clouds
// (src/clouds) implement it; the controller holds its cloud through it, so the search client does
// not depend on the library that draws.
//
// The cloud's widget is a child of the controller's view, which owns it. Main thread only.

#include <QVariantMap>

class QWidget;

class VKSectionCloud {
public:
    virtual ~VKSectionCloud() = default;

    // The widget that draws the cloud.
    virtual QWidget* cloudWidget() = 0;
    // A reply was taken: the section's items changed. Told before any sizing or drawing.
    virtual void dataChanged() = 0;
    // The height that shows every item at the cloud's present width.
    virtual float requiredHeightToFitAllTags() = 0;
    // The item Return applies for the section's filter text; empty when there is none.
    virtual QVariantMap bestMatchItem() const = 0;
};
