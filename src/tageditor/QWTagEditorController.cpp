/*
 * Runs a small tool window that edits the tags and the rating of one or several files. editFiles
 * loads them; the edits then stay in the token field and the star field until writeCommonTags
 * compares them with the original tags and passes on what changed. Closing, hiding and losing the
 * keyboard all lead to windowDidResignKey, where the flag _goAwayPending, set by
 * editTagsForFilePaths, lets the write and the delegate's notice happen once for each opening. The
 * favourite area at the bottom can be hidden, and the window's height changes with it.
 */
#include "tageditor/QWTagEditorController.h"

#include "tageditor/QWStarRatingField.h"
#include "tageditor/QWTagEditorDelegate.h"
#include "tageditor/QWTagFieldTitleBar.h"
#include "tageditor/QWTagsTokenFieldController.h"
#include "tageditor/TagEditorTexts.h"

#include "controls/QWTagButton.h"
#include "foundation/TextUtils.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/thumbnails/Thumbnailer.h"
#include "platform/threads/DetachedThread.h"
#include "platform/threads/QueuedCall.h"
#include "volumes/PathUtils.h"
#include "xelvar/Xelvar.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

namespace {

using TagEditorTexts::mainText;
using TagEditorTexts::tagEditorText;

const QString kWindowFrameKey = QStringLiteral("QWTagsWindowFrame");
const QString kShowRecentsKey = QStringLiteral("QWShowRecents");
const QString kCustomWordsKey = QStringLiteral("ZBCustomWords");
constexpr int kFavoriteAreaHeight = 66;
// The help under the favourite buttons shows only where this much room is left below them.
constexpr qreal kRoomForHelp = 10.0;

UserDefaults& defaults()
{
    return UserDefaults::standardUserDefaults();
}

} // namespace

QWTagEditorController::QWTagEditorController(QWTagEditorDelegate* editorDelegate, QWidget* browserWindow)
    : QWidget(browserWindow, Qt::Tool), delegate(editorDelegate)
{
    setObjectName(QStringLiteral("QWTagEditorWindow"));
    // The widgets have to exist first: awakeFromNib connects them and hands them to the token
    // field's controller.
    buildLayout();
    awakeFromNib();
}

QWTagEditorController::~QWTagEditorController()
{
    // The owner may be half destroyed by now: it is not called any more, but the edits are written.
    delegate = nullptr;
    // A visible panel is hidden and written by this call. The next one covers a panel that is
    // hidden but still pending, and returns at once when the flag is already cleared.
    orderEditorOut();
    windowDidResignKey();
    // The saved frame includes the favourite area, so the next panel opens whole.
    showRecentsAction();
    saveFrame();
}

void QWTagEditorController::buildLayout()
{
    _topView = new QWidget(this);
    _tagFieldTitleBar = new QWTagFieldTitleBar(_topView);
    _tagFieldTitleBar->setFixedHeight(17);
    _tagsTokenField = new QWTokenField(_topView);
    _ratingField = new QWStarRatingField(_topView);
    _ratingDisplay = new QLabel(_topView);
    _ratingDisplay->setObjectName(QStringLiteral("ratingDisplay"));
    _imageView = new QLabel(_topView);
    _imageView->setObjectName(QStringLiteral("imageView"));
    // Logical pixels; setImageWell multiplies the same side by the screen's ratio for the image it
    // asks for.
    _imageView->setFixedSize(kTagEditorThumbnailSide / 2, kTagEditorThumbnailSide / 2);
    _imageView->setAlignment(Qt::AlignCenter);
    _imageView->setScaledContents(false);
    _fileNameTextField = new QLabel(_topView);
    _fileNameTextField->setObjectName(QStringLiteral("fileNameTextField"));
    // Keeps a file name that looks like markup, such as "<b>x</b>", from being shown as rich text.
    _fileNameTextField->setTextFormat(Qt::PlainText);
    _fileNameTextField->setWordWrap(true);

    auto* details = new QVBoxLayout;
    details->addWidget(_ratingField);
    details->addWidget(_ratingDisplay);
    details->addWidget(_fileNameTextField);
    details->addStretch();
    auto* lower = new QHBoxLayout;
    lower->addWidget(_imageView, 0, Qt::AlignTop);
    lower->addLayout(details, 1);
    auto* top = new QVBoxLayout(_topView);
    top->setContentsMargins(8, 8, 8, 4);
    top->addWidget(_tagFieldTitleBar);
    top->addWidget(_tagsTokenField, 1);
    top->addLayout(lower);

    _favoriteTagsContainerView = new QWidget(this);
    _favoriteTagsContainerView->setObjectName(QStringLiteral("favoriteTagsContainerView"));
    _favoriteTagsContainerView->setFixedHeight(kFavoriteAreaHeight);
    // The label belongs to no layout; rebuildFavoriteTagButtons places it in the room left by the
    // buttons.
    _howToMakeTwoWordTagsHelp = new QLabel(tagEditorText(QStringLiteral("QWTagEditorTwoWordTagsHelp")), _favoriteTagsContainerView);
    _howToMakeTwoWordTagsHelp->setObjectName(QStringLiteral("howToMakeTwoWordTagsHelp"));
    _howToMakeTwoWordTagsHelp->setForegroundRole(QPalette::PlaceholderText);
    _howToMakeTwoWordTagsHelp->setWordWrap(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 4);
    layout->setSpacing(0);
    // Takes all the extra height, while the favourite area below keeps its fixed 66 pixels.
    layout->addWidget(_topView, 1);
    layout->addWidget(_favoriteTagsContainerView);
    resize(320, 230);
}

