// The actions on the selected results of the results pane.

#include "results/VKResultsSectionViewController.h"

#include "platform/defaults/UserDefaults.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/paths/StandardFolders.h"
#include "results/ResultsDesktop.h"
#include "results/ResultsTexts.h"
#include "results/VKResultsView.h"
#include "results/VKResultsWindow.h"
#include "searchclient/VKSearchController.h"
#include "wheel/ZBCAController.h"
#include "xelvar/Xelvar.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFileDialog>
#include <QImageReader>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QUrl>

namespace {

// Runs the commands of the results pane on whatever the wheel has selected at the moment they are
// called. Each action takes its own list of items first, then works on it at once or after a
// window-modal dialog, so a later change of selection doesn't alter what is acted on. The dialogs
// don't block: the work continues in a callback. Questions that can be switched off are governed
// by the keys below, where true means ask and ticking the box on acceptance stores false.
// Searches, pasting and tag editing go through the results window, and are skipped when there is
// none.
const QString kConfirmSingleMoveToTrash = QStringLiteral("VKConfirmSingleMoveToTrash");
const QString kConfirmMultipleMoveToTrash = QStringLiteral("VKConfirmMultipleMoveToTrash");
const QString kConfirmExclusions = QStringLiteral("VKConfirmExclusions");

// Each image on a page of its own, as large as the page allows.
void printImages(QPrinter& printer, const QStringList& paths)
{
    // The painter is started by the first image that can be read, so a list without readable
    // images never begins a print job.
    QPainter painter;
    bool first = true;
    for (const QString& path : paths) {
        QImageReader reader(path);
        // Applies the orientation stored in the file, which the reader otherwise ignores.
        reader.setAutoTransform(true);
        const QImage image = reader.read();
        if (image.isNull())
            continue;
        // A new page is asked for only between images, so an unreadable file leaves no blank page.
        // If the job or a page can't be started, the rest is given up.
        if (first ? !painter.begin(&printer) : !printer.newPage())
            return;
        first = false;
        const QRect page = painter.viewport();
        // Small images are enlarged as well. On a 600 by 800 page a 300 by 200 image becomes 600
        // by 400 and is drawn 200 below the top.
        const QSize fitted = image.size().scaled(page.size(), Qt::KeepAspectRatio);
        painter.drawImage(QRect(page.x() + (page.width() - fitted.width()) / 2,
                                page.y() + (page.height() - fitted.height()) / 2, fitted.width(), fitted.height()),
                          image);
    }
}

} // namespace

QList<VKResultItemPtr> VKResultsSectionViewController::selectedResults() const
{
    return resultItems(m_caController->currentSelections());
}

// Results without a path are left out, so the list may be shorter than items and positions in the
// two need not match.
QStringList VKResultsSectionViewController::itemsToFilePaths(const QList<VKResultItemPtr>& items)
{
    QStringList paths;
    for (const VKResultItemPtr& item : items) {
        const QString path = item->filePath();
        if (!path.isEmpty())
            paths.append(path);
    }
    return paths;
}

// Returns while the question is still on screen. onAccept runs later, and only if the OK button
// was clicked; cancelling or closing the box runs nothing. Whatever the callback needs must
// therefore be captured by value. The box deletes itself once closed, so callers shouldn't keep
// the returned pointer.
QMessageBox* VKResultsSectionViewController::ask(const QString& title, const QString& informative,
                                                 const QString& okTitle, bool suppressionBox,
                                                 std::function<void(bool suppress)> onAccept)
{
    auto* box = new QMessageBox(QMessageBox::Warning, title, title, QMessageBox::NoButton, window());
    box->setInformativeText(informative);
    // Titles can contain file names, and a name that looks like markup must be shown as it is.
    box->setTextFormat(Qt::PlainText);
    QPushButton* ok = box->addButton(okTitle, QMessageBox::AcceptRole);
    box->addButton(resultsText("VKCancel"), QMessageBox::RejectRole);
    box->setDefaultButton(ok);
    if (suppressionBox)
        box->setCheckBox(new QCheckBox(resultsText("VKDoNotAskAgain"), box));
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // With the pane as context, the callback is dropped if the pane is destroyed first. Without a
    // suppression box checkBox() is null and suppress arrives as false.
    connect(box, &QMessageBox::finished, this, [box, ok, onAccept = std::move(onAccept)](int) {
        if (box->clickedButton() == ok)
            onAccept(box->checkBox() && box->checkBox()->isChecked());
    });
    box->open();
    return box;
}

