#include "searchclient/VKSectionViewController.h"

#include "searchclient/VKSearchController.h"
#include "searchclient/VKSection.h"
#include "searchclient/VKSectionCloud.h"
#include "searchclient/VKSectionWindow.h"

#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QPushButton>

namespace {

// The title row's geometry: a margin on both sides, the title and summary on one line, the filter
// field at the right edge, the separator line under them.
constexpr int kMargin = 8;
constexpr int kTitleTop = 6;
constexpr int kTitleHeight = 18;
constexpr int kSummaryGap = 6;
constexpr int kFilterFieldWidth = 110;
constexpr int kFilterFieldHeight = 22;
constexpr int kFilterFieldTop = 4;
constexpr int kLineTop = 28;

// A thin separator in the palette's mid tone, so it reads in light and dark palettes alike.
class SectionLineView : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), palette().color(QPalette::Mid));
    }
};

QFont pixelFont(const QFont& base, int pixelSize, bool bold)
{
    QFont font = base;
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

} // namespace

VKSectionViewController::VKSectionViewController(QWidget* parent)
    : QWidget(parent)
    , _section(VKSection::create())
{
    _section->setSectionViewController(this);
}

VKSectionViewController::~VKSectionViewController()
{
    _section->cancelAllPendingRequests();
    _section->setSectionViewController(nullptr);
}

void VKSectionViewController::buildTitleRow(const QString& title)
{
    _titleTextField = new QLabel(title, this);
    _titleTextField->setFont(pixelFont(font(), 12, true));
    _titleTextField->adjustSize();
    _titleTextField->move(kMargin, kTitleTop);
    _titleTextField->setCursor(Qt::PointingHandCursor);
    _titleTextField->installEventFilter(this);

    _summaryControl = new QPushButton(this);
    _summaryControl->setFlat(true);
    // Beside the title, not centred in the room left before the filter field.
    _summaryControl->setStyleSheet(QStringLiteral("QPushButton { text-align: left; border: none; padding: 0px 2px; }"));
    _summaryControl->setFont(pixelFont(font(), 11, false));
    _summaryControl->setFocusPolicy(Qt::NoFocus);
    applySummaryColour();
    _summaryControl->setGeometry(_titleTextField->geometry().right() + 1 + kSummaryGap, kTitleTop - 1, 0, kTitleHeight + 2);
    _summaryControl->hide();

    _filterTextField = new QLineEdit(this);
    _filterTextField->setFont(pixelFont(font(), 11, false));
    _filterTextField->setClearButtonEnabled(true);
    // Only the user's edits filter: a text set by the program must not ask the server again.
    connect(_filterTextField, &QLineEdit::textEdited, this, [this](const QString& text) { _section->setFilterString(text); });
    connect(_filterTextField, &QLineEdit::returnPressed, this, &VKSectionViewController::bestMatchAction);

    _lineView = new SectionLineView(this);

    if (width() < kMargin * 2 + kFilterFieldWidth)
        resize(300, int(kTitleRowHeight));
    _filterTextField->setGeometry(width() - kMargin - kFilterFieldWidth, kFilterFieldTop, kFilterFieldWidth, kFilterFieldHeight);
    _lineView->setGeometry(kMargin, kLineTop, 0, 1);
    _sectionDisclosed = true;
    layOutTitleRow();
    _disclosedHeight = float(height());
}

bool VKSectionViewController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _titleTextField && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        setSectionDisclosed(!_sectionDisclosed);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void VKSectionViewController::applySummaryColour()
{
    if (!_summaryControl)
        return;
    // The summary is secondary to the title: the palette's placeholder tone, not the text colour.
    QPalette summaryPalette = palette();
    summaryPalette.setColor(QPalette::ButtonText, summaryPalette.color(QPalette::PlaceholderText));
    _summaryControl->setPalette(summaryPalette);
}

void VKSectionViewController::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The summary's colour is set, not inherited: it follows a new palette (a dark one) here.
    if (event->type() == QEvent::PaletteChange)
        applySummaryColour();
}

void VKSectionViewController::setCloudView(VKSectionCloud* cloud)
{
    _cloudView = cloud;
    if (!cloud)
        return;
    QWidget* widget = cloud->cloudWidget();
    widget->setParent(this);
    widget->setGeometry(kMargin, int(kTitleRowHeight), std::max(0, width() - 2 * kMargin), std::max(0, height() - int(kTitleRowHeight)));
    widget->show();
}

