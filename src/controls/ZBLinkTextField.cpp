/*
 * Paints a label's text as a link whose look hangs on one flag. Entering, leaving and setting the
 * text all go through showTextAsHighlightedLink, which keeps the flag, the underline and the
 * repaint in step, while linkColour reads the flag at paint time.
 */
#include "controls/ZBLinkTextField.h"

#include "controls/ControlDrawing.h"

#include <QMouseEvent>
#include <QPainter>

ZBLinkTextField::ZBLinkTextField(QWidget* parent) : QLabel(parent)
{
    // paintEvent draws the raw text, so the label must not measure it as rich text.
    setTextFormat(Qt::PlainText);
    showTextAsHighlightedLink(false);
}

void ZBLinkTextField::setStringValue(const QString& text)
{
    setText(text);
    // New text drops the highlight even under the pointer; it returns at the next entry.
    showTextAsHighlightedLink(false);
}

void ZBLinkTextField::showTextAsHighlightedLink(bool highlighted)
{
    highlightedLook = highlighted;
    QFont underlined = font();
    underlined.setUnderline(highlighted);
    setFont(underlined);
    update();
}

QColor ZBLinkTextField::linkColour() const
{
    const QPalette& colours = palette();
    // Some desktops darken the window but keep the light palette's blue links.
    return ControlDrawing::legibleOn(colours.color(highlightedLook ? QPalette::LinkVisited : QPalette::Link),
                                     colours.color(QPalette::Window), colours.color(QPalette::WindowText));
}

void ZBLinkTextField::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(linkColour());
    painter.setFont(font());
    // contentsRect leaves out the frame but not the label's margin, which is taken off here.
    const int inset = margin();
    painter.drawText(contentsRect().adjusted(inset, inset, -inset, -inset), int(alignment()) | Qt::TextSingleLine, text());
}

void ZBLinkTextField::mousePressEvent(QMouseEvent* event)
{
    if (isEnabled()) {
        event->accept();
        // Sent on the press, without waiting for the release.
        emit triggered(this);
        return;
    }
    QLabel::mousePressEvent(event);
    showTextAsHighlightedLink(false);
}

void ZBLinkTextField::enterEvent(QEnterEvent* event)
{
    showTextAsHighlightedLink(true);
    QLabel::enterEvent(event);
}

void ZBLinkTextField::leaveEvent(QEvent* event)
{
    showTextAsHighlightedLink(false);
    QLabel::leaveEvent(event);
}

#include "moc_ZBLinkTextField.cpp"