// --- Opening ---

void VKResultsSectionViewController::openSelectedExternallyAction()
{
    const QList<VKResultItemPtr> items = selectedResults();
    // Selections smaller than the limit open without a question; the limit itself already asks.
    if (items.size() < kConfirmOpeningFrom) {
        openDocumentsExternally(items);
        return;
    }
    ask(resultsText("VKConfirmExternalOpenTitle", QString::number(items.size())),
        resultsText("VKConfirmExternalOpenComments"), resultsText("VKConfirmExternalOpenOK"), false,
        [this, items](bool) { openDocumentsExternally(items); });
}

void VKResultsSectionViewController::openDocumentsExternally(const QList<VKResultItemPtr>& items)
{
    for (const VKResultItemPtr& item : items)
        item->openExternally();
}

void VKResultsSectionViewController::openSelectedWithMenusAppAction(const QString& application)
{
    // Expanded once, because both the choice of path and the launch below must see the same
    // application path.
    const QString entry = StandardFolders::expandTilde(application);
    for (const VKResultItemPtr& item : selectedResults())
        ResultsDesktop::current().openFileWith(item->pathForApplication(entry), entry);
}

void VKResultsSectionViewController::openSelectedWithOtherAction()
{
    // Taken before the chooser appears, so the application opens what was selected when the
    // command was given.
    const QList<VKResultItemPtr> items = selectedResults();
    auto* chooser = new QFileDialog(window(), resultsText("VKOpenWithOtherMenuItem"), QStringLiteral("/usr/share/applications"),
                                    resultsText("VKApplicationsFilter") + QStringLiteral(" (*.desktop)"));
    chooser->setFileMode(QFileDialog::ExistingFile);
    chooser->setWindowModality(Qt::WindowModal);
    chooser->setAttribute(Qt::WA_DeleteOnClose);
    // The signal comes only when a file is chosen; cancelling opens nothing.
    connect(chooser, &QFileDialog::fileSelected, this, [items](const QString& application) {
        for (const VKResultItemPtr& item : items)
            ResultsDesktop::current().openFileWith(item->pathForApplication(application), application);
    });
    chooser->open();
}

// --- Mail, print, reveal, properties ---

void VKResultsSectionViewController::mailSelectedAction()
{
    mailDocuments(selectedResults());
}

// Mails exactly one file and ignores any other number. The outcome arrives through a callback,
// which shows a warning only on failure.
void VKResultsSectionViewController::mailDocuments(const QList<VKResultItemPtr>& items)
{
    if (items.size() != 1)
        return;
    const QString name = items.first()->name();
    // The reply may come after the pane has been destroyed. The guarded pointer then reads as
    // null, and no box is opened on a dead window.
    const QPointer<VKResultsSectionViewController> pane(this);
    ResultsDesktop::current().mailFile(items.first()->filePath(), [pane, name](bool mailed) {
        if (mailed || !pane)
            return;
        auto* box = new QMessageBox(QMessageBox::Warning, resultsText("VKMailFailedTitle", name),
                                    resultsText("VKMailFailedTitle", name), QMessageBox::Ok, pane->window());
        box->setInformativeText(resultsText("VKMailFailedComments"));
        box->setTextFormat(Qt::PlainText);
        box->setWindowModality(Qt::WindowModal);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    });
}

void VKResultsSectionViewController::printSelectedAction()
{
    const QStringList paths = itemsToFilePaths(selectedResults());
    if (paths.isEmpty())
        return;
    // The dialog holds only a raw pointer to the printer. The shared pointer captured by the
    // connection below keeps the printer alive until the dialog is gone.
    auto printer = std::make_shared<QPrinter>();
    auto* dialog = new QPrintDialog(printer.get(), window());
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, qOverload<>(&QDialog::accepted), this, [printer, paths] { printImages(*printer, paths); });
    dialog->open();
}

void VKResultsSectionViewController::revealSelectedAction()
{
    for (const VKResultItemPtr& item : selectedResults())
        item->revealInFinder();
}

