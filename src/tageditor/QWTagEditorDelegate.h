#pragma once

// What the tag editor asks of its owner, the browser window (which passes the questions on to its
// results pane). Every call comes on the main thread; the editor holds its delegate as a plain
// pointer and its owner outlives it. The token field's own questions (more completion words, a
// menu for a tag token) have neutral answers, so an owner overrides only what it offers.

#include <QStringList>

class QMenu;
class QWTagEditorController;
class QWTagsTokenFieldController;

// The keys that tell which way Tab moves: the platform's next- and previous-function key codes.
inline constexpr int kTagEditorNextDocumentKey = 0xF740;
inline constexpr int kTagEditorPreviousDocumentKey = 0xF73F;

class QWTagEditorDelegate {
public:
    virtual ~QWTagEditorDelegate() = default;

    // Tab (kTagEditorNextDocumentKey) or Shift-Tab (kTagEditorPreviousDocumentKey), after the
    // current files were written: move the selection and call editFiles on the editor with the new
    // files, answering true; false when there is nowhere to go (the editor then beeps and stays on
    // the files it had).
    virtual bool tagEditorMoveToAnotherDocumentUsingKey(QWTagEditorController* editor, int key) = 0;
    // Just before the visible panel is hidden.
    virtual void tagEditorWillGoAwayNotification(QWTagEditorController* editor) { (void)editor; }
    // After the panel lost the keyboard and its changes were written.
    virtual void tagEditorDidGoAwayNotification(QWTagEditorController* editor) { (void)editor; }

    // --- The token field's questions ---
    // Words offered as completions after the user's own words and recent tags.
    virtual QStringList tagsTokenFieldControllerPossibleCompletions(QWTagsTokenFieldController* controller)
    {
        (void)controller;
        return {};
    }
    virtual bool hasMenuForTagTokens() { return false; }
    // A menu for the token of tag, owned by the caller; null for none.
    virtual QMenu* menuForTagToken(const QString& tag)
    {
        (void)tag;
        return nullptr;
    }
    // The token field lost the keyboard focus.
    virtual void didResignFirstResponder(QWTagsTokenFieldController* controller) { (void)controller; }
};
