// The two columns of filter sections: each section at its own height (30 when closed), stacked from
// the top with no gaps; the left column half the width, the right one the other half less 20.

#include "app/VKBrowserWindowController.h"

#include "searchclient/VKSectionCloud.h"
#include "searchclient/VKSectionViewController.h"

#include <algorithm>

namespace {

// A guard that a nested layout (a section resized by the layout itself) sees and returns from.
class LayingOut {
public:
    explicit LayingOut(bool& flag) : _flag(flag) { _flag = true; }
    ~LayingOut() { _flag = false; }

private:
    bool& _flag;
};

} // namespace

void VKBrowserWindowController::filtersFrameDidChange()
{
    {
        const LayingOut guard(_layingOutViews);
        const double half = 0.5 * _filtersView->width();
        for (VKSectionViewController* controller : std::as_const(_leftColumnViewControllers)) {
            if (controller->parentWidget() != _filtersView)
                continue;
            controller->setGeometry(0, controller->y(), int(half), controller->height());
            controller->sizeToFit();
        }
        for (VKSectionViewController* controller : std::as_const(_rightColumnViewControllers)) {
            if (controller->parentWidget() != _filtersView)
                continue;
            controller->setGeometry(int(half), controller->y(), int(half - kRightColumnWidthReduction), controller->height());
            controller->sizeToFit();
        }
    }
    layoutViewControllers();
}

void VKBrowserWindowController::sectionFrameDidChange(VKSectionViewController*)
{
    layoutViewControllers();
}

void VKBrowserWindowController::layoutViewControllers()
{
    if (_layingOutViews)
        return;
    const LayingOut guard(_layingOutViews);
    ++_layoutCount;
    const double left = stackViewControllers(_leftColumnViewControllers, 0.0);
    const double right = stackViewControllers(_rightColumnViewControllers, 0.0);
    _filtersView->resize(_filtersView->width(), int(std::max(left, right)) + kColumnsExtraHeight);
}

double VKBrowserWindowController::stackViewControllers(const QList<VKSectionViewController*>& controllers, double y0)
{
    double y = y0;
    for (VKSectionViewController* controller : controllers) {
        if (controller->parentWidget() != _filtersView)
            continue;
        double height = kCollapsedSectionHeight;
        QWidget* cloud = controller->cloudView() ? controller->cloudView()->cloudWidget() : nullptr;
        if (controller->sectionDisclosed())
            height = controller->disclosedHeight();
        if (cloud)
            cloud->setVisible(controller->sectionDisclosed());
        controller->setGeometry(controller->x(), int(y), controller->width(), int(height));
        y += height;
    }
    return y;
}
