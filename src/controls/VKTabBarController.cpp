#include "controls/VKTabBarController.h"

#include "controls/ControlDrawing.h"
#include "controls/VKTabButton.h"

#include <QEvent>
#include <QMenu>
#include <QWidget>

#include <algorithm>

namespace {

const QString kTabFontFamily = QStringLiteral("Lucida Grande");

} // namespace

void VKTabBarDelegate::tabBarSelectionDidChangeTo(VKTabBarController*, VKTabButton*) {}
void VKTabBarDelegate::tabBarButtonDidClose(VKTabBarController*, VKTabButton*) {}

VKTabBarController::VKTabBarController(QObject* parent) : QObject(parent)
{
    tabButtons.reserve(10);
}

void VKTabBarController::tabBarViewSizeChanged()
{
    if (!tabBarViewRef || !overflowButtonRef)
        return;
    QWidget& strip = *tabBarViewRef;
    VKOverflowButton& overflow = *overflowButtonRef;
    // The overflow button keeps its distance from the strip's right and bottom edges.
    overflow.move(strip.width() - overflow.width() - kOverflowMargin, strip.height() - overflow.height() - kOverflowMargin);
    overflow.hide();
    const int stripWidth = strip.width();
    const int limit = overflow.x() - kOverflowGap;
    const int count = int(tabButtons.size());
    if (count == 0) {
        hideViewsPast(stripWidth);
        return;
    }
    // The tabs share the room from the first tab's left edge to the strip's right edge; when they
    // would be narrower than the least width, as many as fit share the room before the overflow button.
    const int room = stripWidth - kFirstTabX;
    int tabWidth = room / count;
    int shown = count;
    if (tabWidth > kMaxTabWidth) {
        tabWidth = kMaxTabWidth;
    } else if (tabWidth < kMinTabWidth) {
        shown = (limit - kFirstTabX) / kMinTabWidth;
        // Not even one tab fits before the overflow button: at the least width every tab passes
        // the limit, so all of them go into the menu below.
        tabWidth = shown < 1 ? kMinTabWidth : (limit - kFirstTabX) / shown;
    }
    const QList<VKTabButton*> order = layoutOrder(shown);
    const int top = strip.height() - kTabHeight;
    for (int i = 0; i < count; ++i)
        order[i]->setGeometry(kFirstTabX + i * tabWidth, top, tabWidth, kTabHeight);
    updateLines();
    if (hideViewsPast(stripWidth)) {
        overflow.show();
        overflow.raise();
        hideViewsPast(limit);
    }
}

QList<VKTabButton*> VKTabBarController::layoutOrder(int shown) const
{
    QList<VKTabButton*> order = tabButtons;
    VKTabButton* selected = selectedButton();
    const int at = int(order.indexOf(selected));
    // A selected tab past the shown ones takes the last shown place, so that it is always in view.
    if (selected && shown >= 1 && at >= shown) {
        order.removeAt(at);
        order.insert(shown - 1, selected);
    }
    return order;
}

void VKTabBarController::updateLines()
{
    // Tabs left to right as they are laid out, which is not always the order they were added in.
    QList<VKTabButton*> placed = tabButtons;
    std::stable_sort(placed.begin(), placed.end(), [](VKTabButton* a, VKTabButton* b) { return a->x() < b->x(); });
    const int count = int(placed.size());
    for (int i = 0; i < count; ++i) {
        const bool nextIsSelected = i + 1 < count && placed[i + 1]->isChecked();
        placed[i]->setLineRight(!nextIsSelected);
    }
}

bool VKTabBarController::hideViewsPast(double limit)
{
    auto* menu = new QMenu(QString(), overflowButtonRef);
    bool hidAny = false;
    for (VKTabButton* tab : std::as_const(tabButtons)) {
        const bool past = tab->x() + tab->width() > limit;
        tab->setVisible(!past);
        if (!past)
            continue;
        hidAny = true;
        QAction* item = menu->addAction(tab->text());
        QPointer<VKTabButton> chosen(tab);
        connect(item, &QAction::triggered, this, [this, chosen] {
            if (chosen)
                buttonAction(chosen);
        });
    }
    if (overflowButtonRef)
        overflowButtonRef->setMenu(menu);
    else
        delete menu;
    return hidAny;
}

VKTabButton* VKTabBarController::selectedButton() const
{
    for (VKTabButton* tab : tabButtons)
        if (tab->isChecked())
            return tab;
    return nullptr;
}

void VKTabBarController::closeButtonAction(VKTabButton* button)
{
    removeButton(button);
    if (delegateRef)
        delegateRef->tabBarButtonDidClose(this, button);
    setSelectedButton(selectedButton(), true);
    if (tabBarViewRef)
        tabBarViewRef->update();
}

void VKTabBarController::removeButton(VKTabButton* button)
{
    if (!tabButtons.removeOne(button))
        return;
    button->hide();
    button->setParent(nullptr);
    button->deleteLater();
    tabBarViewSizeChanged();
}

void VKTabBarController::buttonAction(VKTabButton* sender)
{
    setSelectedButton(sender, false);
}

void VKTabBarController::setSelectedButton(VKTabButton* button, bool doItSilently)
{
    for (VKTabButton* tab : std::as_const(tabButtons))
        tab->setChecked(tab == button);
    // A tab chosen from the overflow menu is brought into view.
    if (button && button->isHidden())
        tabBarViewSizeChanged();
    updateLines();
    if (!doItSilently && delegateRef)
        delegateRef->tabBarSelectionDidChangeTo(this, button);
}

void VKTabBarController::setTabBarView(QWidget* view)
{
    if (tabBarViewRef)
        tabBarViewRef->removeEventFilter(this);
    tabBarViewRef = view;
    if (!view)
        return;
    view->installEventFilter(this);
    connect(view, &QObject::destroyed, this, [this] { tabButtons.clear(); });
    auto* overflow = new VKOverflowButton(view);
    overflow->setImageNamed(QStringLiteral("tabbarClipIndicator.tif"));
    overflow->setToolTip(QString());
    overflow->move(view->width() - overflow->width() - kOverflowMargin, view->height() - overflow->height() - kOverflowMargin);
    overflow->hide();
    overflowButtonRef = overflow;
}

VKTabButton* VKTabBarController::addTabButton(const QString& title, const QPixmap& image)
{
    if (!tabBarViewRef)
        return nullptr;
    auto* tab = new VKTabButton(tabBarViewRef);
    tab->setGeometry(0, 0, 100, kTabHeight);
    setupTabButton(tab);
    tab->setText(title);
    tab->setImage(image);
    tabBarViewSizeChanged();
    tabBarViewRef->update();
    return tab;
}

void VKTabBarController::setupTabButton(VKTabButton* button)
{
    button->setLineRight(true);
    button->setCheckable(true);
    connect(button, &VKTabButton::clicked, this, [this, button] { buttonAction(button); });
    button->setFont(ControlDrawing::font(kTabFontFamily, kTitlePixelSize));
    button->setParent(tabBarViewRef);
    button->show();
    tabButtons.append(button);
}

bool VKTabBarController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == tabBarViewRef && event->type() == QEvent::Resize)
        tabBarViewSizeChanged();
    return QObject::eventFilter(watched, event);
}

#include "moc_VKTabBarController.cpp"
