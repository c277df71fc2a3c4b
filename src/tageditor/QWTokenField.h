#pragma once

// A field of tokens: each token is one text drawn as a lozenge, followed by a line edit where the
// next token is typed, and a completion list under it. The field keeps no rules of its own: its
// delegate (the tag rules of QWTagsTokenFieldController) says how typed text splits into tokens,
// which additions are taken, what completes the typed text, what a paste becomes and what the
// editing keys do. Backspace in an empty line edit removes the last token. Main thread only.

#include <QFrame>
#include <QStringList>

#include <utility>

class QCompleter;
class QLineEdit;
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
    // The caret to the end of the typed text, nothing selected.
    void deselect();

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

private:
    class Editor;
    friend class Editor;

    void addObjects(const QStringList& strings);
    void textEdited(const QString& text);
    void updateCompletions(const QString& text);
    void completionChosen(const QString& completion);
    bool handleKey(int key, Qt::KeyboardModifiers modifiers);
    void layoutTokens();
    // The token rectangles and the line edit's place for a field of width; returns the height.
    int layoutFor(int width, QList<QRect>* tokenRectsOut, QRect* editorRect) const;

    QWTokenFieldDelegate* delegateRef = nullptr;
    QStringList objects;
    QList<QRect> rects;
    Editor* editor;
    QCompleter* completerValue;
    QStringListModel* completions;
};