void QWTagEditorController::awakeFromNib()
{
    defaultsObservers.append(defaults().addObserver(kCustomWordsKey, [this](const QString&) { rebuildFavoriteTagButtons(); }, this));
    // setFavoriteAreaShown does not write this key, so applying a change here does not set off
    // another one.
    defaultsObservers.append(defaults().addObserver(
        kShowRecentsKey, [this](const QString&) { setFavoriteAreaShown(defaults().boolForKey(kShowRecentsKey)); }, this));

    _tagsTokenFieldController = new QWTagsTokenFieldController(_tagsTokenField, _tagsTokenField->minimumHeight(), delegate, this);
    _tagsTokenFieldController->setCommandHandler([this](QWTokenFieldDelegate::Command command) { return doCommandBySelector(command); });
    _tagsTokenFieldController->setFavoriteTagsContainerView(_favoriteTagsContainerView);
    // Installed after the token field's controller is made: a resize of the area rebuilds the
    // buttons, and the rebuild calls that controller.
    _favoriteTagsContainerView->installEventFilter(this);
    connect(_ratingField, &QWStarRatingField::ratingChanged, this, &QWTagEditorController::ratingChanged);

    const QByteArray frame = defaults().objectForKey(kWindowFrameKey).toByteArray();
    if (!frame.isEmpty())
        restoreGeometry(frame);
    // The area starts shown, so hiding it takes its height off the frame as the saved frame holds it.
    _favoriteTagsContainerView->show();
    // Includes the area, which counts as shown at this point; the next call lowers the minimum
    // again if the preference hides it.
    setMinimumSize(int(kMinTagEditorWindowWidth), int(kMinTagEditorWindowHeight) + kFavoriteAreaHeight);
    setFavoriteAreaShown(defaults().boolForKey(kShowRecentsKey));
    rebuildFavoriteTagButtons();
}

void QWTagEditorController::saveFrame() const
{
    defaults().setObject(saveGeometry(), kWindowFrameKey);
}

// --- Opening and loading ---

void QWTagEditorController::editTagsForFilePaths(const QStringList& paths)
{
    // An empty list, or one whose last path is not absolute, leaves the panel as it was, open or
    // not.
    if (paths.isEmpty() || !paths.last().startsWith(QLatin1Char('/')))
        return;
    editFiles(paths);
    if (const QScreen* screen = this->screen()) {
        const QRect visible = screen->availableGeometry();
        const QRect frame = frameGeometry();
        // right() is the last pixel inside, hence the + 1: on a screen from 0 to 1919, a frame 320
        // wide gets x = 1600 at most. For a frame wider than the screen the inner max makes the
        // upper bound equal the lower one, as std::clamp needs its bounds in order, and the left
        // edge stays visible.
        const int x = std::clamp(frame.x(), visible.left(), std::max(visible.left(), visible.right() + 1 - frame.width()));
        const int y = std::clamp(frame.y(), visible.top(), std::max(visible.top(), visible.bottom() + 1 - frame.height()));
        move(x, y);
    }
    // Set before the window is shown, so a hide or a loss of activation from here on writes the
    // edits.
    _goAwayPending = true;
    show();
    raise();
    activateWindow();
    _tagsTokenField->setFocus(Qt::OtherFocusReason);
}

