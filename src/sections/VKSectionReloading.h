#pragma once

// A filter section asks its server again when its window hears that the section's facet changed.
// The change names are posted by the window's search controller with itself as object, so each
// section hears only its own window. Main thread.

#include <QString>

class VKSectionViewController;

// From now until controller is destroyed, the change name from controller's own search controller
// sends the section's query again. The search controller is looked up at each post, so the
// section may join its window after this call.
void reloadSectionOnChange(VKSectionViewController* controller, const QString& name);
