#pragma once

// A tree of flat layers placed in 3D, in place of the desktop's layer-animation framework.
//
// Each layer has bounds (its own coordinates, y upwards), a position of its anchor point in the
// superlayer's coordinates, a 4x4 transform about the anchor point and a sublayer transform that
// applies to all its sublayers (perspective goes there: set m(3, 2) to -1 / eye distance), a z
// position, opacity, hidden flag, background, corner radius, border, image contents placed by a
// gravity, a double-sided flag (a layer that is not double-sided is not drawn or hit, with its
// sublayers, while its back faces the viewer) and free key-value storage.
//
// Model values are what the setters store. Animations (KeyframeAnimation, added under a key that
// replaces an earlier one) never change them: the presentation values, computed from the
// animations at a time of the AnimationClock, are what is drawn and what hit tests and
// conversions on LayerTree::Presentation see. A change of position or opacity animates
// implicitly unless actions are disabled (LayerTransaction).
//
// Layers are shared objects: the tree holds its sublayers; superlayer() is a plain back pointer
// cleared when a layer is removed. Main thread only.

#include "platform/layers/AnimationClock.h"
#include "platform/layers/KeyframeAnimation.h"
#include "platform/layers/LayerConstraint.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QMatrix4x4>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QTransform>
#include <QVariant>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class Layer;
class QPainter;

enum class LayerTree { Model, Presentation };

// Where contents sit in the bounds. Top is the maximum y (the coordinates are y upwards); the
// named edges and corners show the image at its own size, the Resize kinds scale it.
enum class ContentsGravity {
    Center, Top, Bottom, Left, Right, TopLeft, TopRight, BottomLeft, BottomRight,
    Resize, ResizeAspect, ResizeAspectFill,
};

struct LayerValues {
    QRectF bounds;
    QPointF position;
    QPointF anchorPoint{0.5, 0.5};
    double zPosition = 0.0;
    QMatrix4x4 transform;
    QMatrix4x4 sublayerTransform;
    double opacity = 1.0;
    bool hidden = false;

    // The anchor point in the layer's own coordinates.
    QPointF anchorInBounds() const;
    // Maps the layer's coordinates into its superlayer's (before the superlayer's sublayer transform).
    QMatrix4x4 toSuperlayer() const;
    // The superlayer's sublayer transform about its anchor point, applied to every sublayer.
    QMatrix4x4 sublayerMatrix() const;
};

// Places the sublayers of a layer whenever it is laid out.
class LayoutManager {
public:
    virtual ~LayoutManager() = default;
    virtual void layoutSublayersOfLayer(Layer& layer) = 0;
};

class Layer : public std::enable_shared_from_this<Layer> {
public:
    using LayerPtr = std::shared_ptr<Layer>;

    static LayerPtr create(const QString& name = {});
    virtual ~Layer();
    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;

    const QString& name() const { return m_name; }
    void setName(const QString& name) { m_name = name; }

    // --- Tree ---
    Layer* superlayer() const { return m_superlayer; }
    const std::vector<LayerPtr>& sublayers() const { return m_sublayers; }
    // Adding a layer that has a superlayer moves it.
    void addSublayer(const LayerPtr& layer);
    void insertSublayer(const LayerPtr& layer, size_t index);
    void removeFromSuperlayer();
    void setSublayers(std::vector<LayerPtr> layers);
    // The first sublayer of that name, or nullptr.
    Layer* sublayerNamed(const QString& name) const;
    // The top of the tree this layer is in (itself when it has no superlayer).
    Layer* topLayer();

    // --- Geometry (model values) ---
    const QRectF& bounds() const { return m_model.bounds; }
    void setBounds(const QRectF& bounds);
    const QPointF& position() const { return m_model.position; }
    void setPosition(const QPointF& position);
    const QPointF& anchorPoint() const { return m_model.anchorPoint; }
    void setAnchorPoint(const QPointF& anchorPoint);
    double zPosition() const { return m_model.zPosition; }
    void setZPosition(double zPosition);
    const QMatrix4x4& transform() const { return m_model.transform; }
    void setTransform(const QMatrix4x4& transform);
    const QMatrix4x4& sublayerTransform() const { return m_model.sublayerTransform; }
    void setSublayerTransform(const QMatrix4x4& transform);
    // The box the transformed bounds take in the superlayer. Setting it on a transformed layer
    // only moves the layer.
    QRectF frame() const;
    void setFrame(const QRectF& frame);

    double opacity() const { return m_model.opacity; }
    void setOpacity(double opacity);
    bool isHidden() const { return m_model.hidden; }
    void setHidden(bool hidden);

    // --- Appearance ---
    const QColor& backgroundColor() const { return m_backgroundColor; } // invalid: none
    void setBackgroundColor(const QColor& colour);
    double cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(double radius);
    double borderWidth() const { return m_borderWidth; }
    void setBorderWidth(double width);
    const QColor& borderColor() const { return m_borderColor; }
    void setBorderColor(const QColor& colour);
    // Shared images are compared by their cache key, so setting the same image again is no change.
    const QImage& contents() const { return m_contents; }
    void setContents(const QImage& image);
    ContentsGravity contentsGravity() const { return m_contentsGravity; }
    void setContentsGravity(ContentsGravity gravity);
    bool isDoubleSided() const { return m_doubleSided; }
    void setDoubleSided(bool doubleSided);

    // --- Key-value storage ---
    QVariant valueForKey(const QString& key) const { return m_values.value(key); }
    void setValueForKey(const QVariant& value, const QString& key); // an invalid value removes

