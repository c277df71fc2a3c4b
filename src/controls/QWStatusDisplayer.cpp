/*
 * Shows one process-wide text bubble over whichever view the caller names. A show moves the bubble
 * into that view's window, sets the text, sizes and places the bubble, sends alpha to 1 and starts
 * a single-shot timer. When the timer runs out alpha goes to 0, and the end of that animation
 * hides the widget. The fill and both labels take their opacity from the same alpha.
 */
#include "controls/QWStatusDisplayer.h"

#include "controls/ControlDrawing.h"
#include "controls/NSWindowRusksAdditions.h"
#include "controls/OverlayHost.h"

#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kFractionFromTop = 0.2;
constexpr int kMinimumWidth = 220;

// Handed out by reference so that singleInstance can store a new widget in it. QPointer turns null
// when the widget is destroyed, so callers see a missing instance and not a dangling one.
QPointer<QWStatusDisplayer>& sSingleStatusInstance()
{
    static QPointer<QWStatusDisplayer> instance;
    return instance;
}

} // namespace

QWStatusDisplayer* QWStatusDisplayer::singleInstance()
{
    auto& instance = sSingleStatusInstance();
    if (!instance)
        instance = new QWStatusDisplayer;
    return instance;
}

bool QWStatusDisplayer::hasInstance()
{
    return !sSingleStatusInstance().isNull();
}

QWStatusDisplayer::QWStatusDisplayer()
    : mainTextField(new QLabel(this)), subTextField(new QLabel(this)), fade(new QPropertyAnimation(this, "alphaValue", this)),
      overlayHost(new OverlayHost(this))
{
    setObjectName(QStringLiteral("QWStatusDisplayer"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    mainTextField->setFont(ControlDrawing::systemFont(14));
    mainTextField->setAlignment(Qt::AlignCenter);
    mainTextField->setWordWrap(true);
    subTextField->setFont(ControlDrawing::systemFont(11));
    subTextField->setAlignment(Qt::AlignCenter);
    // A hidden widget takes no room in a layout, so the size hint counts only the main text until
    // this field is shown.
    subTextField->hide();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 14, 22, 14);
    layout->addWidget(mainTextField);
    layout->addWidget(subTextField);
    setAlphaValue(0.0);
    fade->setDuration(250);
    holdTimer.setSingleShot(true);
    connect(&holdTimer, &QTimer::timeout, this, &QWStatusDisplayer::stopShowingStatus);
    // This also fires when the bubble has finished appearing; the alpha test keeps it on screen
    // then.
    connect(fade, &QPropertyAnimation::finished, this, [this] {
        if (alpha <= 0)
            hide();
    });
    hide();
}

qreal QWStatusDisplayer::alphaValue() const
{
    return alpha;
}

void QWStatusDisplayer::setAlphaValue(qreal value)
{
    alpha = std::clamp(value, 0.0, 1.0);
    QColor text(Qt::white);
    text.setAlphaF(float(alpha));
    // The labels paint themselves, so the painter opacity set in paintEvent does not reach them;
    // their text colour has to carry alpha.
    for (QLabel* field : {mainTextField, subTextField}) {
        QPalette textPalette = field->palette();
        textPalette.setColor(QPalette::WindowText, text);
        field->setPalette(textPalette);
    }
    update();
}

void QWStatusDisplayer::setAnimationDuration(int milliseconds)
{
    fade->setDuration(milliseconds);
}

void QWStatusDisplayer::animateAlphaTo(qreal alpha)
{
    // Stopping early does not emit finished, so an interrupted fade-out cannot hide a bubble that
    // is being shown again.
    fade->stop();
    fade->setStartValue(alpha);
    fade->setEndValue(alpha);
    fade->start();
}

void QWStatusDisplayer::showStatusString(const QString& text, double seconds, QWidget* overView)
{
    if (!overView)
        return;
    overlayHost->setHost(overView);
    mainTextField->setText(text);
    const int textWidth = int(std::ceil(ControlDrawing::textSize(text, mainTextField->font()).width()));
    // 48 covers the side margins (2 x 22) plus 4 spare. In a 400 wide view, text 100 wide gives
    // 220 (the minimum), and text 500 wide gives 400, where it wraps.
    resize(std::max(kMinimumWidth, std::min(textWidth + 48, overView->width())), sizeHint().height());
    centreWindowOverViewPercentFromTop(*this, *overView, kFractionFromTop);
    // In a short view the bubble's bottom edge lies too near the top for all of it.
    keepWindowInsideView(*this, *overView);
    if (!isVisible())
        setAlphaValue(0.0);
    animateAlphaTo(1.0);
    show();
    raise();
    // Starting a running timer restarts it. 1.5 seconds becomes 1500 ms; a negative time counts as
    // 0.
    holdTimer.start(std::chrono::milliseconds(qint64(std::max(0.0, seconds) * 1000)));
}

void QWStatusDisplayer::stopShowingStatus()
{
    holdTimer.stop();
    animateAlphaTo(0.0);
}

void QWStatusDisplayer::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(alpha);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ControlDrawing::deviceGrey(0.1, 0.78));
    painter.drawRoundedRect(QRectF(rect()), 10, 10);
}

#include "moc_QWStatusDisplayer.cpp"
