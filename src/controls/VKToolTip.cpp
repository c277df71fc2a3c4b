/*
 * Shows a tip in a callout window that is created once, then moved and raised by the positioning
 * methods and hidden by hide. The simple variant puts its text in a label; setting a text does not
 * show the tip, but a null text hides it.
 */
#include "controls/VKToolTip.h"

#include "controls/CalloutWindow.h"

#include <QLabel>

namespace {

const QString kHiddenText = QStringLiteral(" ");

} // namespace

VKToolTip::VKToolTip(QWidget* view, int placement)
    : windowField(new CalloutWindow(view, QPoint(), placement, 0.0)), view(view)
{
    windowField->setBorderWidth(0.0);
    windowField->setArrowHeight(10.0);
}

VKToolTip::~VKToolTip()
{
    delete windowField.data();
}

void VKToolTip::hide()
{
    if (windowField)
        windowField->orderOut();
}

void VKToolTip::positionTooltipAt(QPointF point, QWidget* inView)
{
    if (!inView || !windowField)
        return;
    // The host window is set before the point is converted to screen coordinates and the callout
    // is shown.
    windowField->setHostWindow(inView->window());
    positionTooltipAtScreenLocation(inView->mapToGlobal(point.toPoint()));
}

void VKToolTip::positionTooltipAtScreenLocation(QPoint screenPoint)
{
    if (!windowField)
        return;
    // Placed before it is raised, so that it does not first appear at its old point.
    windowField->setAttachedPoint(screenPoint);
    windowField->orderFront();
}

VKSimpleToolTip::VKSimpleToolTip(QLabel* textField, int placement) : VKToolTip(textField, placement), textFieldRef(textField)
{
    if (textField)
        textField->setText(kHiddenText);
}

VKSimpleToolTip::~VKSimpleToolTip()
{
    textFieldRef = nullptr;
}

QString VKSimpleToolTip::toolTipString() const
{
    return textFieldRef ? textFieldRef->text() : QString();
}

void VKSimpleToolTip::setTooltipString(const QString& text)
{
    if (!textFieldRef)
        return;
    // Null hides the tip and leaves a single space in the label, which toolTipString then returns.
    // An empty string that is not null is set like any other text.
    if (text.isNull()) {
        if (textFieldRef->text() != kHiddenText)
            textFieldRef->setText(kHiddenText);
        if (windowField && windowField->isVisible())
            hide();
        return;
    }
    if (text == textFieldRef->text())
        return;
    textFieldRef->setText(text);
    textFieldRef->adjustSize();
}
