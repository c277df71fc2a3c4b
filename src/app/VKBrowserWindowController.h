#pragma once

// One browser window: its search controller (the window's state, history, change messages and
// the queue every pane asks through) and the panes of its sections. Closing the window stops its
// search controller, withdraws its requests and deletes the window. Main thread.

#include "searchclient/VKSearchController.h"

#include <QMainWindow>

class VKBrowserWindowController : public QMainWindow {
    Q_OBJECT
public:
    explicit VKBrowserWindowController(VKSearchController::Servers servers, QWidget* parent = nullptr);
    ~VKBrowserWindowController() override;

    VKSearchController* searchController() const { return _searchController; }

    // Registers the window's sections with its search controller, then makes state the first
    // state of the window (with a history entry), which starts the first search.
    void createViewControllersWithURL(const QString& state);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    VKSearchController* _searchController;
};
