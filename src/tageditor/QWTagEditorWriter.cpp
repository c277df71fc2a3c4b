// The writer of the tag editor: one edit of tags and rating put on many files, with its guards,
// progress sheet, reports and notifications.

#include "tageditor/QWTagEditorController.h"

#include "tageditor/TagEditorTexts.h"

#include "controls/QWProgressController.h"
#include "controls/QWStatusDisplayer.h"
#include "foundation/TextUtils.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/notifications/NotificationCenter.h"
#include "volumes/FileReferences.h"
#include "xelvar/Xelvar.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

#include <deque>

namespace {

using TagEditorTexts::mainText;
using TagEditorTexts::tagEditorText;

// A list of failed files shows eleven names at most: ten, plus an eleventh when it is the last one
// left.
constexpr int kMaxNamesInFailureReport = 10;
constexpr qint64 kDefaultTagGroupsToRemember = 6;

// The write now running. Its stop flag is its own: a sheet of another write, or that write's
// end, can never stop it.
struct RunningWrite {
    // Set from the progress sheet's callback, by stopWritingTags, or when the sheet goes away. The
    // file loop reads it between files, so a file already begun gets both its rating and its tags.
    bool stopRequested = false;
};
// Points at a local of runWrite and is null whenever no file loop is running. It must be cleared
// before runWrite returns, or it would dangle and every later write would queue up behind a write
// that has ended.
RunningWrite* sRunningWrite = nullptr;

// The widgets are held weakly because either may be destroyed while the write waits; each then
// reads as null, which the write accepts. The operation holds its own copies of the lists.
struct PendingWrite {
    QWDeltaTagsOperation operation;
    QPointer<QWidget> reportView;
    QPointer<QWidget> sheetWindow;
};

// Writes asked for while another write let the event loop run: they wait for it.
std::deque<PendingWrite>& pendingWrites()
{
    // Allocated once on first use and never freed, so no destructor runs for it at program exit.
    static auto* writes = new std::deque<PendingWrite>;
    return *writes;
}

// Takes any widget and yields its top-level window. The result can still be null when no window is
// active, and the alert then has no parent.
QWidget* windowForSheet(QWidget* sheetWindow)
{
    return sheetWindow ? sheetWindow->window() : QApplication::activeWindow();
}

// Builds an alert but does not show it: the caller adds its buttons and then calls open(), which
// returns at once. The box deletes itself when closed, so callers keep no ownership.
QMessageBox* makeAlert(QMessageBox::Icon icon, const QString& name, const QString& title, const QString& message,
                       QWidget* sheetWindow)
{
    auto* box = new QMessageBox(icon, title, title, QMessageBox::NoButton, windowForSheet(sheetWindow));
    box->setObjectName(name);
    // File names go into these texts; as plain text, a name containing < or & appears as it is and
    // is not read as markup.
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(message);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    return box;
}

QString abbreviatedWithTilde(const QString& path)
{
    const QString home = QDir::homePath();
    if (path == home)
        return QStringLiteral("~");
    // The slash is part of the test so that a sibling folder does not match: with the home
    // /home/me, /home/me/a.txt becomes ~/a.txt, while /home/me2/a.txt stays whole.
    if (path.startsWith(home + QLatin1Char('/')))
        return QLatin1Char('~') + path.mid(home.size());
    return path;
}

// Picks the text by what the operation set out to change, and by whether at least one file
// succeeded. With neither rating nor tags the key is empty, and the caller then shows no status.
QString statusReportKey(bool rating, bool tags, bool anyWritten)
{
    if (rating && tags)
        return anyWritten ? QStringLiteral("ZBReportTagsAndRatingsChanges") : QStringLiteral("ZBReportNoTagsOrRatingsChanges");
    if (rating)
        return anyWritten ? QStringLiteral("ZBReportRatingsChanges") : QStringLiteral("ZBReportNoRatingsChanges");
    if (tags)
        return anyWritten ? QStringLiteral("ZBReportTagsChanges") : QStringLiteral("ZBReportNoTagsChanges");
    return {};
}

// One file: the rating, then the tags. True when every write of it succeeded.
bool writeOneFile(const QString& path, const QStringList& oldTags, const QStringList& newTags,
                  std::optional<double> rating, bool tagsChanging)
{
    // A result that tests true carries an error, so the untouched default of a skipped write
    // counts as success.
    XelvarResult ratingError;
    XelvarResult tagsError;
    // Tests whether a rating is present, not its value, so a rating of 0 is written too.
    if (rating)
        ratingError = Xelvar::setRating(*rating, path);
    if (tagsChanging)
        tagsError = Xelvar::setCommonUserTags({path}, oldTags, newTags);
    if ((rating || tagsChanging) && UserDefaults::standardUserDefaults().boolForKey(QStringLiteral("ZBSetModifiyTimeOnTagsChanging")))
        QWSimpleUtilsFiles::adjustModifictionDate(path);
    // Both errors are logged separately, though the file enters the failed list only once. A
    // failed rating does not keep the tags from being attempted.
    for (const XelvarResult& error : {ratingError, tagsError}) {
        if (error)
            qWarning("error in writing tags/ratings - %s on %s", qPrintable(error->info()), qPrintable(path));
    }
    return !ratingError && !tagsError;
}

// Runs one operation from start to end, handling events between files only when a sheet is up.
// Callers must have checked needToSet and that no other write is running, since this function
// overwrites sRunningWrite.
void runWrite(const QWDeltaTagsOperation& operation, QWidget* reportView, QWidget* sheetWindow)
{
    const QStringList& paths = operation.filePaths;
    // Done before any file is touched, so the tags are remembered even if the write is stopped or
    // fails.
    QWTagEditorController::addNewTagsToRecentGroups(operation.newTags);

    RunningWrite run;
    sRunningWrite = &run;
    QObject stopTarget;
    QPointer<QWProgressController> sheet;
    // Ten files are written without a sheet and eleven with one. Without a sheet this loop handles
    // no events itself, so the stop button exists only for the larger writes.
    if (paths.size() > kMaxDocumentsToChangeWithoutProgress) {
        sheet = new QWProgressController(&stopTarget, [&run] { run.stopRequested = true; },
                                         tagEditorText(QStringLiteral("QWProgressSettingTags")), int(paths.size()),
                                         tagEditorText(QStringLiteral("QWProgressSettingTagsStop")));
        sheet->showProgressWindowModalForWindow(windowForSheet(sheetWindow));
    }

    // Decided once for the whole operation: a change of rating alone leaves the tags of every file
    // alone and posts no tag notification.
    const bool tagsChanging = QWTagEditorController::needToSetTags(operation.originalTags, operation.newTags);
    QStringList handled;
    QStringList failed;
    for (const QString& path : paths) {
        if (run.stopRequested)
            break;
        // Counts attempts, not successes: a failed file stays in this list as well, since its
        // rating may have been written even though its tags were not. Stopped after 5 of 12 files
        // with 1 failure, handled has 5 entries and failed has 1.
        handled.append(path);
        if (!writeOneFile(path, operation.originalTags, operation.newTags, operation.newRating, tagsChanging))
            failed.append(path);
        if (sheet) {
            sheet->incrementBy(1.0);
            // A sheet closed or gone with its window leaves nothing to show the rest under.
            if (!sheet->updateRunLoop())
                run.stopRequested = true;
        }
    }
    if (sheet) {
        sheet->endSheet(1);
        sheet->deleteLater();
    } else if (reportView) {
        const QString key = statusReportKey(operation.newRating.has_value(), tagsChanging, handled.size() > failed.size());
        if (!key.isEmpty())
            QWStatusDisplayer::singleInstance()->showStatusString(
                mainText(key, {IntToString(int(handled.size() - failed.size()))}), kDefaultStatusReportDuration, reportView);
    }
    // Cleared before the reports and notifications, so a write started by an observer runs at once
    // instead of being queued.
    sRunningWrite = nullptr;

    if (!failed.isEmpty())
        QWTagEditorController::reportFailedItems(failed, paths, sheetWindow);
    // Files after a stop were not touched: only those handled are announced.
    NotificationCenter& center = NotificationCenter::defaultCenter();
    if (operation.newRating)
        center.postNotification(QStringLiteral("documentsChangingRatings"), QVariant(handled));
    if (tagsChanging)
        center.postNotification(QStringLiteral("documentsChangingTags"), QVariant(handled));
}

} // namespace

