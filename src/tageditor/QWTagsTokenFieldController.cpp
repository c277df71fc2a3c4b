/*
 * Turns typed, pasted and completed text into tags for a token field and keeps the favourite
 * buttons in step with it. The field calls in through the delegate methods, which pass text on to
 * static rules that need no field. Text goes through two stages: splitTyped or tagsForPaste cuts
 * it into objects, then acceptedAddition cleans them or refuses them all. Completion words are
 * gathered once and kept until setTagsOnObject drops them.
 */
#include "tageditor/QWTagsTokenFieldController.h"

#include "tageditor/QWTagEditorDelegate.h"

#include "controls/ControlDrawing.h"
#include "controls/QWTagButton.h"
#include "foundation/NSArrayRusksAdditions.h"
#include "foundation/TextUtils.h"
#include "platform/defaults/UserDefaults.h"
#include "xelvar/XelvarPrefs.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QMimeData>
#include <QSet>

namespace {

const QChar kQuote = QLatin1Char('"');
constexpr int kMaxFavoriteButtons = 100;
constexpr qreal kFavoriteButtonGap = 3.0;
constexpr int kFavoriteButtonFontSize = 9;

bool skipsAutoComplete()
{
    return UserDefaults::standardUserDefaults().boolForKey(QStringLiteral("QWSkipTagAutoComplete"));
}

QString withoutQuotes(const QString& text)
{
    QString copy = text;
    return copy.remove(kQuote);
}

// A token that opened a double quote and has not closed it yet keeps its blanks.
bool isOpenQuote(const QString& token)
{
    return token.startsWith(kQuote) && !(token.size() > 1 && token.endsWith(kQuote));
}

} // namespace

QWTagsTokenFieldController::QWTagsTokenFieldController(QWTokenField* field, qreal minimumHeight,
                                                       QWTagEditorDelegate* editorDelegate, QObject* parent)
    : QObject(parent), _tokenField(field), _minimumHeight(minimumHeight), delegate(editorDelegate)
{
    _tokenField->setDelegate(this);
}

QWTagsTokenFieldController::~QWTagsTokenFieldController()
{
    if (_tokenField && _tokenField->delegate() == this)
        _tokenField->setDelegate(nullptr);
}

void QWTagsTokenFieldController::reset()
{
    _originalTags.clear();
    _referenceObject.clear();
    _tokenField->setTypedText(QString());
    _tokenField->setObjectValue({});
}

void QWTagsTokenFieldController::setTagsOnObject(const QStringList& tags, const QStringList& paths)
{
    // Pending text is settled while _originalTags and _referenceObject still belong to the former
    // object. Both are replaced before setObjectValue, because that emits objectValueChanged and a
    // listener then finds the old tags and paths that go with the new tokens.
    _tokenField->validateEditing();
    _originalTags = tags;
    _referenceObject = paths;
    _tokenField->setObjectValue(tags);
    _autoCompleteCandidates.reset();
    updateFavoriteTagButtons();
}

QStringList QWTagsTokenFieldController::tags() const
{
    QStringList tags;
    for (const QString& token : _tokenField->objectValue()) {
        const QString tag = withoutQuotes(token);
        if (!tag.isEmpty())
            tags.append(tag);
    }
    return tags;
}

// --- Text forms ---

QString QWTagsTokenFieldController::userStringToDisplayString(const QString& text)
{
    if (text.isNull())
        return {};
    // Quotes go only when they stand at both ends: "New York" becomes New York, while 5" disk goes
    // to CleanAndTrimTag with its quote. A lone quote mark passes both tests and leaves an empty
    // string.
    if (text.startsWith(kQuote) && text.endsWith(kQuote))
        return CleanAndTrimTag(withoutQuotes(text));
    return CleanAndTrimTag(text);
}

QString QWTagsTokenFieldController::displayStringToUserString(const QString& text)
{
    const QString cleaned = CleanAndTrimTag(text);
    return cleaned.contains(QLatin1Char(' ')) ? kQuote + cleaned + kQuote : cleaned;
}