void QWTagEditorController::editFiles(const QStringList& paths)
{
    const QString name = paths.isEmpty() ? QString() : DisplayNameAtPathCaching(paths.first());
    // Hands the paths to the token field's controller first. referenceObject reads them back from
    // there when a thumbnail arrives and when the edits are written.
    setTagsOnObject(Xelvar::getCommonUserTags(paths), paths);
    // Loading a rating must not count as an edit. setRatings goes through setRating, which does
    // not signal, so the flag stays false until the user touches the stars.
    _needToWriteRatings = false;
    setRatings(paths);
    setImageWell(paths);

    QString titleKey = QStringLiteral("QWTagEditorTagFieldTitle");
    // No files at all also takes this branch and shows the text for several files with a count of
    // 0.
    if (paths.size() != 1) {
        _fileNameTextField->setText(tagEditorText(QStringLiteral("QWTagFileNameMultipleDocsTemplate"), {IntToString(int(paths.size()))}));
        titleKey = QStringLiteral("QWTagEditorTagFieldTitleMultiple");
    } else {
        _fileNameTextField->setText(name);
    }
    _tagFieldTitleBar->setTitleString(tagEditorText(titleKey));
    setWindowTitle(windowTitleForFileCount(int(paths.size()), name));
}

QString QWTagEditorController::windowTitleForFileCount(int count, const QString& firstFileName)
{
    if (count == 0)
        return QStringLiteral("");
    if (count == 1)
        return tagEditorText(QStringLiteral("QWTagHUDWindowTemplate"), {firstFileName});
    return tagEditorText(QStringLiteral("QWTagHUDMultipleDocsWindowTemplate"), {IntToString(count)});
}

void QWTagEditorController::setTagsOnObject(const QStringList& tags, const QStringList& paths)
{
    _tagsTokenFieldController->setTagsOnObject(tags, paths);
    rebuildFavoriteTagButtons();
}

// Empties the tags and the image but leaves the stars and _needToWriteRatings alone; callers that
// drop or write the edits clear that flag themselves.
void QWTagEditorController::reset()
{
    _tagsTokenFieldController->reset();
    setImage(QPixmap());
}

QStringList QWTagEditorController::referenceObject() const
{
    return _tagsTokenFieldController->referenceObject();
}

QStringList QWTagEditorController::originalTags() const
{
    return _tagsTokenFieldController->originalTags();
}

QStringList QWTagEditorController::tags() const
{
    return _tagsTokenFieldController->tags();
}

// --- Rating ---

void QWTagEditorController::setRatings(const QStringList& paths)
{
    if (paths.isEmpty()) {
        // The field clamps -1 to 0, and the null text lets setRatingString say "not rated".
        setRatingFieldOverrideString(-1, QString());
        return;
    }
    const double first = Xelvar::getRating(paths.first());
    for (qsizetype i = 1; i < paths.size(); ++i) {
        if (Xelvar::getRating(paths.at(i)) != first) {
            // Files rated 3 and 4 show no stars and the word "various". The first click or digit
            // replaces the word through ratingChanged, and the write then carries that one rating
            // for all the files.
            setRatingFieldOverrideString(0, mainText(QStringLiteral("various")));
            return;
        }
    }
    setRatingFieldOverrideString(first, QString());
}

double QWTagEditorController::currentRating() const
{
    return _ratingField->rating();
}

void QWTagEditorController::setRatingFieldOverrideString(double rating, const QString& overrideString)
{
    _ratingField->setRating(rating);
    // Null, not empty, means that there is no override; an empty but non-null text would be shown
    // as it is.
    if (overrideString.isNull())
        setRatingString();
    else
        _ratingDisplay->setText(overrideString);
}

void QWTagEditorController::setRatingString()
{
    const double rating = currentRating();
    _ratingDisplay->setText(rating == 0 ? mainText(QStringLiteral("not rated"))
                                        : mainText(QStringLiteral("rated %1/5"), {IntToString(int(rating))}));
}

void QWTagEditorController::ratingChanged()
{
    // Touching the stars is enough: the rating is written even if it ends where it began.
    _needToWriteRatings = true;
    setRatingString();
}

// --- Image ---