// Compares order as well as content: "a, b" against "b, a" counts as a change.
bool QWTagEditorController::needToSetTags(const QStringList& oldTags, const QStringList& newTags)
{
    if (oldTags.isEmpty() && newTags.isEmpty())
        return false;
    return oldTags != newTags;
}

// A given rating always counts as something to write, even if the files already have it; an empty
// list of files never does.
bool QWTagEditorController::needToSet(const QStringList& oldTags, const QStringList& newTags, const QStringList& paths,
                                      std::optional<double> rating)
{
    if (paths.isEmpty())
        return false;
    return rating.has_value() || needToSetTags(oldTags, newTags);
}

void QWTagEditorController::replaceOriginalTagsConfirmWhenChangingManyFiles(const QStringList& oldTags,
                                                                            const QStringList& newTags,
                                                                            const QStringList& paths,
                                                                            std::optional<double> rating, bool confirm,
                                                                            QWidget* reportView, QWidget* sheetWindow)
{
    if (!needToSet(oldTags, newTags, paths, rating))
        return;
    const int count = int(paths.size());
    // Both limits apply only when confirm is true. Then 20 files are written directly, 21 to 4000
    // are asked about, and 4001 are refused; without confirm, any number goes straight to the
    // write.
    if (confirm && count > kMaxDocumentsToChangeTagsAtOnce) {
        showTooManyWarning(count, sheetWindow);
        return;
    }
    if (!confirm || count <= kMaxDocumentsToChangeWithoutWarning) {
        replaceOriginalTags(oldTags, newTags, paths, rating, reportView, sheetWindow);
        return;
    }
    const QStringList countText{IntToString(count)};
    QMessageBox* box = makeAlert(QMessageBox::Critical, QStringLiteral("QWEditTagsManyDocuments"),
                                 tagEditorText(QStringLiteral("QWEditTagsManyDocumentsTitle"), countText),
                                 tagEditorText(QStringLiteral("QWEditTagsManyDocumentsComments"), countText), sheetWindow);
    QPushButton* ok = box->addButton(tagEditorText(QStringLiteral("QWEditTagsManyDocumentsOKButton")), QMessageBox::AcceptRole);
    box->addButton(tagEditorText(QStringLiteral("QWCancel")), QMessageBox::RejectRole);
    box->setDefaultButton(ok);
    // The function returns before the user answers, so the handler works on copies of the lists
    // and a weak pointer to the window.
    const QWDeltaTagsOperation operation{paths, oldTags, newTags, rating};
    const QPointer<QWidget> window(sheetWindow);
    // Cancelling or dismissing the box leaves another button or none as the clicked one, and
    // nothing is written. A confirmed write may still have to queue if another is running by then.
    QObject::connect(box, &QMessageBox::finished, box, [box, ok, operation, window] {
        // A confirmed write shows no status report.
        if (box->clickedButton() == ok)
            replaceOriginalTags(operation.originalTags, operation.newTags, operation.filePaths, operation.newRating,
                                nullptr, window);
    });
    box->open();
}

