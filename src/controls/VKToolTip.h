#pragma once

// The program's tooltips: a callout (CalloutWindow) around one view, shown at a spot and hidden
// again. VKSimpleToolTip shows one line of text in a label; the application makes one at start-up
// and every browser window shares it. The QW names are the same classes for the tag editor.
// Main thread only.

#include "controls/CalloutWindow.h"

#include <QObject>
#include <QPointer>
#include <QPointF>

class QLabel;
class QWidget;

// The placement of the shared tooltip: below the spot, arrow centred on its top edge.
inline constexpr int kSimpleToolTipPlacement = 11;

class VKToolTip : public QObject {
public:
    // The callout is made around view (which it takes as its child) pointing at no spot yet, at
    // distance 0, with no border and an arrow 10 high.
    VKToolTip(QWidget* view, int placement);
    ~VKToolTip() override;

    // The callout; null once a host window took it down with itself.
    CalloutWindow* window() const { return windowField; }
    void hide();
    // point is in view's coordinates; the tooltip moves into view's window and shows.
    void positionTooltipAt(QPointF point, QWidget* view);
    void positionTooltipAtScreenLocation(QPoint screenPoint);

protected:
    QPointer<CalloutWindow> windowField;
    QPointer<QWidget> view;
};

class VKSimpleToolTip : public VKToolTip {
public:
    // The field's text becomes " " (one blank): the text of a hidden tooltip.
    explicit VKSimpleToolTip(QLabel* textField, int placement = kSimpleToolTipPlacement);
    ~VKSimpleToolTip() override;

    QLabel* textField() const { return textFieldRef; }
    void setTextField(QLabel* field) { textFieldRef = field; }
    QString toolTipString() const;
    // A null string hides the tooltip (its text becomes " "); any other text replaces the shown
    // one and sizes the field to fit, without showing or moving the tooltip.
    void setTooltipString(const QString& text);

private:
    QPointer<QLabel> textFieldRef;
};

using QWToolTip = VKToolTip;
using QWSimpleToolTip = VKSimpleToolTip;
