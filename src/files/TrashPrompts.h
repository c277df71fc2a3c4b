#pragma once

// The two questions the trash puts to the user. The default shows message boxes on the main thread
// (and, without a widget application, answers "cancel" and logs the text); tests install their own.

#include <QString>

class TrashPrompts {
public:
    virtual ~TrashPrompts() = default;
    // Blocks until the user dismisses the alert.
    virtual void reportNothingTrashed(const QString& title, const QString& message) = 0;
    // True only when the user chose to go on with the removal.
    virtual bool confirmRemoval(const QString& title, const QString& message, const QString& cancelButton,
                                const QString& continueButton) = 0;

    // The prompts of a widget application.
    static TrashPrompts& standard();
};