void QWTagEditorController::showTooManyWarning(int count, QWidget* sheetWindow)
{
    QMessageBox* box = makeAlert(
        QMessageBox::Critical, QStringLiteral("QWRefuseToEditTagsManyDocuments"),
        tagEditorText(QStringLiteral("QWRefuseToEditTagsManyDocumentsTitle"), {IntToString(count)}),
        tagEditorText(QStringLiteral("QWRefuseToEditTagsManyDocumentsComments"),
                      {IntToString(count), IntToString(kMaxDocumentsToChangeTagsAtOnce)}),
        sheetWindow);
    box->addButton(tagEditorText(QStringLiteral("QWRefuseToEditTagsManyDocumentsOKButton")), QMessageBox::AcceptRole);
    box->open();
}

void QWTagEditorController::replaceOriginalTags(const QStringList& oldTags, const QStringList& newTags,
                                                const QStringList& paths, std::optional<double> rating,
                                                QWidget* reportView, QWidget* sheetWindow)
{
    if (!needToSet(oldTags, newTags, paths, rating))
        return;
    const QWDeltaTagsOperation operation{paths, oldTags, newTags, rating};
    // The caller gets control back before its files are written; the write that is running now
    // picks this one up when it ends.
    if (sRunningWrite) {
        pendingWrites().push_back(PendingWrite{operation, reportView, sheetWindow});
        return;
    }
    runWrite(operation, reportView, sheetWindow);
    while (!pendingWrites().empty()) {
        // Copied and removed before it runs, because runWrite can lead back here: a nested call
        // may add to the queue or empty it, and must not find this entry again.
        const PendingWrite next = pendingWrites().front();
        pendingWrites().pop_front();
        runWrite(next.operation, next.reportView, next.sheetWindow);
    }
}

// Affects the current operation only; writes waiting in the queue still run afterwards. With no
// write running it does nothing.
void QWTagEditorController::stopWritingTags()
{
    if (sRunningWrite)
        sRunningWrite->stopRequested = true;
}

