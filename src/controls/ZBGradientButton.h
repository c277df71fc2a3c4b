#pragma once

// A push button drawn from three-part images ("ButtonLeft", "ButtonMiddle", "ButtonRight" and
// their "-Pressed" and "-Disabled" forms) that pops up its menu, when it has one, instead of
// clicking. The cell does the drawing; its geometry is a pure function so it can be checked.
// Main thread only.

#include <QAbstractButton>
#include <QPixmap>
#include <QPointer>

#include <QMenu>
class ZBGradientButton;

class ZBGradientButtonCell {
public:
    enum class ImagePosition { ImageOnly, ImageLeft, ImageAbove };
    // How an "on" state shows: by the contents (the alternate image) or by the background (the
    // pressed images). Values as the platform numbers them.
    static constexpr int kShowStateByContents = 1;
    static constexpr int kShowStateByBackground = 12;

    struct Layout {
        QRectF imageRect;  // empty when there is no image
        QRectF titleRect;  // empty when there is no title
    };
    // Where the image and a title of titleSize (already fitted to the frame less 10 on each
    // side) go in frame: a left image 8 from the left edge and the title 5 right of it, else the
    // title and image centred together; the title 2 below the top when the frame is 18 high or
    // less, else centred; the image centred vertically, 5 left of the title.
    static Layout layoutFor(const QRectF& frame, QSizeF imageSize, QSizeF titleSize, bool imageLeft);

    void drawInteriorWithFrame(QPainter& painter, const QRectF& frame, const ZBGradientButton& view) const;

    bool isDragTarget() const { return dragTarget; }
    void setIsDragTarget(bool target) { dragTarget = target; }

private:
    bool dragTarget = false;
};

class ZBGradientButton : public QAbstractButton {
    Q_OBJECT
public:
    using ImagePosition = ZBGradientButtonCell::ImagePosition;

    explicit ZBGradientButton(QWidget* parent = nullptr);

    ZBGradientButtonCell& cell() { return buttonCell; }
    const ZBGradientButtonCell& cell() const { return buttonCell; }

    QPixmap image() const { return imageValue; }
    void setImage(const QPixmap& image);
    QPixmap alternateImage() const { return alternateImageValue; }
    void setAlternateImage(const QPixmap& image);
    ImagePosition imagePosition() const { return imagePositionValue; }
    void setImagePosition(ImagePosition position);
    int showsStateBy() const { return showsStateByValue; }
    void setShowsStateBy(int mask);
    QMenu* menu() const { return menuRef; }
    void setMenu(QMenu* menu) { menuRef = menu; }
    void setIsDragTarget(bool target);

    QSize sizeHint() const override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    ZBGradientButtonCell buttonCell;
    QPixmap imageValue;
    QPixmap alternateImageValue;
    ImagePosition imagePositionValue = ImagePosition::ImageOnly;
    int showsStateByValue = 0;
    QPointer<QMenu> menuRef;
};
