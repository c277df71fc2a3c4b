/*
 * Shows a list of strings as lozenges that wrap over rows, followed by a line edit for text not
 * yet turned into a token. Typed, pasted and completed text meets in addObjects, where the
 * delegate may change or refuse it; setObjectValue then replaces the list, lays it out and emits
 * objectValueChanged. layoutFor computes the positions and heights, for the widget and for size
 * queries alike. Key presses reach the inner editor, which offers them to the field before
 * QLineEdit.
 */
#include "tageditor/QWTokenField.h"

#include "controls/QWTagButton.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QCompleter>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QStringListModel>


namespace {

constexpr int kTokenMargin = 3;
constexpr int kTokenPadding = 8;
constexpr int kMinimumEditorWidth = 60;

} // namespace

// The line edit after the tokens. Tab and Escape are editing commands here, not focus moves, so
// they are caught before QWidget's own handling.
class QWTokenField::Editor : public QLineEdit {
public:
    explicit Editor(QWTokenField* owner)
        : QLineEdit(owner), field(owner)
    {
        setFrame(false);
    }

protected:
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) && field->handleKey(key->key(), key->modifiers()))
                return true;
        }
        return QLineEdit::event(event);
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->matches(QKeySequence::Copy) && field->copySelectedTokens())
            return;
        // Tokens are chosen only when nothing is typed; otherwise QLineEdit selects the typed
        // text.
        if (event->matches(QKeySequence::SelectAll) && text().isEmpty() && !field->objects.isEmpty()) {
            QList<int> all;
            for (int i = 0; i < field->objects.size(); ++i)
                all.append(i);
            field->setSelectedTokenIndexes(all);
            return;
        }
        // Pasted text becomes tokens and doesn't enter the line edit; the key is swallowed even
        // when the clipboard has no text.
        if (event->matches(QKeySequence::Paste)) {
            if (const QMimeData* data = QApplication::clipboard()->mimeData(); data && data->hasText())
                field->pasteText(data->text());
            return;
        }
        if (field->handleKey(event->key(), event->modifiers()))
            return;
        QLineEdit::keyPressEvent(event);
    }

    // Clicking into the text ends the choice of tokens.
    void mousePressEvent(QMouseEvent* event) override
    {
        field->setSelectedTokenIndexes({});
        QLineEdit::mousePressEvent(event);
    }

    void focusOutEvent(QFocusEvent* event) override
    {
        QLineEdit::focusOutEvent(event);
        // A popup that takes the focus, such as a menu, doesn't count as leaving the field.
        if (event->reason() != Qt::PopupFocusReason && field->delegateRef)
            field->delegateRef->didResignFirstResponder(field);
    }

private:
    QWTokenField* field;
};

QWTokenField::QWTokenField(QWidget* parent)
    : QFrame(parent), editor(new Editor(this)), completerValue(new QCompleter(this)),
      completions(new QStringListModel(this))
{
    setObjectName(QStringLiteral("QWTokenField"));
    setFrameShape(QFrame::StyledPanel);
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
    setFocusProxy(editor);
    setCursor(Qt::IBeamCursor);
    completerValue->setModel(completions);
    // The delegate has chosen and ordered the completions already.
    completerValue->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    // Tied to the editor by setWidget and not by QLineEdit::setCompleter, so the field itself
    // decides when the popup opens and what a choice does.
    completerValue->setWidget(editor);
    // textEdited fires for the user's edits only, not for setText, so the slot can rewrite the
    // editor without calling itself again.
    connect(editor, &QLineEdit::textEdited, this, &QWTokenField::textEdited);
    connect(completerValue, qOverload<const QString&>(&QCompleter::activated), this, &QWTokenField::completionChosen);
    layoutTokens();
}

QWTokenField::~QWTokenField() = default;

void QWTokenField::setObjectValue(const QStringList& tokens)
{
    // An equal list emits nothing and keeps the chosen tokens. Otherwise the chosen indexes are
    // dropped, since they could point at other tokens, and the layout is done before the signal so
    // that listeners find rects in step with objects.
    if (tokens != objects) {
        objects = tokens;
        selectedIndexes.clear();
        selectionAnchor = -1;
        layoutTokens();
        emit objectValueChanged();
    }
    deselect();
}

