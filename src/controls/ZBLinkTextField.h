#pragma once

// A text field drawn as a hyperlink in the palette's link colour, turning to its visited-link colour
// and underlined while the pointer is over it, either made legible on the window colour; a click on an enabled field sends its action (the triggered signal). urlPath is kept for the
// owner; the field does not use it. Main thread only.

#include <QLabel>

class ZBLinkTextField : public QLabel {
    Q_OBJECT
public:
    explicit ZBLinkTextField(QWidget* parent = nullptr);

    void setStringValue(const QString& text);
    QString urlPath() const { return urlPathValue; }
    void setUrlPath(const QString& path) { urlPathValue = path; }
    void showTextAsHighlightedLink(bool highlighted);
    bool isHighlighted() const { return highlightedLook; }
    // The colour the text is drawn in now.
    QColor linkColour() const;

signals:
    void triggered(ZBLinkTextField* sender);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString urlPathValue;
    bool highlightedLook = false;
};