bool QWTagEditorController::isWritingTags()
{
    return sRunningWrite != nullptr;
}

// Chooses among four cases: 1 failed of 1, 1 of many, all of many, and some of many. The second
// list includes files never reached after a stop, so 3 failures among 3 attempted of 12 count as
// "some".
std::pair<QString, QString> QWTagEditorController::failureReportTexts(const QStringList& failed, const QStringList& all)
{
    QString titleKey = QStringLiteral("QWSomeTagsSetTitle");
    QString messageKey = QStringLiteral("QWSomeTagsSetComments");
    if (failed.size() == 1) {
        titleKey = all.size() == 1 ? QStringLiteral("QWOneTagsNotSetTitle") : QStringLiteral("QWOneTagsNotSetOneOfManyTitle");
        messageKey = QStringLiteral("QWOneTagsNotSetComments");
    } else if (failed.size() == all.size()) {
        titleKey = QStringLiteral("QWNoTagsSetTitle");
        messageKey = QStringLiteral("QWNoTagsSetComments");
    }

    QStringList names;
    for (qsizetype i = 0; i < failed.size(); ++i) {
        // With 11 failures all 11 names are listed, since only one is left at the tenth index;
        // with 12, ten names are followed by a line for the remaining 2.
        const qsizetype left = failed.size() - i;
        // One name more reads better than a line saying "1 more".
        if (i == kMaxNamesInFailureReport && left > 1) {
            names.append(tagEditorText(QStringLiteral("QWSomeTagsSetLeftovers"), {QString(), QString(), QString(), IntToString(int(left))}));
            break;
        }
        names.append(QFileInfo(failed.at(i)).fileName());
    }
    // The order is fixed by the placeholders of the texts: the names, the path of the first failed
    // file, the count. value(0) gives an empty string for an empty list, where at(0) would be out
    // of range.
    const QStringList values{names.join(QLatin1Char('\n')), abbreviatedWithTilde(failed.value(0)), IntToString(int(failed.size()))};
    return {tagEditorText(titleKey, values), tagEditorText(messageKey, values)};
}

void QWTagEditorController::reportFailedItems(const QStringList& failed, const QStringList& all, QWidget* sheetWindow)
{
    if (failed.isEmpty())
        return;
    const auto [title, message] = failureReportTexts(failed, all);
    QMessageBox* box = makeAlert(QMessageBox::Warning, QStringLiteral("QWTagsNotSetReport"), title, message, sheetWindow);
    box->addButton(QMessageBox::Ok);
    box->open();
}

void QWTagEditorController::addNewTagsToRecentGroups(const QStringList& tags, const QDateTime& now)
{
    // The joined tags identify the group, so using the same tags in the same order again replaces
    // the entry and renews its date, while another order makes a separate group. An empty list of
    // tags is not remembered.
    const QString key = tags.join(QLatin1Char(','));
    if (key.isEmpty())
        return;
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    QVariantMap groups = defaults.dictionaryForKey(QStringLiteral("recentTagGroups"));
    groups.insert(key, QVariantMap{{QStringLiteral("tags"), QVariant(tags).toList()}, {QStringLiteral("date"), now}});
    // Trimmed before storing, so the saved dictionary stays within the limit.
    removeExtraTagGroups(groups);
    defaults.setObject(groups, QStringLiteral("recentTagGroups"));
}

void QWTagEditorController::removeExtraTagGroups(QVariantMap& groups)
{
    // Zero or a negative number falls back to six, which also keeps the loop below from emptying
    // the map.
    qint64 max = UserDefaults::standardUserDefaults().integerForKey(QStringLiteral("maxTagGroupsToRemember"));
    if (max <= 0)
        max = kDefaultTagGroupsToRemember;
    // An entry without a date (another program's) counts as the oldest.
    const auto dateOf = [](const QVariant& group) {
        const QDateTime date = group.toMap().value(QStringLiteral("date")).toDateTime();
        return date.isValid() ? date.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
    };
    // Removes one group per pass and searches afresh each time, because erasing invalidates the
    // iterator. With 8 groups and a limit of 6 it makes two passes. As the limit is at least 1,
    // the map holds two or more entries here, so std::next is valid; on equal dates the group
    // first in key order goes.
    while (groups.size() > max) {
        auto oldest = groups.begin();
        for (auto it = std::next(groups.begin()); it != groups.end(); ++it) {
            if (dateOf(it.value()) < dateOf(oldest.value()))
                oldest = it;
        }
        groups.erase(oldest);
    }
}
