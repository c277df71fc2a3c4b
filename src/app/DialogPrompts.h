#pragma once

// The prompts of the widget application: message boxes, shown on the main thread whichever thread
// asks, the asking thread waiting for the answer. Installed by VKAppDelegate for the life of the
// application.

#include "foundation/UserPrompts.h"

class DialogPrompts : public UserPrompts {
public:
    void alert(AlertStyle style, const QString& title, const QString& message) override;
    bool confirm(const QString& title, const QString& message, const QString& cancelButton,
                 const QString& continueButton) override;
};
