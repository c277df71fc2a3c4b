#include "app/VKBrowserWindowController.h"

#include <QCloseEvent>

VKBrowserWindowController::VKBrowserWindowController(VKSearchController::Servers servers, QWidget* parent)
    : QMainWindow(parent)
    , _searchController(new VKSearchController(std::move(servers), this))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Vosk"));
    setCentralWidget(new QWidget(this));
    resize(1100, 760);
}

VKBrowserWindowController::~VKBrowserWindowController() = default;

void VKBrowserWindowController::createViewControllersWithURL(const QString& state)
{
    _searchController->setSearchStateURL(state, true);
}

void VKBrowserWindowController::closeEvent(QCloseEvent* event)
{
    // Nothing of a closed window may poll on or be answered: its replies would reach no pane.
    _searchController->windowWillClose();
    QMainWindow::closeEvent(event);
}

#include "moc_VKBrowserWindowController.cpp"
