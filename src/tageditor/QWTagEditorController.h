#pragma once

// The tag editor: a small floating panel (a tool window above its browser window) where the user
// edits the user tags and the star rating of one file or of many at once. It shows the tags the
// files have in common, the rating they share (or "various"), a thumbnail of one file or the icon
// of several, the name or the number of files, and under them the favourite tag buttons (the
// user's own words and recent tags) that toggle a tag with one click.
//
// Nothing is written while the panel is up. When it loses the keyboard (a click elsewhere,
// Return, Escape, closing) it hides and writes the changed tags and rating through the writer
// below; Escape drops the edits first. Tab and Shift-Tab write, then ask the delegate to move the
// editor on to the next or previous file; when there is none, the editor stays on the files it
// had. Its frame is kept in the defaults ("QWTagsWindowFrame").
//
// The writer: one edit becomes writes on many files. Above kMaxDocumentsToChangeTagsAtOnce files
// it refuses, above kMaxDocumentsToChangeWithoutWarning it asks first, above
// kMaxDocumentsToChangeWithoutProgress it shows a progress sheet with a stop button and lets the
// interface run between files. One write runs at a time: a write asked for while another pumps
// events waits for it and runs after it. Each write posts "documentsChangingRatings" and then
// "documentsChangingTags" (object: the paths) for what it wrote, and reports every file it could
// not write.
//
// The browser window owns the editor (a child window of it); the delegate outlives the editor.
// Main thread only, except the thumbnail, made on a thread of its own.

#include "tageditor/QWTokenField.h"

#include <QDateTime>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <optional>

class QLabel;
class QWStarRatingField;
class QWTagButton;
class QWTagEditorDelegate;
class QWTagFieldTitleBar;
class QWTagsTokenFieldController;

inline constexpr int kMaxDocumentsToChangeTagsAtOnce = 4000;
inline constexpr int kMaxDocumentsToChangeWithoutWarning = 20;
inline constexpr int kMaxDocumentsToChangeWithoutProgress = 10;
inline constexpr qreal kMinTagEditorWindowWidth = 250.0;
inline constexpr qreal kMinTagEditorWindowHeight = 150.0;
inline constexpr int kTagEditorThumbnailSide = 128;

// One change of tags and rating waiting for the user's confirmation or for a running write.
struct QWDeltaTagsOperation {
    QStringList filePaths;
    QStringList originalTags;
    QStringList newTags;
    std::optional<double> newRating;
};

class QWTagEditorController : public QWidget {
    Q_OBJECT
public:
    // The panel of browserWindow. delegate may be null (Tab then closes the panel).
    QWTagEditorController(QWTagEditorDelegate* delegate, QWidget* browserWindow);
    ~QWTagEditorController() override;

    // --- What the browser window calls ---
    // Loads the files and shows the panel with the keyboard; nothing unless the last path is absolute.
    void editTagsForFilePaths(const QStringList& paths);
    // Loads the files into the open panel (the delegate's answer to Tab); writes nothing.
    void editFiles(const QStringList& paths);
    // Hides a visible panel; what was edited is written as it goes.
    void orderEditorOut();

    // --- Loading ---
    void setRatings(const QStringList& paths);
    void setImageWell(const QStringList& paths);
    // A thumbnail made for path; dropped unless path is the file now edited.
    void imageReady(const QString& path, const QImage& image);
    void setImage(const QPixmap& image);
    static QString windowTitleForFileCount(int count, const QString& firstFileName);

    // --- Rating ---
    double currentRating() const;
    // The control shows rating; the text beside it shows overrideString, or the rating's own text.
    void setRatingFieldOverrideString(double rating, const QString& overrideString);
    void ratingChanged();
    void setRatingString();
    bool needToWriteRatings() const { return _needToWriteRatings; }

    // --- Tags ---
    void setTagsOnObject(const QStringList& tags, const QStringList& paths);
    void reset();
    QStringList referenceObject() const;
    QStringList originalTags() const;
    QStringList tags() const;