QStringList QWTagsTokenFieldController::tagDisplayNamesForEditingStrings(const QStringList& strings,
                                                                         bool removeDuplicates, bool changeCaseOK)
{
    (void)changeCaseOK;   // the case of a tag is the user's: it is never changed
    QStringList names;
    for (const QString& string : strings) {
        if (string.isEmpty())
            continue;
        // Duplicates are compared in display form, so red and "red" count as one and the first
        // keeps its place. The comparison is case-sensitive: Work and work both stay.
        const QString name = userStringToDisplayString(string);
        if (name.isEmpty() || (removeDuplicates && names.contains(name)))
            continue;
        names.append(name);
    }
    return names;
}

QStringList QWTagsTokenFieldController::grepStringForTags(const QString& text)
{
    // Commas divide only a text without a double quote: red, New York gives two tags. One double
    // quote anywhere hands the whole text to arrayWithTagFormattedStringOld.
    const QStringList parts = !text.contains(kQuote) && text.contains(QLatin1Char(','))
                                  ? text.split(QLatin1Char(','))
                                  : arrayWithTagFormattedStringOld(text);
    return tagDisplayNamesForEditingStrings(parts, true, false);
}

QStringList QWTagsTokenFieldController::tagsForPaste(const QString& text)
{
    // An oversized paste isn't reported here: the placeholder travels on as if it were a tag until
    // acceptedAddition meets it and refuses the addition.
    return grepStringForTags(text.size() > kMaxPasteLength ? kRejectedPastePlaceholder : text);
}

// Walks the text once, with current as the token still being typed. For red "New Yo it returns red
// as complete and "New Yo as the rest, since the second blank falls inside an open quote. Quotes
// stay in the results, for acceptedAddition to strip.
std::pair<QStringList, QString> QWTagsTokenFieldController::splitTyped(const QString& typed)
{
    QStringList complete;
    QString current;
    for (const QChar c : typed) {
        const bool newline = c == QLatin1Char('\n') || c == QLatin1Char('\r');
        // A newline ends the token even inside an open quote. Runs of blanks add nothing, because
        // current is empty by then.
        if (newline || (c.isSpace() && !isOpenQuote(current))) {
            if (!current.isEmpty())
                complete.append(current);
            current.clear();
            continue;
        }
        current.append(c);
    }
    return {complete, current};
}

// --- Additions ---

std::optional<QStringList> QWTagsTokenFieldController::acceptedAddition(const QStringList& objects)
{
    // The index i also moves in the inner loop, so objects joined into one quoted tag aren't
    // visited again. The objects "New and York" become New York; without a closing quote the tag
    // takes in all the objects left.
    QStringList accepted;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        QString s = objects.at(i);
        // Completions carry their blanks as %20, and this is where they become blanks again.
        s.replace(QStringLiteral("%20"), QStringLiteral(" "));
        // A quote opened in one object runs on over the next ones up to the one that closes it.
        if (s.startsWith(kQuote)) {
            s.remove(0, 1);
            while (!s.endsWith(kQuote) && ++i < objects.size()) {
                const QString& next = objects.at(i);
                if (next.endsWith(kQuote)) {
                    if (next.size() > 1)
                        s += QLatin1Char(' ') + next.chopped(1);
                    break;
                }
                s += QLatin1Char(' ') + next;
            }
        }
        // Length is measured before cleaning, and one object that fails refuses the whole list,
        // including tags already accepted.
        if (s == kRejectedPastePlaceholder || s.size() > kMaxTagLength)
            return std::nullopt;
        const QString tag = CleanAndTrimTag(withoutQuotes(s));
        if (!tag.isEmpty())
            accepted.append(tag);
        if (accepted.size() > kMaxTagsToAddAtOnce)
            return std::nullopt;
    }
    return accepted;
}

QStringList QWTagsTokenFieldController::tokenFieldShouldAddObjects(QWTokenField*, const QStringList& objects, int)
{
    std::optional<QStringList> accepted = acceptedAddition(objects);
    if (!accepted) {
        QApplication::beep();
        return {};
    }
    return *accepted;
}

