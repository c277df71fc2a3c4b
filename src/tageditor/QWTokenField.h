#pragma once

// A field of tokens: each token is one text drawn as a lozenge, followed by a line edit where the
// next token is typed, and a completion list under it. The field keeps no rules of its own: its
// delegate (the tag rules of QWTagsTokenFieldController) says how typed text splits into tokens,
// which additions are taken, what completes the typed text, what a paste becomes, what a copy of
// tokens puts on the clipboard, which tokens have a menu and what the editing keys do.
//
// Tokens are chosen with the pointer (a click chooses one, Ctrl-click adds or drops one,
// Shift-click a run from the last one clicked) or with Select All while nothing is typed; Copy
// then copies them and Backspace or Delete removes them. Backspace in an empty line edit with no
// token chosen removes the last token. A right click on a token chooses it and opens its menu.
// Main thread only.

#include <QFrame>
#include <QStringList>

#include <utility>

class QCompleter;
class QLineEdit;
class QMenu;
class QMimeData;
class QStringListModel;
class QWTokenField;

class QWTokenFieldDelegate {
public:
    // The editing commands the field passes on before it handles them itself.
    enum class Command { Cancel, NewLine, Tab, BackTab };

    virtual ~QWTokenFieldDelegate() = default;
    // The tokens to add for the strings at index; an empty list refuses the whole addition.
    virtual QStringList tokenFieldShouldAddObjects(QWTokenField* field, const QStringList& objects, int index) = 0;
    // The typed text split into the strings that are complete tokens and the text left to type.
    virtual std::pair<QStringList, QString> tokenFieldSplitTyped(QWTokenField* field, const QString& typed) = 0;
    virtual QStringList tokenFieldCompletionsForSubstring(QWTokenField* field, const QString& substring) = 0;
    // The strings a paste of text adds.
    virtual QStringList tokenFieldReadFromPasteboard(QWTokenField* field, const QString& text) = 0;
    // True when the command was handled; false lets the field act (Return turns typed text into
    // tokens, the others do nothing).
    virtual bool controlDoCommandBySelector(QWTokenField* field, Command command) = 0;
    virtual void controlTextDidChange(QWTokenField* field) { (void)field; }
    virtual void didResignFirstResponder(QWTokenField* field) { (void)field; }

    // Copy: writes the tokens' objects to pasteboard; false when nothing was written.
    virtual bool tokenFieldWriteRepresentedObjects(QWTokenField* field, const QStringList& objects, QMimeData* pasteboard)
    {
        (void)field;
        (void)objects;
        (void)pasteboard;
        return false;
    }
    virtual bool tokenFieldHasMenuForRepresentedObject(QWTokenField* field, const QString& object)
    {
        (void)field;
        (void)object;
        return false;
    }
    // The menu of a token, owned by the caller; null for none.
    virtual QMenu* tokenFieldMenuForRepresentedObject(QWTokenField* field, const QString& object)
    {
        (void)field;
        (void)object;
        return nullptr;
    }
};

class QWTokenField : public QFrame {
    Q_OBJECT
public:
    explicit QWTokenField(QWidget* parent = nullptr);
    ~QWTokenField() override;

    // Not owned; null detaches.
    void setDelegate(QWTokenFieldDelegate* delegate) { delegateRef = delegate; }
    QWTokenFieldDelegate* delegate() const { return delegateRef; }

    QStringList objectValue() const { return objects; }
    // Replaces the tokens; the typed text stays, the caret goes to its end.
    void setObjectValue(const QStringList& tokens);
    QString typedText() const;
    void setTypedText(const QString& text);
    // Turns the typed text into tokens through the delegate (as Return or a blank does).
    void validateEditing();
    // Adds what a paste of text gives, through the delegate.
    void pasteText(const QString& text);
    // The caret to the end of the typed text, no text selected.
    void deselect();

    // The chosen tokens' indexes, ascending.
    QList<int> selectedTokenIndexes() const { return selectedIndexes; }
    // Indexes outside the tokens are dropped.
    void setSelectedTokenIndexes(const QList<int>& indexes);
    // The index of the token under point (field coordinates), or -1.
    int tokenIndexAt(QPoint point) const;
    // Puts the chosen tokens on the clipboard as the delegate writes them; false when no token is
    // chosen or the delegate wrote nothing.
    bool copySelectedTokens();
    // The menu of the token under point, which becomes the chosen token unless it is one already:
    // null when no token is there or the delegate has no menu for it. The caller owns the menu.
    QMenu* tokenMenuForEvent(QPoint point);

    QLineEdit* lineEdit() const;
    QCompleter* completer() const { return completerValue; }
    // The rectangles of the tokens, in field coordinates (for tests and hit tests).
    QList<QRect> tokenRects() const { return rects; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

signals:
    void objectValueChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    class Editor;
    friend class Editor;

    void addObjects(const QStringList& strings);
    void textEdited(const QString& text);
    void updateCompletions(const QString& text);
    void completionChosen(const QString& completion);
    bool handleKey(int key, Qt::KeyboardModifiers modifiers);
    // A left click on the token at index (-1 for none) with modifiers.
    void chooseToken(int index, Qt::KeyboardModifiers modifiers);
    void removeSelectedTokens();
    void layoutTokens();
    // The token rectangles and the line edit's place for a field of width; returns the height.
    int layoutFor(int width, QList<QRect>* tokenRectsOut, QRect* editorRect) const;

    QWTokenFieldDelegate* delegateRef = nullptr;
    QStringList objects;
    QList<int> selectedIndexes;
    int selectionAnchor = -1; // the token a Shift-click runs from
    QList<QRect> rects;
    Editor* editor;
    QCompleter* completerValue;
    QStringListModel* completions;
};