QLineEdit* QWTokenField::lineEdit() const
{
    return editor;
}

QString QWTokenField::typedText() const
{
    return editor->text();
}

void QWTokenField::setTypedText(const QString& text)
{
    editor->setText(text);
}

void QWTokenField::deselect()
{
    editor->deselect();
    editor->end(false);
}

void QWTokenField::addObjects(const QStringList& strings)
{
    if (strings.isEmpty())
        return;
    const QStringList taken = delegateRef ? delegateRef->tokenFieldShouldAddObjects(this, strings, int(objects.size()))
                                          : strings;
    if (taken.isEmpty())
        return;
    setObjectValue(objects + taken);
}

void QWTokenField::validateEditing()
{
    const QString text = editor->text();
    if (text.trimmed().isEmpty())
        return;
    // Cleared before the addition, so a listener of objectValueChanged that calls back here finds
    // no text to add twice. The text goes in whole, as one object: "New York with its quote still
    // open becomes one tag under QWTagsTokenFieldController. Refused text is gone as well.
    editor->clear();
    completerValue->popup()->hide();
    addObjects({text});
    if (delegateRef)
        delegateRef->controlTextDidChange(this);
}

void QWTokenField::pasteText(const QString& text)
{
    addObjects(delegateRef ? delegateRef->tokenFieldReadFromPasteboard(this, text) : QStringList{text});
    if (delegateRef)
        delegateRef->controlTextDidChange(this);
}

void QWTokenField::textEdited(const QString& text)
{
    setSelectedTokenIndexes({});
    if (delegateRef) {
        // With QWTagsTokenFieldController, typing red and a blank gives red as complete and an
        // empty rest, so the editor is emptied and red becomes a token.
        auto [complete, rest] = delegateRef->tokenFieldSplitTyped(this, text);
        if (!complete.isEmpty()) {
            editor->setText(rest);
            addObjects(complete);
        }
    }
    updateCompletions(editor->text());
    if (delegateRef)
        delegateRef->controlTextDidChange(this);
}

void QWTokenField::updateCompletions(const QString& text)
{
    const QStringList words = delegateRef && !text.isEmpty() ? delegateRef->tokenFieldCompletionsForSubstring(this, text)
                                                             : QStringList();
    completions->setStringList(words);
    if (words.isEmpty()) {
        completerValue->popup()->hide();
        return;
    }
    completerValue->complete();
}

void QWTokenField::completionChosen(const QString& completion)
{
    // setText doesn't start textEdited, so the completion isn't split: new%20York goes to
    // addObjects in one piece.
    editor->setText(completion);
    validateEditing();
}

// True means the key is used up, false that QLineEdit gets it. Escape and Tab are used up whatever
// the delegate answers, so Tab doesn't move the focus through Qt.
bool QWTokenField::handleKey(int key, Qt::KeyboardModifiers modifiers)
{
    using Command = QWTokenFieldDelegate::Command;
    const auto pass = [this](Command command) { return delegateRef && delegateRef->controlDoCommandBySelector(this, command); };
    switch (key) {
    case Qt::Key_Escape:
        pass(Command::Cancel);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Typed text after the tokens becomes a token first; only then does Return act.
        if (editor->text().trimmed().isEmpty() && pass(Command::NewLine))
            return true;
        validateEditing();
        return true;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        pass(key == Qt::Key_Backtab || (modifiers & Qt::ShiftModifier) ? Command::BackTab : Command::Tab);
        return true;
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        // Chosen tokens go before typed text is touched. With none chosen, Backspace in an empty
        // editor removes the last token; Delete doesn't.
        if (!selectedIndexes.isEmpty()) {
            removeSelectedTokens();
            return true;
        }
        if (key == Qt::Key_Backspace && editor->text().isEmpty() && !objects.isEmpty()) {
            setObjectValue(objects.mid(0, objects.size() - 1));
            if (delegateRef)
                delegateRef->controlTextDidChange(this);
            return true;
        }
        return false;
    default:
        return false;
    }
}