void QWTagEditorController::setImageWell(const QStringList& paths)
{
    // Cleared first, so the previous file's picture does not stand beside the new name while the
    // thumbnail is being made.
    setImage(QPixmap());
    const qreal ratio = devicePixelRatioF();
    // Device pixels: at a ratio of 2 the box is the full thumbnail side. Setting the same ratio on
    // the pixmap brings it back to half the side in logical pixels, the size of the label.
    const QSize box(int(kTagEditorThumbnailSide * ratio / 2), int(kTagEditorThumbnailSide * ratio / 2));
    // Several files show the icon of the first, made at once on this thread; a single file gets a
    // real thumbnail from another thread.
    if (paths.size() >= 2) {
        QPixmap icon = QPixmap::fromImage(Thumbnailer::iconThumbnail(paths.first(), box).image);
        icon.setDevicePixelRatio(ratio);
        setImage(icon);
        return;
    }
    if (paths.isEmpty())
        return;
    // Thumbnails of large images take long: made on a thread, taken only if still wanted.
    const QPointer<QWTagEditorController> guard(this);
    const QString path = paths.first();
    // The thread works on copies of the path and the box and does not use the panel, which may be
    // deleted before the image is ready.
    startDetachedThread(
        QStringLiteral("tag editor thumbnail"),
        [guard, path, box] {
            const QImage image = Thumbnailer::thumbnail(path, box).image;
            // The guard is tested in the queued call, on the application's thread where widgets
            // live and die, so the panel cannot vanish between the test and the use.
            queueCall(QCoreApplication::instance(), [guard, path, image] {
                if (guard)
                    guard->imageReady(path, image);
            });
        },
        ThreadCounting::NotCounted);
}

void QWTagEditorController::imageReady(const QString& path, const QImage& image)
{
    // An image that comes after the editor has moved on finds another path here, or none after a
    // reset, and is dropped.
    const QStringList paths = referenceObject();
    if (paths.isEmpty() || paths.last() != path)
        return;
    // Converted here and not on the worker, since a QPixmap belongs to the GUI thread while a
    // QImage does not.
    QPixmap pixmap = QPixmap::fromImage(image);
    pixmap.setDevicePixelRatio(devicePixelRatioF());
    setImage(pixmap);
}

void QWTagEditorController::setImage(const QPixmap& image)
{
    _imageView->setPixmap(image);
}

// --- Keys ---

bool QWTagEditorController::doCommandBySelector(QWTokenFieldDelegate::Command command)
{
    using Command = QWTokenFieldDelegate::Command;
    switch (command) {
    case Command::Cancel:
        // Emptied before the panel closes, because closing ends in writeCommonTags. With no old or
        // new tags and the rating flag cleared, that call returns without writing.
        reset();
        _needToWriteRatings = false;
        orderEditorOut();
        return true;
    case Command::NewLine:
        // Keeps the edits: hiding the panel leads to the write.
        orderEditorOut();
        return true;
    case Command::Tab:
        return moveToAnotherDocument(kTagEditorNextDocumentKey);
    case Command::BackTab:
        return moveToAnotherDocument(kTagEditorPreviousDocumentKey);
    }
    return false;
}

bool QWTagEditorController::moveToAnotherDocument(int key)
{
    // Taken before the write, which empties the editor, so that the same files can be loaded again
    // if there is nowhere to go.
    const QStringList paths = referenceObject();
    writeCommonTags();
    // Written before the delegate is asked, so the next document is not loaded over unsaved edits.
    if (!delegate) {
        orderEditorOut();
        return true;
    }
    if (!delegate->tagEditorMoveToAnotherDocumentUsingKey(this, key)) {
        QApplication::beep();
        // The write cleared the editor: it stays on the same files, read again as written.
        editFiles(paths);
    }
    // Reported as handled even when there was no other document, as the beep and the reload were
    // the answer to the key.
    return true;
}

// --- Favourites ---

void QWTagEditorController::toggleFavoriteTagButton(QWTagButton* button)
{
    QStringList tokens = _tagsTokenField->objectValue();
    const QString title = button->text();
    // With the tokens "a" and "b", the button "a" leaves "b"; pressed again it gives "b", "a",
    // since a tag is added at the end.
    if (!tokens.removeOne(title))
        tokens.append(title);
    _tagsTokenField->setObjectValue(tokens);
    _tagsTokenFieldController->updateFavoriteTagButtons();
}

void QWTagEditorController::rebuildFavoriteTagButtons()
{
    const qreal bottom = QWTagsTokenFieldController::rebuildFavoriteTagButtons(
        _favoriteTagsContainerView, [this](QWTagButton* button) { toggleFavoriteTagButton(button); });
    // The value is the height left below the last row, and exactly 10 still hides the help. With
    // 30 left in the area of 66, the label is placed at y = 36 with a height of 30.
    _howToMakeTwoWordTagsHelp->setVisible(bottom > kRoomForHelp);
    _howToMakeTwoWordTagsHelp->setGeometry(4, _favoriteTagsContainerView->height() - int(bottom), _favoriteTagsContainerView->width() - 8,
                                           int(bottom));
    _tagsTokenFieldController->favoriteTagsContainerViewSubviewsDidChange();
}

