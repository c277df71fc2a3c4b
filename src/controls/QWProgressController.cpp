/*
 * Shows a window-modal sheet with a message, a progress bar and a Stop button while a long
 * operation runs. The operation shows the sheet, then calls incrementBy and updateRunLoop as it
 * works; updateRunLoop handles waiting events, which lets a click on Stop arrive, and returns
 * false once the sheet is gone. The attached flag marks a sheet that is up, and endSheet clears it
 * so that the ending runs once.
 */
#include "controls/QWProgressController.h"

#include "controls/ControlDrawing.h"
#include "platform/strings/StringTables.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

#include <climits>

namespace {

constexpr double kRedrawFraction = 0.005;
// The bar counts in fractions of an item, so that partial amounts show.
constexpr int kBarUnitsPerItem = 1000;
constexpr int kSheetWidth = 440;

} // namespace

QWProgressController::QWProgressController(QObject* target, CancelSelector selector, const QString& message,
                                           int numberOfItems, const QString& cancelButtonString)
    : cancelTargetRef(target), cancelSelector(std::move(selector)), statusField(new QLabel(message, this)),
      supplementaryInfo(new QLabel(this)), progressBar(new QProgressBar(this)),
      stopButton(new QPushButton(StringTables::localizedString(QStringLiteral("Stop")), this))
{
    setObjectName(QStringLiteral("QWProgressController"));
    setWindowTitle(message);
    setFixedWidth(kSheetWidth);
    statusField->setFont(ControlDrawing::systemFont(13));
    statusField->setWordWrap(true);
    supplementaryInfo->setFont(ControlDrawing::systemFont(11));
    supplementaryInfo->setForegroundRole(QPalette::PlaceholderText);
    supplementaryInfo->hide();
    progressBar->setTextVisible(false);
    connect(stopButton, &QPushButton::clicked, this, &QWProgressController::cancelAction);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(supplementaryInfo, 1);
    buttons->addStretch();
    buttons->addWidget(stopButton);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 16);
    layout->setSpacing(10);
    layout->addWidget(statusField);
    layout->addWidget(progressBar);
    layout->addLayout(buttons);

    stopButton->setVisible(target != nullptr);
    if (target && !cancelButtonString.isNull())
        stopButton->setText(cancelButtonString);
    if (numberOfItems == -1) {
        progressBar->setRange(0, 0);
    } else {
        // A bar of 0 to 0 would show as busy in Qt: an empty operation gets an empty bar instead.
        itemRange = std::max(0, numberOfItems);
        // Fewer units per item are used when the range would overflow an int: 5,000,000 items get
        // 429 units each instead of 1000.
        barScale = itemRange > 0 ? std::min(kBarUnitsPerItem, INT_MAX / itemRange) : 1;
        progressBar->setRange(0, std::max(1, itemRange * barScale));
        progressBar->setValue(0);
    }
}

QWProgressController::~QWProgressController()
{
    // With the target cleared first, endSheet cannot call the selector while this object is being
    // destroyed.
    cancelTargetRef = nullptr;
    if (attached)
        endSheet(0);
}

void QWProgressController::setCancelTarget(QObject* target)
{
    cancelTargetRef = target;
}

void QWProgressController::showProgressWindowModalForWindow(QWidget* window)
{
    if (attached)
        return;
    attached = true;
    // Changing the parent hides a widget, so this has to come before open().
    if (window)
        setParent(window->window(), Qt::Sheet | Qt::Dialog);
    setWindowModality(Qt::WindowModal);
    open();
    activateWindow();
}

void QWProgressController::cancelAction()
{
    // Set before the sheet ends, so that it already holds when the selector runs.
    stopped = true;
    endSheet(0);
}

void QWProgressController::endSheet(int returnCode)
{
    if (!attached)
        return;
    // Cleared before the selector is called, so a selector that ends the sheet again returns at
    // the check above.
    attached = false;
    progressSheetDidEnd(returnCode);
}

void QWProgressController::progressSheetDidEnd(int returnCode)
{
    if (cancelSelector && cancelTargetRef)
        cancelSelector();
    if (isVisible())
        done(returnCode);
}

double QWProgressController::barValue() const
{
    // Turns the bar's units back into items, to compare with the running total.
    return double(progressBar->value()) / barScale;
}

void QWProgressController::incrementBy(double amount)
{
    totalSoFarValue += amount;
    // A maximum of 0 is the busy bar for an unknown count: the total is kept but there is nothing
    // to move.
    if (progressBar->maximum() == 0)
        return;
    // An empty range has nothing to divide by: the bar simply takes the total.
    if (itemRange <= 0 || (totalSoFarValue - barValue()) / itemRange > kRedrawFraction)
        progressBar->setValue(int(std::clamp<double>(totalSoFarValue * barScale, 0, progressBar->maximum())));
}

bool QWProgressController::updateRunLoop()
{
    // Handling events can delete this controller, so members are touched only after self has been
    // checked.
    const QPointer<QWProgressController> self(this);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (!self)
        return false;
    // A pause of 100 microseconds lets further events arrive for the second pass.
    QThread::usleep(100);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    return self && attached && isVisible();
}

void QWProgressController::setSupplementaryInfo(const QString& text)
{
    // The text shares its row with the Stop button and is left out while there is a target to
    // cancel.
    if (cancelTargetRef)
        return;
    supplementaryInfo->setText(text);
    supplementaryInfo->show();
}

void QWProgressController::setPrompt(const QString& text)
{
    statusField->setText(text);
}

#include "moc_QWProgressController.cpp"
