#pragma once

// A count badge: a short text in a filled lozenge (a rectangle with half-circle ends), right-
// aligned in the view and centred vertically. The drawing is shared so any view can draw one.
// Main thread only.

#include <QWidget>

class QPainter;

class VKLozengeView : public QWidget {
    Q_OBJECT
public:
    explicit VKLozengeView(QWidget* parent = nullptr);

    QString stringValue() const { return value; }
    // Redraws only when the text changes.
    void setStringValue(const QString& string);
    void setIntValue(int number);

    // Draws the text in a lozenge touching rect's right edge, centred vertically: white text on
    // blue (darker blue when highlighted), or dark grey on white when inversed. Returns the
    // lozenge's size: the text's width plus 10, the text's height. A rect narrower than that
    // lets the lozenge reach past its left edge.
    static QSizeF drawFrequencyStringInBlueLozenge(QPainter& painter, const QString& string, const QRectF& rect,
                                                   bool inversed, bool useHighlightColour);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString value;
};
