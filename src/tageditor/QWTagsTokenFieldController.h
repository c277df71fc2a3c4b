#pragma once

// The tag rules of a token field whose tokens are user tags: a tag of several words is typed
// inside double quotes; a paste becomes tags (a comma list, or blank-separated words with quoted
// groups); additions are refused whole, with a beep, when a tag is longer than kMaxTagLength or
// more than kMaxTagsToAddAtOnce come at once; completions come from the user's own words
// ("ZBCustomWords"), the recent tags every program shares and the delegate's words; the favourite
// tag buttons toggle a tag with one click. The tag editor also keeps in it the tags the edited
// files had when they were loaded (originalTags) and their paths (referenceObject).
//
// The controller is the field's delegate; the field and the editor's delegate outlive it. Main
// thread only.

#include "tageditor/QWTokenField.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <optional>

class QWTagButton;
class QWTagEditorDelegate;

inline constexpr int kMaxTagLength = 200;
inline constexpr int kMaxTagsToAddAtOnce = 50;
// A paste of this many characters is taken; one more is refused.
inline constexpr int kMaxPasteLength = 511;
inline const QString kRejectedPastePlaceholder = QStringLiteral("rejectedPasteTooBig");

class QWTagsTokenFieldController : public QObject, public QWTokenFieldDelegate {
    Q_OBJECT
public:
    QWTagsTokenFieldController(QWTokenField* field, qreal minimumHeight, QWTagEditorDelegate* delegate,
                               QObject* parent = nullptr);
    ~QWTagsTokenFieldController() override;

    QWTokenField* tokenField() const { return _tokenField; }
    qreal minimumHeight() const { return _minimumHeight; }

    QStringList originalTags() const { return _originalTags; }
    void setOriginalTags(const QStringList& tags) { _originalTags = tags; }
    QStringList referenceObject() const { return _referenceObject; }
    void setReferenceObject(const QStringList& paths) { _referenceObject = paths; }

    // Old tags and paths cleared, the field emptied (typed text too).
    void reset();
    // The field takes in what is typed, then shows tags; tags become the old tags and paths the
    // reference; the completion words are built again on next use.
    void setTagsOnObject(const QStringList& tags, const QStringList& paths);
    // The field's tags without double quotes, empty ones skipped.
    QStringList tags() const;

    // The editing keys go to the editor (the delegate of the field's window).
    void setCommandHandler(std::function<bool(Command)> handler) { commandHandler = std::move(handler); }

    // Completions of the typed text t: words not already in the field whose start matches t
    // ignoring case, t's own letters kept; blanks as "%20" unless t opened a quote; decomposed and
    // sorted ignoring case. Empty when "QWSkipTagAutoComplete" is set.
    QStringList completionsForSubstring(const QString& typed);
    QStringList autoCompleteCandidates();
    void setupAutoCompletionArray();

    // The favourite tag buttons' area (may be null); each button is switched on while the field
    // holds its title.
    void setFavoriteTagsContainerView(QWidget* area);
    QWidget* favoriteTagsContainerView() const { return _favoriteTagsContainerView; }
    void favoriteTagsContainerViewSubviewsDidChange() { updateFavoriteTagButtons(); }
    void updateFavoriteTagButtons();

    // --- QWTokenFieldDelegate ---
    QStringList tokenFieldShouldAddObjects(QWTokenField* field, const QStringList& objects, int index) override;
    std::pair<QStringList, QString> tokenFieldSplitTyped(QWTokenField* field, const QString& typed) override;
    QStringList tokenFieldCompletionsForSubstring(QWTokenField* field, const QString& substring) override;
    QStringList tokenFieldReadFromPasteboard(QWTokenField* field, const QString& text) override;
    bool controlDoCommandBySelector(QWTokenField* field, Command command) override;
    void controlTextDidChange(QWTokenField* field) override;
    void didResignFirstResponder(QWTokenField* field) override;
    // Copied tags go on the clipboard as plain text only: each as it is (no quotes, blanks kept),
    // joined with ", ".
    bool tokenFieldWriteRepresentedObjects(QWTokenField* field, const QStringList& objects, QMimeData* pasteboard) override;
    // A tag's token has the menu the editor's delegate gives (hasMenuForTagTokens, menuForTagToken).
    bool tokenFieldHasMenuForRepresentedObject(QWTokenField* field, const QString& object) override;
    QMenu* tokenFieldMenuForRepresentedObject(QWTokenField* field, const QString& object) override;

    // --- The rules, without a field ---
    // The tags to add for the objects, or nothing when the addition is refused (a tag too long,
    // the placeholder of a paste too big, or too many tags).
    static std::optional<QStringList> acceptedAddition(const QStringList& objects);
    // Typed text split at blanks and newlines, except blanks inside an open double quote.
    static std::pair<QStringList, QString> splitTyped(const QString& typed);
    // A paste: the placeholder when longer than kMaxPasteLength, then grepStringForTags.
    static QStringList tagsForPaste(const QString& text);
    static QStringList grepStringForTags(const QString& text);
    static QStringList tagDisplayNamesForEditingStrings(const QStringList& strings, bool removeDuplicates,
                                                        bool changeCaseOK);
    static QString userStringToDisplayString(const QString& text);
    static QString displayStringToUserString(const QString& text);
    static QStringList customTags();
    static QStringList frequentTags();
    static void addFrequentTags(const QStringList& oldTags, const QStringList& newTags);

    // Lays out a button per favourite word (custom words, then recent tags; at most 100) in rows
    // from the area's top; each click calls action with its button. The y of the last row used
    // (0 when rows ran out).
    static qreal rebuildFavoriteTagButtons(QWidget* area, const std::function<void(QWTagButton*)>& action);
    static void updateFavoriteTagButtons(QWidget* area, const QStringList& tags);

private:
    // The field may go first when both are children of one panel.
    QPointer<QWTokenField> _tokenField;
    qreal _minimumHeight;
    QWTagEditorDelegate* delegate;
    QStringList _originalTags;
    QStringList _referenceObject;
    QWidget* _favoriteTagsContainerView = nullptr;
    std::optional<QStringList> _autoCompleteCandidates;
    std::function<bool(Command)> commandHandler;
};