    // --- Keys, favourites, closing ---
    // Escape, Return, Tab and Shift-Tab of the token field; true when handled.
    bool doCommandBySelector(QWTokenFieldDelegate::Command command);
    void toggleFavoriteTagButton(QWTagButton* button);
    void rebuildFavoriteTagButtons();
    void showRecentsAction();
    void hideRecentsAction();
    // The panel lost the keyboard: hide, write, tell the delegate.
    void windowDidResignKey();
    // Writes what changed for the files now edited, and clears the editor.
    void writeCommonTags();

    // --- Parts, for the window and for tests ---
    QWTagsTokenFieldController* tagsTokenFieldController() const { return _tagsTokenFieldController; }
    QWTokenField* tagsTokenField() const { return _tagsTokenField; }
    QWStarRatingField* ratingField() const { return _ratingField; }
    QLabel* ratingDisplay() const { return _ratingDisplay; }
    QLabel* imageView() const { return _imageView; }
    QLabel* fileNameTextField() const { return _fileNameTextField; }
    QWTagFieldTitleBar* tagFieldTitleBar() const { return _tagFieldTitleBar; }
    QWidget* favoriteTagsContainerView() const { return _favoriteTagsContainerView; }
    QLabel* howToMakeTwoWordTagsHelp() const { return _howToMakeTwoWordTagsHelp; }

    // --- The writer ---
    // The entry with the guards: refusal above 4000 files, confirmation above 20 when asked for
    // (the write then waits for the answer). sheetWindow carries the sheets (null: the active
    // window); reportView, when given, shows a short report of what was written.
    static void replaceOriginalTagsConfirmWhenChangingManyFiles(const QStringList& oldTags, const QStringList& newTags,
                                                                const QStringList& paths, std::optional<double> rating,
                                                                bool confirm, QWidget* reportView, QWidget* sheetWindow);
    // The write, without guards.
    static void replaceOriginalTags(const QStringList& oldTags, const QStringList& newTags, const QStringList& paths,
                                    std::optional<double> rating, QWidget* reportView, QWidget* sheetWindow);
    // Stops the running write before its next file (the progress sheet's stop button).
    static void stopWritingTags();
    static bool isWritingTags();
    static bool needToSetTags(const QStringList& oldTags, const QStringList& newTags);
    static bool needToSet(const QStringList& oldTags, const QStringList& newTags, const QStringList& paths,
                          std::optional<double> rating);
    static void showTooManyWarning(int count, QWidget* sheetWindow);
    static void reportFailedItems(const QStringList& failed, const QStringList& all, QWidget* sheetWindow);
    // The failure report's title and message.
    static std::pair<QString, QString> failureReportTexts(const QStringList& failed, const QStringList& all);
    static void addNewTagsToRecentGroups(const QStringList& tags, const QDateTime& now = QDateTime::currentDateTimeUtc());
    static void removeExtraTagGroups(QVariantMap& groups);

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void awakeFromNib();
    void buildLayout();
    bool moveToAnotherDocument(int key);
    void setFavoriteAreaShown(bool shown);
    void saveFrame() const;

    QWTagEditorDelegate* delegate;
    QWTagsTokenFieldController* _tagsTokenFieldController = nullptr;
    bool _needToWriteRatings = false;
    // Shown by editTagsForFilePaths and not yet gone away: losing the keyboard writes once.
    bool _goAwayPending = false;
    QWidget* _topView = nullptr;
    QWTagFieldTitleBar* _tagFieldTitleBar = nullptr;
    QWTokenField* _tagsTokenField = nullptr;
    QWStarRatingField* _ratingField = nullptr;
    QLabel* _ratingDisplay = nullptr;
    QLabel* _imageView = nullptr;
    QWidget* _favoriteTagsContainerView = nullptr;
    QLabel* _howToMakeTwoWordTagsHelp = nullptr;
    QLabel* _fileNameTextField = nullptr;
    QList<int> defaultsObservers;
};
