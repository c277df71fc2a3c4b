// The chooser's layers: the panel, the highlight with the chosen application's name, and one icon
// with its number per application.

#include "chooser/VKLaunchController.h"

#include "chooser/VKLaunchView.h"
#include "platform/layers/LayerTransaction.h"
#include "platform/layers/TextLayer.h"

namespace {

constexpr double kNameWidth = 160.0;
constexpr double kNameHeight = 50.0;
constexpr double kNameGap = 7.0;   // between the highlight's bottom and the name's top
constexpr double kNumberGap = 12.0; // between an icon's bottom and its number's top
constexpr double kTextPixels = 16.0;

// Half transparent, so the grey grows denser where the panel, the highlight and the name box
// overlap.
QColor panelGrey()
{
    return QColor::fromRgbF(0.15f, 0.15f, 0.15f, 0.5f);
}

// The highlight sits over the icons' row below it; the names and numbers above their boxes.
constexpr double kBoxZ = 0.7;
constexpr double kTextZ = 0.2;

// The name labels the layer, which is how showAppAsSelected finds a number again; the text to show
// is set by the caller.
std::shared_ptr<TextLayer> makeText(const QString& name, const QColor& colour)
{
    auto text = TextLayer::create(name);
    text->setZPosition(kTextZ);
    text->setFontSize(kTextPixels);
    text->setForegroundColor(colour);
    text->setAlignmentMode(TextLayer::Alignment::Center);
    return text;
}

} // namespace

// Builds the layers that last as long as the controller. The highlight box and the name share one
// container, so moving the container carries both.
void VKLaunchController::addSelectionLayer()
{
    _rootLayer = Layer::create(QStringLiteral("launchRootLayer"));
    _rootLayer->setBackgroundColor(panelGrey());
    _rootLayer->setCornerRadius(20.0);

    _selectionContainerLayer = Layer::create(QStringLiteral("selectionContainerLayer"));
    _selectionContainerLayer->setZPosition(kBoxZ);
    _selectionContainerLayer->setBounds(QRectF(0, 0, kHighlightSide, kHighlightSide));

    _selectionLayer = Layer::create(QStringLiteral("selectionLayer"));
    _selectionLayer->setZPosition(kBoxZ);
    _selectionLayer->setBackgroundColor(panelGrey());
    _selectionLayer->setCornerRadius(10.0);
    _selectionLayer->setBorderWidth(3.0);
    _selectionLayer->setBorderColor(Qt::white);
    _selectionLayer->setBounds(_selectionContainerLayer->bounds());
    _selectionLayer->setPosition(_selectionContainerLayer->bounds().center());
    _selectionContainerLayer->addSublayer(_selectionLayer);

    _selectionTitleLayer = makeText(QStringLiteral("selectionTitleLayer"), Qt::white);
    _selectionTitleLayer->setBackgroundColor(panelGrey());
    _selectionTitleLayer->setCornerRadius(10.0);
    _selectionTitleLayer->setBounds(QRectF(0, 0, kNameWidth, kNameHeight));
    // The position is the box's centre and y runs upwards, so -7 - 25 = -32 puts the name below
    // the highlight. At 160 wide against 138, it juts out 11 on each side.
    _selectionTitleLayer->setPosition(QPointF(kHighlightSide / 2.0, -kNameGap - kNameHeight / 2.0));
    _selectionTitleLayer->setString(QStringLiteral("Test name"));
    _selectionContainerLayer->addSublayer(_selectionTitleLayer);

    _rootLayer->addSublayer(_selectionContainerLayer);
}

void VKLaunchController::resetLayersForImageApplications()
{
    LayerTransaction::Scope noActions(true);
    _appLayers.clear();
    // Replacing the sublayers with the container alone drops the old icons and keeps the
    // highlight.
    std::vector<std::shared_ptr<Layer>> kept{_selectionContainerLayer};
    _rootLayer->setSublayers(kept);
    // A sole application gets no number, and showAppAsSelected then finds none to hide.
    const bool numbered = m_applications.size() > 1;
    for (int i = 0; i < m_applications.size(); ++i) {
        auto icon = Layer::create(QStringLiteral("appIconLayer"));
        icon->setZPosition(kBoxZ);
        // The third icon (i = 2) starts at x = 20 + 286 = 306 and spans y 40 to 168, which leaves
        // 20 points above it in the panel.
        icon->setFrame(QRectF(kLeftMargin + kIconStep * i, kIconBottom, kIconSize, kIconSize));
        icon->setContents(m_applications.at(i).icon);
        if (numbered) {
            auto number = makeText(QStringLiteral("numberLayer"), QColor::fromRgbF(0.8f, 0.8f, 0.8f, 0.5f));
            number->setString(QString::number(i + 1));
            // Measured after the string is set, because the size depends on it.
            const QSizeF size = number->preferredFrameSize();
            number->setBounds(QRectF(QPointF(0, 0), size));
            number->setPosition(QPointF(kIconSize / 2.0, -kNumberGap - size.height() / 2.0));
            icon->addSublayer(number);
        }
        _rootLayer->addSublayer(icon);
        _appLayers.push_back(icon);
    }
}

void VKLaunchController::showAppAsSelected(int index, double duration)
{
    // For index 1, x is 143 + 20 + 64 = 227. The height 104 is the icon's middle, 40 + 64, so the
    // 138-point box shows 5 points around the icon on every side.
    const QPointF centre(index * kIconStep + kLeftMargin + kIconSize / 2.0, kHighlightMidY);
    LayerTransaction::Scope noActions(true);
    if (duration > 0.0 && _selectionContainerLayer->position() != centre) {
        KeyframeAnimation glide;
        glide.keyPath = QStringLiteral("position");
        // Starts from where the highlight is seen now, so a second step during a glide continues
        // from there instead of jumping to the first step's target.
        glide.values = {_selectionContainerLayer->presentationValues(AnimationClock::now()).position, centre};
        glide.timingFunctions = {TimingFunction(TimingFunction::Name::Default)};
        glide.duration = duration;
        _selectionContainerLayer->addAnimation(glide, QStringLiteral("position"));
    } else {
        // A glide still running would go on covering the position set below. This branch is also
        // taken when the target is unchanged, which cuts short a glide already heading there.
        _selectionContainerLayer->removeAnimationForKey(QStringLiteral("position"));
    }
    _selectionContainerLayer->setPosition(centre);
    // The name box lies where the chosen icon's number does, and the number would show through it.
    for (size_t i = 0; i < _appLayers.size(); ++i) {
        // Set on every icon, so the number hidden by the last choice comes back. Rebuilt layers
        // have new numbers, so the selection must be shown again after
        // resetLayersForImageApplications.
        if (Layer* number = _appLayers[i]->sublayerNamed(QStringLiteral("numberLayer")))
            number->setHidden(int(i) == index);
    }
    // An index outside the list leaves only the padding spaces as the name.
    const QString name = index >= 0 && index < m_applications.size() ? m_applications.at(index).displayName : QString();
    _selectionTitleLayer->setString(QStringLiteral("  ") + name + QStringLiteral("  "));
}

void VKLaunchController::sizeWindowToFitApplications()
{
    const qsizetype n = _applicationsArray.size();
    // Three applications give 384 + 2 * 15 + 40 = 454 points. With none, the max keeps the gap
    // term at 0 instead of -15, leaving just the two margins, 40.
    const double width = n * kIconSize + double(std::max<qsizetype>(n - 1, 0)) * (kIconStep - kIconSize) + 2 * kLeftMargin;
    launchViewMade().resize(int(width), int(kPanelHeight));
}
