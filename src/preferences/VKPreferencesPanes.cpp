// The three panes of the preferences window, built in code.

#include "preferences/VKPreferencesController.h"

#include "platform/defaults/UserDefaults.h"
#include "platform/paths/StandardFolders.h"
#include "platform/strings/StringTables.h"
#include "preferences/VKImageApplicationsModel.h"
#include "preferences/VKIndexPrivacy.h"
#include "preferences/VKNetworkServerBox.h"
#include "preferences/VKNetworkServerChoice.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStringListModel>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Applied as a minimum with the margins inside it: 480 less 20 on either side leaves at least 440
// for the content.
constexpr int kPaneWidth = 480;
constexpr int kPaneMargin = 20;

QString paneText(const char* key)
{
    return StringTables::localizedString(QString::fromLatin1(key));
}

// Wrapping lets a long explanation grow downwards instead of pushing the pane wider.
QLabel* wrappedLabel(const char* key, QWidget* parent)
{
    auto* label = new QLabel(paneText(key), parent);
    label->setWordWrap(true);
    return label;
}

QFrame* separator(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    // A plain line in the palette's mid tone reads in light and dark palettes alike.
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

// Installs the layout on the pane itself, so a caller has only to add its rows to the result.
QVBoxLayout* paneLayout(QWidget* pane)
{
    pane->setMinimumWidth(kPaneWidth);
    auto* layout = new QVBoxLayout(pane);
    layout->setContentsMargins(kPaneMargin, kPaneMargin, kPaneMargin, kPaneMargin);
    return layout;
}

// A switch that shows and sets a registered boolean default, and follows changes made elsewhere.
QCheckBox* boundCheckBox(const QString& key, const char* textKey, QWidget* parent)
{
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    auto* box = new QCheckBox(paneText(textKey), parent);
    // Set before toggled is connected, so that showing the stored value does not also write it
    // back.
    box->setChecked(defaults.boolForKey(key));
    QObject::connect(box, &QCheckBox::toggled, box, [key](bool on) { UserDefaults::standardUserDefaults().setBool(on, key); });
    defaults.addObserver(key, [box, key](const QString&) {
        // Without the blocker, a change made elsewhere would have setChecked emit toggled, and the
        // box would store again the value it had just read.
        const QSignalBlocker blocker(box);
        box->setChecked(UserDefaults::standardUserDefaults().boolForKey(key));
    }, box);
    return box;
}

// The small add and remove buttons under a list.
QHBoxLayout* addRemoveButtons(QWidget* parent, const std::function<void()>& add, const std::function<void()>& remove)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    // The action members are references to the caller's functions, which may be temporaries. They
    // need to last only until the loop below has connected them.
    const struct {
        QString title;
        const char* tip;
        const std::function<void()>& action;
    } buttons[] = {{QStringLiteral("+"), "VKAddButtonTooltip", add}, {QStringLiteral("\u2212"), "VKRemoveButtonTooltip", remove}};
    for (const auto& shown : buttons) {
        auto* button = new QToolButton(parent);
        button->setText(shown.title);
        button->setToolTip(paneText(shown.tip));
        button->setFixedSize(28, 24);
        // connect keeps its own copy of the function, so a click still finds it after this call
        // has returned and the caller's temporaries are gone. With parent as the context, the
        // connection ends when the pane is destroyed.
        QObject::connect(button, &QToolButton::clicked, parent, shown.action);
        row->addWidget(button);
    }
    // Spare width collects after the buttons, which keeps the two side by side at the start of the
    // row.
    row->addStretch();
    return row;
}

} // namespace

// Sets defaultFolderLabel on the way, so defaultFolderField() gives null until this has run.
QWidget* VKPreferencesController::makeGeneralView()
{
    auto* pane = new QWidget(this);
    QVBoxLayout* layout = paneLayout(pane);
    layout->addWidget(new QLabel(paneText("VKPrefDefaultFolderLabel"), pane));
    auto* folderRow = new QHBoxLayout;
    defaultFolderLabel = new QLabel(pane);
    defaultFolderLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    defaultFolderLabel->setIndent(16);
    // The stretch gives the path whatever width the button does not need.
    folderRow->addWidget(defaultFolderLabel, 1);
    auto* choose = new QPushButton(paneText("VKChooseDefaultFolderButton"), pane);
    connect(choose, &QPushButton::clicked, this, &VKPreferencesController::setHomeLocationAction);
    folderRow->addWidget(choose);
    layout->addLayout(folderRow);
    // Must follow the making of the label it writes to. This call shows the value stored now; the
    // observer below repeats it when the default changes.
    showDefaultFolder();
    UserDefaults::standardUserDefaults().addObserver(QStringLiteral("ZBHomeFolder"), [this](const QString&) { showDefaultFolder(); }, this);

    layout->addSpacing(8);
    layout->addWidget(separator(pane));
    layout->addSpacing(8);
    // Each of these boxes stores its default the moment it is toggled, so the pane has nothing to
    // save when the window closes.
    layout->addWidget(boundCheckBox(QStringLiteral("VKShowTagsIndicator"), "VKPrefShowTagsIndicator", pane));
    layout->addWidget(boundCheckBox(QStringLiteral("VKConfirmExclusions"), "VKPrefConfirmExclusions", pane));
    layout->addWidget(boundCheckBox(QStringLiteral("VKConfirmSingleMoveToTrash"), "VKPrefConfirmSingleMoveToTrash", pane));
    layout->addWidget(boundCheckBox(QStringLiteral("VKConfirmMultipleMoveToTrash"), "VKPrefConfirmMultipleMoveToTrash", pane));

    // Takes up the height left over when the pane is taller than its rows, which then stay
    // together at the top.
    layout->addStretch();
    return pane;
}