void QWTagEditorController::showRecentsAction()
{
    setFavoriteAreaShown(true);
}

void QWTagEditorController::hideRecentsAction()
{
    setFavoriteAreaShown(false);
}

void QWTagEditorController::setFavoriteAreaShown(bool shown)
{
    const int d = _favoriteTagsContainerView->height();
    // isVisibleTo asks about the area as if the panel were shown. That makes the test work in
    // awakeFromNib and in the destructor, when the panel itself is hidden, and it keeps a repeated
    // call from changing the height twice.
    if (shown != _favoriteTagsContainerView->isVisibleTo(this)) {
        _favoriteTagsContainerView->setVisible(shown);
        // The minimum has to fall before the window shrinks, or the resize would stop at the old
        // one. A panel 300 high goes to 234 when the area is hidden and back to 300 when it is
        // shown.
        if (!shown)
            setMinimumSize(int(kMinTagEditorWindowWidth), int(kMinTagEditorWindowHeight));
        resize(width(), height() + (shown ? d : -d));
        // The panel's width may have changed while the area was hidden, so the rows are laid out
        // anew.
        if (shown)
            rebuildFavoriteTagButtons();
    }
    // After growing, the minimum is raised by the area's height, so the user cannot squeeze the
    // top view into the room that the area needs.
    setMinimumSize(int(kMinTagEditorWindowWidth), int(kMinTagEditorWindowHeight) + (shown ? d : 0));
}

// --- Closing and writing ---

bool QWTagEditorController::event(QEvent* event)
{
    // Without the flag the panel has already gone away, or was not opened through
    // editTagsForFilePaths, and nothing is left to write.
    if (event->type() == QEvent::WindowDeactivate && _goAwayPending)
        windowDidResignKey();
    return QWidget::event(event);
}

bool QWTagEditorController::eventFilter(QObject* watched, QEvent* event)
{
    // The buttons fill rows as wide as the area: a new width lays them out again.
    if (watched == _favoriteTagsContainerView && event->type() == QEvent::Resize)
        rebuildFavoriteTagButtons();
    // The event is passed on, so the area still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

void QWTagEditorController::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Hidden with its browser window, or by the window manager: the edits are written all the same.
    if (_goAwayPending)
        windowDidResignKey();
}

void QWTagEditorController::closeEvent(QCloseEvent* event)
{
    event->accept();
    orderEditorOut();
}

void QWTagEditorController::windowDidResignKey()
{
    if (!_goAwayPending)
        return;
    // Cleared before anything else: hiding below raises hideEvent, and orderEditorOut calls this
    // method too, and both have to find the work taken. When orderEditorOut comes first, its
    // hide() arrives here through hideEvent, the inner orderEditorOut returns because the panel is
    // no longer visible, and the write follows once.
    _goAwayPending = false;
    orderEditorOut();
    writeCommonTags();
    // Told after the write was started, and to a delegate that still exists; the destructor has
    // cleared the pointer by then.
    if (delegate)
        delegate->tagEditorDidGoAwayNotification(this);
}

void QWTagEditorController::orderEditorOut()
{
    if (!isVisible())
        return;
    // Comes before the hide and so before the write, while the fields still hold the user's edits.
    if (delegate)
        delegate->tagEditorWillGoAwayNotification(this);
    hide();
    saveFrame();
    // A hidden panel is not always told it lost the keyboard (some window managers, no display):
    // it goes away here either way, once.
    windowDidResignKey();
}

void QWTagEditorController::writeCommonTags()
{
    // All values are copied before reset() empties the editor. A further call that arrives while
    // the write is under way then finds no tags and an untouched rating, and returns.
    const QStringList newTags = Xelvar::decomposeArrayOfStrings(tags());
    const QStringList oldTags = originalTags();
    const QStringList paths = referenceObject();
    const double rating = currentRating();
    const bool ratingTouched = _needToWriteRatings;
    reset();
    _needToWriteRatings = false;

    // Stays empty unless the user touched the stars, so a tag edit on files with various ratings
    // carries no rating along.
    std::optional<double> newRating;
    if (ratingTouched)
        newRating = rating;
    else if ((oldTags.isEmpty() && newTags.isEmpty()) || newTags == oldTags)
        return;
    replaceOriginalTagsConfirmWhenChangingManyFiles(oldTags, newTags, paths, newRating, true, nullptr, parentWidget());
    QWTagsTokenFieldController::addFrequentTags(oldTags, newTags);
}