void VKSectionViewController::fitCloudToWidth()
{
    // A hidden view hears of its new size only when shown; the cloud's width must not wait for that.
    if (_cloudView) {
        QWidget* widget = _cloudView->cloudWidget();
        widget->resize(std::max(0, width() - 2 * kMargin), widget->height());
    }
}

void VKSectionViewController::placeCloudAtBottom(float h)
{
    if (!_cloudView)
        return;
    QWidget* widget = _cloudView->cloudWidget();
    const int cloudHeight = int(std::ceil(h));
    widget->setGeometry(widget->x(), height() - cloudHeight, widget->width(), cloudHeight);
}

void VKSectionViewController::layOutTitleRow()
{
    if (!_filterTextField)
        return;
    const QRect field = _filterTextField->geometry();
    // Open, the summary and the line stop short of the filter field; closed, they run to its right edge.
    const int end = _sectionDisclosed ? field.x() - kGapBeforeFilterField : field.x() + field.width();
    for (QWidget* widget : {static_cast<QWidget*>(_summaryControl), _lineView}) {
        if (widget)
            widget->resize(std::max(0, end - widget->x()), widget->height());
    }
    _filterTextField->setVisible(_sectionDisclosed);
}

void VKSectionViewController::setSectionDisclosed(bool disclosed)
{
    if (disclosed == _sectionDisclosed)
        return;
    _sectionDisclosed = disclosed;
    layOutTitleRow();
    if (_browserWindowController)
        _browserWindowController->layoutViewControllers();
}

void VKSectionViewController::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (event->size().width() != event->oldSize().width()) {
        if (_filterTextField)
            _filterTextField->move(width() - kMargin - _filterTextField->width(), _filterTextField->y());
        layOutTitleRow();
        fitCloudToWidth();
    }
    // Only the height follows the items; the window moves the views itself while stacking them.
    if (_browserWindowController && event->size() != event->oldSize())
        _browserWindowController->sectionFrameDidChange(this);
}

void VKSectionViewController::itemClicked(const QVariantMap& item)
{
    if (item.isEmpty())
        return;
    _section->setFilterString(QString());
    if (_filterTextField)
        _filterTextField->clear();
    if (VKSearchController* controller = _section->searchController())
        controller->setSearchStateURL(item.value(QStringLiteral("url")).toString(), true);
}

void VKSectionViewController::bestMatchAction()
{
    // The match is asked for now, from the items and the filter of this moment.
    if (_cloudView)
        itemClicked(_cloudView->bestMatchItem());
    _section->setFilterString(QString());
    if (_filterTextField)
        _filterTextField->clear();
}

void VKSectionViewController::clearSectionAction()
{
    const QString clear = _section->replyValue("clearSection").toString();
    if (clear.isEmpty())
        return;
    if (VKSearchController* controller = _section->searchController())
        controller->setSearchStateURL(clear, true);
}

void VKSectionViewController::setSummaryText(const QString& text)
{
    if (_summaryControl)
        _summaryControl->setText(text);
}

void VKSectionViewController::sectionDictionaryUpdatedNotification(VKSection*)
{
    updateSummaryButton();
    if (_cloudView)
        _cloudView->dataChanged();
    sizeToFit();
    updateWindowTitle();
    update();
}

void VKSectionViewController::updateSummaryButton()
{
    if (!_summaryControl)
        return;
    const QString summary = _section->replyValue("sectionSummary").toString();
    if (!summary.isEmpty())
        setSummaryText(summary);
    _summaryControl->setVisible(!summary.isEmpty());
}

void VKSectionViewController::sizeToFit()
{
    if (!_cloudView)
        return;
    fitCloudToWidth();
    const float h = _cloudView->requiredHeightToFitAllTags();
    _disclosedHeight = h + kTitleRowHeight;
    resize(width(), int(std::ceil(_disclosedHeight)));
    placeCloudAtBottom(h);
}

bool VKSectionViewController::proposedDataOK(const PropertyList::PlistView&, const QString& requestURL)
{
    if (!_section->hasSectionDictionary() || _section->sectionReply().size() == 0)
        return true;
    return requestURL == _section->sectionURLStringWithFilter();
}

void VKSectionViewController::updateWindowTitle()
{
    QString title = _section->replyValue("searchDescription").toString();
    if (title.isEmpty())
        title = QStringLiteral("Vosk");
    QWidget* top = window();
    if (top && top->windowTitle() != title)
        top->setWindowTitle(title);
}

#include "moc_VKSectionViewController.cpp"