void VKPreferencesController::showDefaultFolder()
{
    // Expanding before abbreviating makes both stored forms read alike: ~/Pictures and the same
    // folder written out in full are each shown as ~/Pictures.
    const QString stored = UserDefaults::standardUserDefaults().stringForKey(QStringLiteral("ZBHomeFolder"));
    defaultFolderLabel->setText(StandardFolders::abbreviateWithTilde(StandardFolders::expandTilde(stored)));
}

// Needs imageApplicationsModel to exist already, since the table and the connection below both use
// it.
QWidget* VKPreferencesController::makeImageApplicationsView()
{
    auto* pane = new QWidget(this);
    QVBoxLayout* layout = paneLayout(pane);
    layout->addWidget(wrappedLabel("VKPrefImageApplicationsExplanation", pane));

    imageApplicationsTableView = new ZBEditableTableView(pane);
    ZBEditableTableView* table = imageApplicationsTableView;
    table->setModel(imageApplicationsModel);
    // The data source is a private base, so only code inside this class can pass the controller as
    // one.
    table->setDataSource(this);
    table->horizontalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    table->verticalHeader()->hide();
    // Rows of 36 leave the 32-pixel icons set below 4 pixels to spare.
    table->verticalHeader()->setDefaultSectionSize(36);
    table->setShowGrid(false);
    table->setIconSize(QSize(32, 32));
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // DragDrop rather than InternalMove, so the table also accepts drops from outside. The move
    // action set next makes dragging its own rows a reorder rather than a copy.
    table->setDragDropMode(QAbstractItemView::DragDrop);
    table->setDefaultDropAction(Qt::MoveAction);
    // With overwriting off, a drop goes in between rows instead of replacing the one under the
    // pointer.
    table->setDragDropOverwriteMode(false);
    table->setDropIndicatorShown(true);
    table->setMinimumHeight(200);
    // Makes the selection follow the rows to their new places. The old selection is cleared first
    // because Select only adds: for rows 2 and 3, exactly those two end up selected.
    connect(imageApplicationsModel, &VKImageApplicationsModel::rowsMovedTo, table, [table](const QList<int>& rows) {
        table->clearSelection();
        for (int row : rows)
            table->selectionModel()->select(table->model()->index(row, 0),
                                            QItemSelectionModel::Select | QItemSelectionModel::Rows);
    });
    layout->addWidget(table, 1);
    // The remove button calls the same method the table's data source interface offers for
    // deleting, so both ways of removing share one path.
    layout->addLayout(addRemoveButtons(pane, [this] { addImageApplicationAction(); },
                                       [this] { tableViewDeleteSelected(imageApplicationsTableView); }));
    return pane;
}

// Needs excludedFoldersModel to exist already: the list view shows it and reloadExcludedFolders
// fills it.
QWidget* VKPreferencesController::makeAdvancedView()
{
    auto* pane = new QWidget(this);
    QVBoxLayout* layout = paneLayout(pane);
    layout->addWidget(new QLabel(paneText("VKPrefPrivacyLabel"), pane));
    excludedFoldersView = new QListView(pane);
    excludedFoldersView->setModel(excludedFoldersModel);
    // A string list model lets its items be edited, and a double click would then change a path in
    // the list but not in the stored folders.
    excludedFoldersView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    excludedFoldersView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    excludedFoldersView->setMinimumHeight(140);
    layout->addWidget(excludedFoldersView, 1);
    layout->addLayout(addRemoveButtons(pane, [this] { addExcludedFolderAction(); }, [this] { removeExcludedFolderAction(); }));
    layout->addWidget(wrappedLabel("VKPrefPrivacyExplanation", pane));
    // Fills the list once for the opening state; later changes to the stored folders arrive
    // through the observer below.
    reloadExcludedFolders();
    UserDefaults::standardUserDefaults().addObserver(VKIndexPrivacy::kExclusionsKey, [this](const QString&) { reloadExcludedFolders(); }, this);

    layout->addSpacing(8);
    layout->addWidget(separator(pane));
    layout->addSpacing(8);
    auto* rebuildRow = new QHBoxLayout;
    // The label takes the width the button leaves and wraps within it.
    rebuildRow->addWidget(wrappedLabel("VKPrefRebuildIndexLabel", pane), 1);
    auto* rebuild = new QPushButton(paneText("VKPrefRebuildIndexButton"), pane);
    connect(rebuild, &QPushButton::clicked, this, &VKPreferencesController::rebuildSpotlightIndexAfterConfirmingAction);
    rebuildRow->addWidget(rebuild);
    layout->addLayout(rebuildRow);

    layout->addSpacing(8);
    layout->addWidget(separator(pane));
    layout->addSpacing(8);
    networkServerBoxView = new VKNetworkServerBox(VKNetworkServerChoice::shared(), pane);
    layout->addWidget(networkServerBoxView);
    return pane;
}

void VKPreferencesController::reloadExcludedFolders()
{
    // Replaces the whole list, which resets the model, so any selection in the view is lost on
    // each reload.
    excludedFoldersModel->setStringList(VKIndexPrivacy::storedFolders());
}
