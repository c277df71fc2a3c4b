#pragma once

// A layer that shows one line of text: font, pixel size, colour and alignment. Its preferred
// size is the text's, so a constraint layout manager sizes it to its text. The text is drawn
// once into an image that is kept until the text or its look changes.

#include "platform/layers/Layer.h"

#include <QFont>

class TextLayer : public Layer {
public:
    enum class Alignment { Left, Right, Center };

    static std::shared_ptr<TextLayer> create(const QString& name = {});

    const QString& string() const { return m_string; }
    void setString(const QString& string);
    const QFont& font() const { return m_font; }
    void setFont(const QFont& font);       // its pixel size is set by setFontSize
    double fontSize() const { return m_fontSize; }
    void setFontSize(double pixels);
    const QColor& foregroundColor() const { return m_foregroundColor; }
    void setForegroundColor(const QColor& colour);
    Alignment alignmentMode() const { return m_alignment; }
    void setAlignmentMode(Alignment alignment);

    QSizeF preferredFrameSize() const override;
    // The text as drawn (transparent around the glyphs), at the given device pixel ratio.
    QImage textImage(qreal devicePixelRatio = 1.0) const;

protected:
    explicit TextLayer(const QString& name);
    void drawContents(QPainter& painter, const QTransform& toDevice) const override;

private:
    QFont effectiveFont() const;
    void textChanged();

    QString m_string;
    QFont m_font;
    double m_fontSize = 36.0;
    QColor m_foregroundColor = Qt::white;
    Alignment m_alignment = Alignment::Left;
    mutable QImage m_image;
    mutable bool m_imageValid = false;
};
