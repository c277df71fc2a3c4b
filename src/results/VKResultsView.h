#pragma once

// The view of the results pane that hosts the wheel: it makes and owns the wheel controller, whose
// layer tree it draws.
//
// Main thread.

#include "platform/layers/LayerHostWidget.h"

#include <memory>

class VKResultsSectionViewController;
class ZBCAController;

class VKResultsView : public LayerHostWidget {
    Q_OBJECT
public:
    // screenWidth sizes the wheel (0: the width of the view's screen).
    explicit VKResultsView(VKResultsSectionViewController* sectionViewController, double screenWidth = 0.0,
                           QWidget* parent = nullptr);
    ~VKResultsView() override;

    VKResultsSectionViewController* sectionViewController() const { return m_sectionViewController; }
    ZBCAController* caController() const { return m_caController.get(); }

    // Turns the wheel at rate results a second for up to 300 s.
    void startCruisingWithRate(double rate);

private:
    VKResultsSectionViewController* m_sectionViewController;
    std::unique_ptr<ZBCAController> m_caController;
};