std::pair<QStringList, QString> QWTagsTokenFieldController::tokenFieldSplitTyped(QWTokenField*, const QString& typed)
{
    return splitTyped(typed);
}

QStringList QWTagsTokenFieldController::tokenFieldReadFromPasteboard(QWTokenField*, const QString& text)
{
    return tagsForPaste(text);
}

// --- Completion ---

QStringList QWTagsTokenFieldController::customTags()
{
    return grepStringForTags(UserDefaults::standardUserDefaults().objectForKey(QStringLiteral("ZBCustomWords")).toString());
}

QStringList QWTagsTokenFieldController::frequentTags()
{
    return XelvarPrefs::recentTags();
}

void QWTagsTokenFieldController::addFrequentTags(const QStringList& oldTags, const QStringList& newTags)
{
    XelvarPrefs::updatePrefsRecentTags(oldTags, newTags);
}

void QWTagsTokenFieldController::setupAutoCompletionArray()
{
    // Set to an empty list before the early return, because autoCompleteCandidates dereferences
    // the optional right after this call. A list built while completion is skipped stays empty
    // until it is built again.
    _autoCompleteCandidates = QStringList();
    if (skipsAutoComplete())
        return;
    QStringList words = combineArraysSkipDuplicatesCaseInsensitive(customTags(), frequentTags());
    if (delegate)
        words = combineArraysSkipDuplicatesCaseInsensitive(words, delegate->tagsTokenFieldControllerPossibleCompletions(this));
    _autoCompleteCandidates = words;
}

QStringList QWTagsTokenFieldController::autoCompleteCandidates()
{
    if (!_autoCompleteCandidates)
        setupAutoCompletionArray();
    return *_autoCompleteCandidates;
}