// Places tokens relative to the space inside frame and margin; null outputs give the height alone.
// With a width of 240 and a frame of 1, inner is 232. Three tokens with 60 pixels of text are 76
// wide each; the first two start at 0 and 79, but 158 + 76 = 234 is too wide, so the third opens a
// new row.
int QWTokenField::layoutFor(int width, QList<QRect>* tokenRectsOut, QRect* editorRect) const
{
    const QFontMetrics metrics(font());
    const int rowHeight = std::max(metrics.height() + 4, editor->sizeHint().height());
    const int inner = std::max(1, width - 2 * kTokenMargin - 2 * frameWidth());
    int x = 0;
    int y = 0;
    for (const QString& token : objects) {
        const int w = std::min(inner, metrics.horizontalAdvance(token) + 2 * kTokenPadding);
        // The x > 0 test keeps a token as wide as the row from leaving an empty row above it.
        if (x > 0 && x + w > inner) {
            x = 0;
            y += rowHeight + kTokenMargin;
        }
        if (tokenRectsOut)
            tokenRectsOut->append(QRect(frameWidth() + kTokenMargin + x, frameWidth() + kTokenMargin + y, w, rowHeight));
        x += w + kTokenMargin;
    }
    // The editor needs 60 pixels in the last row or takes a new one; in the example it starts at
    // 79 and gets 232 - 79 = 153.
    if (x > 0 && x + kMinimumEditorWidth > inner) {
        x = 0;
        y += rowHeight + kTokenMargin;
    }
    if (editorRect)
        *editorRect = QRect(frameWidth() + kTokenMargin + x, frameWidth() + kTokenMargin + y, inner - x, rowHeight);
    return y + rowHeight + 2 * kTokenMargin + 2 * frameWidth();
}

void QWTokenField::layoutTokens()
{
    // layoutFor appends, so the old rectangles must go first; paintEvent pairs rects with objects
    // by index.
    rects.clear();
    QRect editorRect;
    const int height = layoutFor(width(), &rects, &editorRect);
    editor->setGeometry(editorRect);
    // layoutTokens runs on each resize, and setting a new minimum can cause one; the test lets
    // this settle once the height is right.
    if (minimumHeight() != height) {
        setMinimumHeight(height);
        updateGeometry();
    }
    update();
}

int QWTokenField::heightForWidth(int width) const
{
    return layoutFor(width, nullptr, nullptr);
}

QSize QWTokenField::sizeHint() const
{
    return QSize(240, heightForWidth(240));
}

QSize QWTokenField::minimumSizeHint() const
{
    return QSize(kMinimumEditorWidth + 4 * kTokenMargin, layoutFor(width(), nullptr, nullptr));
}

void QWTokenField::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    layoutTokens();
}

void QWTokenField::mousePressEvent(QMouseEvent* event)
{
    // Keys then reach the editor, whose handlers act on the chosen tokens, so Copy and Backspace
    // work after a click on a token.
    editor->setFocus(Qt::MouseFocusReason);
    deselect();
    // A right click chooses its token when the menu is asked for.
    if (event->button() == Qt::LeftButton)
        chooseToken(tokenIndexAt(event->position().toPoint()), event->modifiers());
    QFrame::mousePressEvent(event);
}

void QWTokenField::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    painter.setFont(font());
    for (qsizetype i = 0; i < objects.size() && i < rects.size(); ++i) {
        const QRectF rect = rects.at(i).adjusted(0, 1, 0, -1);
        const bool chosen = selectedIndexes.contains(int(i));
        if (chosen) {
            // The tag lozenge's light blue would hide light text: chosen tokens take the
            // palette's selection colours, as chosen text does.
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(palette().color(QPalette::Highlight));
            painter.drawRoundedRect(rect, rect.height() / 2, rect.height() / 2);
            painter.setPen(palette().color(QPalette::HighlightedText));
        } else {
            QWTagButton::drawTagInRect(painter, rect, false);
            painter.setPen(Qt::black);
        }
        // Layout gave the text 16 pixels of padding and 8 are held back here, so 60 pixels of text
        // have 68 to use; a token cut down to the row's width is the one that gets shortened.
        const QString text = painter.fontMetrics().elidedText(objects.at(i), Qt::ElideRight, int(rect.width()) - kTokenPadding);
        painter.drawText(rect, Qt::AlignCenter, text);
    }
}
