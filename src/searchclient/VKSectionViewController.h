#pragma once

// The base of every section's controller and view: the pane of a browser window that shows one
// section's items (a cloud of tags, colours, folders ..., or the results wheel). It makes and owns
// its section (VKSection) and gives it the hooks through which a subclass changes the section's
// query and the replies it takes; it is told of every reply taken.
//
// Main thread.

#include <QVariantMap>
#include <QWidget>

#include <memory>

class VKSection;

class VKSectionViewController : public QWidget {
    Q_OBJECT
public:
    explicit VKSectionViewController(QWidget* parent = nullptr);
    ~VKSectionViewController() override;

    VKSection* section() const { return _section.get(); }
    const std::shared_ptr<VKSection>& sectionRef() const { return _section; }

    // An item of the section was chosen: empties the section's filter and makes the item's "url"
    // the window's state with a history entry. An empty item does nothing.
    void itemClicked(const QVariantMap& item);
    // Makes the reply's "clearSection" the window's state with a history entry, when it has one.
    void clearSectionAction();

    // --- Hooks ---

    // Called after each reply the section took: the summary, the window's title, a redraw.
    virtual void sectionDictionaryUpdatedNotification(VKSection* section);
    // Whether the section takes a reply (parsed) to the request for requestURL. The base rule:
    // take any reply while the section has none, or an empty one; else only the reply to the
    // current query with its filter, so that replies to outdated queries are dropped.
    virtual bool proposedDataOK(const QVariantMap& reply, const QString& requestURL);
    virtual void updateSummaryButton() {}
    virtual void sizeToFit() {}
    // The query after the prefix and state are joined; the results pane fills its paging here.
    virtual QString substituteIntoURL(const QString& query) const { return query; }
    // What precedes the state in the query; "xxxNamexxx" stands for the section's name.
    virtual QString urlprefix() const { return QStringLiteral("q?cmd=xxxNamexxx&"); }

    // The window's title becomes the reply's "searchDescription", or "Vosk" without one.
    void updateWindowTitle();

private:
    std::shared_ptr<VKSection> _section;
};