    // --- Layout ---
    LayoutManager* layoutManager() const { return m_layoutManager.get(); }
    void setLayoutManager(std::shared_ptr<LayoutManager> manager);
    const std::vector<LayerConstraint>& constraints() const { return m_constraints; }
    void addConstraint(const LayerConstraint& constraint);
    void setNeedsLayout();
    bool needsLayout() const { return m_needsLayout; }
    // Lays out this layer when it needs it, then every sublayer that does, top down. Layout sets
    // geometry with actions disabled.
    void layoutIfNeeded();
    // The size a layout manager gives the layer where its constraints leave the size open: the
    // bounds' size here, the text's size for text layers.
    virtual QSizeF preferredFrameSize() const;

    // --- Animations ---
    // Starts the animation (its begin time set to now when 0) under key, replacing an animation
    // under the same key; an empty key gets one of its own. Returns false, adding nothing, for a
    // key path that cannot animate.
    bool addAnimation(KeyframeAnimation animation, const QString& key = {});
    void removeAnimationForKey(const QString& key);
    void removeAllAnimations();
    const KeyframeAnimation* animationForKey(const QString& key) const;
    QStringList animationKeys() const;
    int animationCount() const { return int(m_animations.size()); }
    // Drops animations that are removed on completion and have ended by now.
    void removeFinishedAnimations(double now);

    // --- Presentation ---
    const LayerValues& modelValues() const { return m_model; }
    LayerValues presentationValues(double now) const;
    LayerValues values(LayerTree tree, double now) const;

    // --- Conversion and hit testing (through 3D transforms, projected onto each layer's plane) ---
    QPointF convertPointTo(const QPointF& point, const Layer* to, LayerTree tree = LayerTree::Model) const;
    QPointF convertPointFrom(const QPointF& point, const Layer* from, LayerTree tree = LayerTree::Model) const;
    QRectF convertRectTo(const QRectF& rect, const Layer* to, LayerTree tree = LayerTree::Model) const;
    // The deepest layer drawn at a point of this layer's coordinates, the nearest one where
    // layers overlap; hidden layers and back faces that are not double-sided are never hit. This
    // layer itself when only its bounds hold the point; nullptr when nothing does.
    Layer* hitTest(const QPointF& point, LayerTree tree = LayerTree::Presentation);
    // Maps this layer's coordinates into the coordinates of the top of its tree.
    QMatrix4x4 matrixToTop(LayerTree tree, double now) const;

    // --- Drawing ---
    // Draws this layer alone (background, contents, border) in its own coordinates; toDevice maps
    // them to the painter's device.
    void draw(QPainter& painter, const QTransform& toDevice) const;
    // The rectangle its drawing covers: the bounds and any contents shown beyond them.
    virtual QRectF drawnRect() const;

    // --- Changes, for hosts and drawing caches ---
    // A number that grows whenever anything in this layer or below it changes.
    quint64 subtreeGeneration() const { return m_subtreeGeneration; }
    // Installed animations in this layer and below it.
    int subtreeAnimationCount() const { return m_subtreeAnimations; }
    // The latest end of the animations installed in this layer or below it now: an animation
    // removed or replaced (a long spin stopped short) no longer counts.
    double latestAnimationEnd() const;
    // Called after any change in the tree below this layer (set on the top layer by its host).
    void setChangeObserver(std::function<void()> observer) { m_changeObserver = std::move(observer); }

    // A drawing cache of the layer's subtree, owned by the renderer.
    struct CompositeCache {
        quint64 generation = 0;
        bool cacheable = false;
        QImage image;
        QRectF rect;
        QImage reduced; // image at half its density, made when a sparser paint asks for it
    };
    CompositeCache& compositeCache() const { return m_composite; }

protected:
    explicit Layer(const QString& name);
    // Marks this layer and its ancestors changed and tells the tree's observer.
    void changed();
    // Draws what a subclass shows over the contents, in the layer's own coordinates.
    virtual void drawContents(QPainter& painter, const QTransform& toDevice) const;

private:
    void attach(const LayerPtr& layer);
    void detach(Layer* layer);
    void adjustAnimationCount(int delta);
    // The installed animations here or below changed: the latest end is worked out again when asked.
    void animationEndsChanged();
    bool animatesImplicitly() const;
    void animateImplicitly(const QString& keyPath, const QVariant& from, const QVariant& to);

    QString m_name;
    Layer* m_superlayer = nullptr;
    std::vector<LayerPtr> m_sublayers;
    LayerValues m_model;
    QColor m_backgroundColor;
    double m_cornerRadius = 0.0;
    double m_borderWidth = 0.0;
    QColor m_borderColor = Qt::black;
    QImage m_contents;
    ContentsGravity m_contentsGravity = ContentsGravity::Resize;
    bool m_doubleSided = true;
    QHash<QString, QVariant> m_values;
    std::shared_ptr<LayoutManager> m_layoutManager;
    std::vector<LayerConstraint> m_constraints;
    bool m_needsLayout = false;
    bool m_descendantNeedsLayout = false;
    std::vector<std::pair<QString, KeyframeAnimation>> m_animations;
    int m_subtreeAnimations = 0;
    mutable double m_latestAnimationEnd = 0.0;
    mutable bool m_latestAnimationEndStale = false;
    quint64 m_subtreeGeneration = 0;
    std::function<void()> m_changeObserver;
    mutable CompositeCache m_composite;
};

// Draws image upright into rect given in y-up coordinates that toDevice maps to the device.
void drawImageUpright(QPainter& painter, const QTransform& toDevice, const QRectF& rect, const QImage& image);
// Device pixels per point of what the painter paints on: the image a widget is drawn into, not
// the widget's screen, when the painting is redirected.
qreal pixelRatioOf(const QPainter& painter);
// Where contents of imageSize sit in bounds for a gravity.
QRectF contentsRect(const QRectF& bounds, QSizeF imageSize, ContentsGravity gravity);
