#include "controls/ZBLinkTextField.h"

#include <QMouseEvent>

ZBLinkTextField::ZBLinkTextField(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    showTextAsHighlightedLink(false);
}

void ZBLinkTextField::setStringValue(const QString& text)
{
    setText(text);
    showTextAsHighlightedLink(false);
}

void ZBLinkTextField::showTextAsHighlightedLink(bool highlighted)
{
    highlightedLook = highlighted;
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, highlighted ? QColor(128, 0, 128) : QColor(0, 0, 255));
    setPalette(colours);
    QFont underlined = font();
    underlined.setUnderline(highlighted);
    setFont(underlined);
    update();
}

void ZBLinkTextField::mousePressEvent(QMouseEvent* event)
{
    if (isEnabled()) {
        event->accept();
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