void VKResultsSectionViewController::getFinderInfoForSelectedAction()
{
    for (const VKResultItemPtr& item : selectedResults())
        item->openFinderInfoWindow();
}

// --- Trash ---

void VKResultsSectionViewController::trashSelectionsButConfirmFirstAction()
{
    const QList<VKResultItemPtr> items = selectedResults();
    if (items.isEmpty())
        return;
    // One file and several files have separate settings, so silencing one question leaves the
    // other in force.
    const QString key = items.size() == 1 ? kConfirmSingleMoveToTrash : kConfirmMultipleMoveToTrash;
    // With the question switched off the files go straight on, but moveFileToTrash still puts its
    // own question for each iPhoto image.
    if (!UserDefaults::standardUserDefaults().boolForKey(key)) {
        trashResults(items);
        return;
    }
    // A single iPhoto image gets its own prompt in place of the general one. That call always
    // answers false for such an image, so the user isn't asked twice.
    if (items.size() == 1 && !items.first()->canProceedWithTrashingFile())
        return;
    const bool one = items.size() == 1;
    ask(one ? resultsText("VKTrashImageTitle", items.first()->name()) : resultsText("VKTrashMultipleImagesTitle"),
        resultsText(one ? "VKTrashImageComments" : "VKTrashMultipleImagesComments"), resultsText("VKTrashImageOK"), true,
        [this, items, key](bool suppress) {
            if (suppress)
                UserDefaults::standardUserDefaults().setBool(false, key);
            trashResults(items);
        });
}

void VKResultsSectionViewController::trashSelectionsAction()
{
    trashResults(selectedResults());
}

// A file that can't be moved doesn't stop the others. The search is refreshed once after the loop
// rather than once per file, and also when nothing was moved.
void VKResultsSectionViewController::trashResults(const QList<VKResultItemPtr>& items)
{
    for (const VKResultItemPtr& item : items)
        item->moveFileToTrash();
    if (VKSearchController* controller = searchController())
        controller->refreshSearch();
}

// --- Clipboard, selection and colour searches ---

void VKResultsSectionViewController::copy()
{
    const QList<VKResultItemPtr> items = selectedResults();
    // The clipboard takes ownership of this object in setMimeData, so it isn't deleted here.
    auto* data = new QMimeData;
    QList<QUrl> urls;
    for (const QString& path : itemsToFilePaths(items))
        urls.append(QUrl::fromLocalFile(path));
    data->setUrls(urls);
    // Only a single result also offers its path as plain text; several results are offered as URLs
    // alone.
    if (items.size() == 1)
        data->setText(items.first()->filePath());
    QApplication::clipboard()->setMimeData(data);
}

void VKResultsSectionViewController::paste()
{
    if (m_window)
        m_window->actOnPasteboard();
}

void VKResultsSectionViewController::selectNone()
{
    m_caController->setSelections({}, true);
}

// Works from one result only, whereas the two vosk searches pass the paths of the whole selection
// and differ from each other just in the last argument.
void VKResultsSectionViewController::paletteMatchAction()
{
    const QList<VKResultItemPtr> items = selectedResults();
    if (items.size() == 1 && m_window)
        m_window->searchForImagesSimilarlyColouredToItemsWithPaths({items.first()->filePath()}, false, false);
}

void VKResultsSectionViewController::voskMatchGlobalAction()
{
    if (m_window)
        m_window->searchForImagesSimilarlyColouredToItemsWithPaths(itemsToFilePaths(selectedResults()), true, true);
}

void VKResultsSectionViewController::voskMatchConstrainedAction()
{
    if (m_window)
        m_window->searchForImagesSimilarlyColouredToItemsWithPaths(itemsToFilePaths(selectedResults()), true, false);
}

void VKResultsSectionViewController::excludeSelectedItemsLocationButConfirmFirstAction()
{
    const VKResultItemPtr single = std::dynamic_pointer_cast<VKResultItem>(m_caController->singleSelection());
    if (!UserDefaults::standardUserDefaults().boolForKey(kConfirmExclusions)) {
        excludeSelectedItemsLocationAction();
        return;
    }
    // The title names the last folder only: for /a/b/c.jpg the folder is /a/b and the title shows
    // b. Without a single result the name is empty.
    const QString folder = single ? QFileInfo(single->filePath()).path() : QString();
    ask(resultsText("VKExcludeLocationTitle", QFileInfo(folder).fileName()), resultsText("VKExcludeLocationComments"),
        resultsText("VKExcludeLocationOK"), true, [this](bool suppress) {
            if (suppress)
                UserDefaults::standardUserDefaults().setBool(false, kConfirmExclusions);
            excludeSelectedItemsLocationAction();
        });
}