QStringList QWTagsTokenFieldController::completionsForSubstring(const QString& typed)
{
    if (skipsAutoComplete())
        return {};
    const bool quoted = typed.startsWith(kQuote);
    const QString t = quoted ? typed.mid(1) : typed;
    if (t.isEmpty())
        return {};

    // One token equal to the typed text, ignoring case, is left out of the check so that it
    // doesn't rule out its own word: with the token Work in the field, typing work can still offer
    // it.
    QStringList existing = _tokenField->objectValue();
    const auto typedToken = std::find_if(existing.begin(), existing.end(), [&t](const QString& token) {
        return token.compare(t, Qt::CaseInsensitive) == 0;
    });
    if (typedToken != existing.end())
        existing.erase(typedToken);

    const QString lowerTyped = t.toLower();
    QSet<QString> found;
    for (const QString& word : autoCompleteCandidates()) {
        if (existing.contains(word) || !word.toLower().startsWith(lowerTyped))
            continue;
        // The typed part is kept and the rest comes from the word: ne and New York give new York,
        // offered as new%20York. After an opening quote the blank stays and the quote is put back,
        // as "new York; acceptedAddition accepts it without a closing quote.
        QString completion = t + word.mid(t.size());
        if (quoted)
            completion.prepend(kQuote);
        else
            completion.replace(QLatin1Char(' '), QStringLiteral("%20"));
        // The set compares finished text: after typing wo, the words Work and work both become
        // work, and composed and decomposed spellings fall together, so each is offered once.
        found.insert(completion.normalized(QString::NormalizationForm_D));
    }
    QStringList sorted(found.begin(), found.end());
    std::sort(sorted.begin(), sorted.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return sorted;
}

QStringList QWTagsTokenFieldController::tokenFieldCompletionsForSubstring(QWTokenField*, const QString& substring)
{
    return completionsForSubstring(substring);
}

// --- Keys and focus ---

bool QWTagsTokenFieldController::controlDoCommandBySelector(QWTokenField*, Command command)
{
    return commandHandler && commandHandler(command);
}

void QWTagsTokenFieldController::controlTextDidChange(QWTokenField*)
{
    updateFavoriteTagButtons();
}

void QWTagsTokenFieldController::didResignFirstResponder(QWTokenField*)
{
    if (delegate)
        delegate->didResignFirstResponder(this);
}

bool QWTagsTokenFieldController::tokenFieldWriteRepresentedObjects(QWTokenField*, const QStringList& objects,
                                                                   QMimeData* pasteboard)
{
    // Only the text: a tag list pasted anywhere reads as one, and pasted back it splits at the commas.
    pasteboard->setText(objects.join(QStringLiteral(", ")));
    return true;
}

bool QWTagsTokenFieldController::tokenFieldHasMenuForRepresentedObject(QWTokenField*, const QString&)
{
    return delegate && delegate->hasMenuForTagTokens();
}

QMenu* QWTagsTokenFieldController::tokenFieldMenuForRepresentedObject(QWTokenField*, const QString& object)
{
    return delegate ? delegate->menuForTagToken(object) : nullptr;
}

// --- Favourite tag buttons ---

void QWTagsTokenFieldController::setFavoriteTagsContainerView(QWidget* area)
{
    // The area isn't owned and is held by a plain pointer, so pass null here before it is
    // destroyed.
    _favoriteTagsContainerView = area;
    favoriteTagsContainerViewSubviewsDidChange();
}

void QWTagsTokenFieldController::updateFavoriteTagButtons()
{
    if (_favoriteTagsContainerView)
        updateFavoriteTagButtons(_favoriteTagsContainerView, _tokenField->objectValue());
}

void QWTagsTokenFieldController::updateFavoriteTagButtons(QWidget* area, const QStringList& tags)
{
    // Titles are compared with case. setChecked doesn't emit clicked, so bringing the buttons up
    // to date doesn't run their action.
    for (QWTagButton* button : area->findChildren<QWTagButton*>(Qt::FindDirectChildrenOnly))
        button->setChecked(tags.contains(button->text()));
}

qreal QWTagsTokenFieldController::rebuildFavoriteTagButtons(QWidget* area, const std::function<void(QWTagButton*)>& action)
{
    qDeleteAll(area->findChildren<QWTagButton*>(Qt::FindDirectChildrenOnly));

    ZBTextAttributes attributes = QWTagButton::defaultTextAttributes();
    attributes.font = ControlDrawing::systemFont(kFavoriteButtonFontSize);
    ZBTextAttributes selectedAttributes = QWTagButton::defaultTextAttributes();
    selectedAttributes.font = attributes.font;
    selectedAttributes.colour = Qt::white;
    const QFontMetricsF metrics(attributes.font);

    const QStringList words = combineArraysSkipDuplicatesCaseInsensitive(customTags(), frequentTags()).mid(0, kMaxFavoriteButtons);
    // Rows are counted up from the area's bottom, as the space left below them is what matters.
    const qreal areaHeight = area->height();
    const qreal areaWidth = area->width();
    const qreal h = kTagHeightSmall;
    // y is the space left below the current row, and a frame's top is areaHeight - y - h. With a
    // height of 60 and h taken as 15, y goes 42, 24, 6 and the tops are 3, 21, 39; the next y,
    // -12, ends the layout.
    qreal y = areaHeight - kFavoriteButtonGap - h;
    qreal nextX = 0;
    for (const QString& word : words) {
        const qreal w = std::min(metrics.horizontalAdvance(word) + kTagInternalPadding, areaWidth);
        // nextX is the right edge of the last button, before the gap. In an area 200 wide, nextX
        // 150 and w 60 make 213, so the word starts a new row.
        if (nextX + w + kFavoriteButtonGap > areaWidth) {
            y -= kFavoriteButtonGap + h;
            nextX = 0;
        }
        if (y <= 0)
            return 0;
        const QRect frame = QRectF(nextX + kFavoriteButtonGap, areaHeight - y - h, w, h).toRect();
        auto* button = new QWTagButton(frame, word, QWTagButton::HUD, QPixmap(), area);
        button->setTextAttributes(attributes);
        button->setSelectedTextAttributes(selectedAttributes);
        // The lambda holds its own copy of action, so the caller's function object may go; the
        // connection ends with the button.
        QObject::connect(button, &QAbstractButton::clicked, button, [action, button] { action(button); });
        button->show();
        nextX = nextX + kFavoriteButtonGap + w;
    }
    return y;
}
