#pragma once

// The strip of tabs above a browser window's upper pane. Lays its tabs out (75 to 175 wide, sharing
// the room from x 5 to the strip's right edge, on its bottom edge), keeps exactly one selected and
// tells its delegate when the user selects another. Tabs that do not fit are hidden and offered, in
// order, in the menu of an overflow button at the strip's right end; choosing one selects its tab
// as a click would and brings it into view in the last shown place.
// The controller neither owns the strip nor the delegate. Main thread only.

#include "controls/VKTabButton.h"

#include <QList>
#include <QObject>
#include <QPixmap>
#include <QPointer>

class QWidget;
class VKTabBarController;

// Both optional: the defaults do nothing.
class VKTabBarDelegate {
public:
    virtual ~VKTabBarDelegate() = default;
    virtual void tabBarSelectionDidChangeTo(VKTabBarController* tabBar, VKTabButton* button);
    virtual void tabBarButtonDidClose(VKTabBarController* tabBar, VKTabButton* button);
};

class VKTabBarController : public QObject {
    Q_OBJECT
public:
    static constexpr int kTabHeight = 21;
    static constexpr int kFirstTabX = 5;
    static constexpr int kMaxTabWidth = 175;
    static constexpr int kMinTabWidth = 75;
    static constexpr int kOverflowGap = 5;
    static constexpr int kOverflowMargin = 4;
    static constexpr int kTitlePixelSize = 10;

    explicit VKTabBarController(QObject* parent = nullptr);

    // Lays the tabs out for the strip's width: none for no tabs; when not even one tab of the
    // least width fits before the overflow button, every tab goes into its menu.
    void tabBarViewSizeChanged();
    void setDelegate(VKTabBarDelegate* delegate) { delegateRef = delegate; }
    // Hides the tabs whose right edge lies past limit, shows the others, and gives the overflow
    // button a menu of the hidden ones. True when any was hidden.
    bool hideViewsPast(double limit);
    VKTabButton* selectedButton() const;
    void closeButtonAction(VKTabButton* button);
    void removeButton(VKTabButton* button);
    void buttonAction(VKTabButton* sender);
    void setSelectedButton(VKTabButton* button, bool doItSilently);
    void setTabBarView(QWidget* view);
    VKTabButton* addTabButton(const QString& title, const QPixmap& image);
    void setupTabButton(VKTabButton* button);

    QWidget* tabBarView() const { return tabBarViewRef; }
    VKOverflowButton* overflowButton() const { return overflowButtonRef; }
    const QList<VKTabButton*>& tabButtonArray() const { return tabButtons; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The tabs in the order they are placed when shown fit: the selected one never past them.
    QList<VKTabButton*> layoutOrder(int shown) const;
    // Each tab draws its right line unless the tab placed after it is the selected one.
    void updateLines();

    QList<VKTabButton*> tabButtons;
    VKTabBarDelegate* delegateRef = nullptr;
    QPointer<QWidget> tabBarViewRef;
    QPointer<VKOverflowButton> overflowButtonRef;
};