// Without striveForAccuracy the tags come from the items themselves. With it Xelvar is asked by
// path, and the items' tags serve as the fallback if that reports an error.
QStringList VKResultsSectionViewController::commonUserTags(const QList<VKResultItemPtr>& items, bool striveForAccuracy)
{
    const QStringList paths = itemsToFilePaths(items);
    if (paths.isEmpty())
        return {};
    if (!striveForAccuracy)
        return VKResultItem::commonUserTags(items);
    XelvarResult error;
    const QStringList common = Xelvar::getCommonUserTags(paths, &error);
    return error ? VKResultItem::commonUserTags(items) : common;
}

// --- The tag editor ---

void VKResultsSectionViewController::editTagsForSelectedFilesAction()
{
    const QList<VKResultItemPtr> items = selectedResults();
    if (items.isEmpty() || !m_window)
        return;
    // Placing the editor is optional: when there is no editor window yet, the move is skipped and
    // editing still starts below.
    if (QWidget* editor = m_window->tagEditorWindow()) {
        // move() positions the outer frame, so the frame's size is needed here rather than that of
        // the content.
        const QSize frame = editor->frameGeometry().size();
        QPoint topLeft;
        if (QWidget* selections = m_window->visibleSelectionsView()) {
            // Its bottom-left corner 5 points right of and above the selections panel's.
            const QPoint corner = selections->mapToGlobal(selections->rect().bottomLeft());
            // With the panel's corner at (100, 700) and a frame 200 high, the editor starts at
            // (105, 495) and ends at 695.
            topLeft = QPoint(corner.x() + 5, corner.y() - 5 - frame.height());
        } else {
            // Centred over the results pane, 50 points above its bottom...
            const QPoint bottomLeft = m_resultsView->mapToGlobal(m_resultsView->rect().bottomLeft());
            topLeft = QPoint(bottomLeft.x() + m_resultsView->width() / 2 - frame.width() / 2,
                             bottomLeft.y() - 50 - frame.height());
            // ...or hung centred below the one selected result.
            const QPointF below = items.size() == 1 ? m_caController->bottomMiddleForItem(items.first()) : QPointF();
            // A null point means there is no single result to hang from, so the position over the
            // pane stands.
            if (!below.isNull()) {
                // The point is in the wheel's coordinates and is turned first into the widget's,
                // then into the screen's.
                const QPoint q = m_resultsView->mapToGlobal(m_resultsView->toWidgetPoint(below).toPoint());
                topLeft = QPoint(q.x() - frame.width() / 2, q.y());
            }
        }
        editor->move(topLeft);
    }
    m_window->editTagsForFilePaths(itemsToFilePaths(items));
}

// Returns false, with the editor left alone, when the key leads to no other document. Otherwise
// the wheel follows the new document, and the editor is given the selection read after the move,
// so the files it edits are the newly selected ones.
bool VKResultsSectionViewController::tagEditorMoveToAnotherDocumentUsingKey(int key)
{
    const int index = m_caController->selectNextDocument(key);
    if (index < 0)
        return false;
    m_resultsView->stopHoveringDirective();
    m_caController->updateCentralDoc(index, true);
    if (m_window)
        m_window->tagEditorEditFiles(itemsToFilePaths(selectedResults()));
    return true;
}

void VKResultsSectionViewController::tagEditorDidGoAway()
{
    if (m_window)
        m_window->makeResultsFirstResponder();
}

// Also runs for tags written from another window. The selected items reread their tags before the
// notification goes out, so that its listeners find the new values.
void VKResultsSectionViewController::documentsChangingTags()
{
    if (VKSearchController* controller = searchController())
        controller->lookForMessagesSoon();
    for (const VKResultItemPtr& item : selectedResults())
        item->refreshTagsFromXelvar();
    NotificationCenter::defaultCenter().postNotification(QStringLiteral("ZBNotificationSelectionDataChanged"));
}
