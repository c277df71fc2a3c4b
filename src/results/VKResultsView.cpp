#include "results/VKResultsView.h"

#include "wheel/ZBCAController.h"

VKResultsView::VKResultsView(VKResultsSectionViewController* sectionViewController, double screenWidth, QWidget* parent)
    : LayerHostWidget(parent)
    , m_sectionViewController(sectionViewController)
{
    m_caController = std::make_unique<ZBCAController>(this, screenWidth);
}

VKResultsView::~VKResultsView() = default;

void VKResultsView::startCruisingWithRate(double rate)
{
    m_caController->cruise(rate, 300.0);
}

#include "moc_VKResultsView.cpp"
