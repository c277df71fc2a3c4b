#pragma once

// The alerts and questions that library code puts to the user. The libraries hold no dialogs: the
// application installs prompts that show them; a program without windows installs log(). Until one
// is installed a call is reported as unwired (foundation/UnwiredLink.h), its alert goes to the log
// and its question is answered "cancel". Any thread may call; installed prompts take themselves to
// the thread that shows dialogs.

#include <QString>

class UserPrompts {
public:
    enum class AlertStyle { Informational, Warning };

    virtual ~UserPrompts() = default;

    // Blocks until the user dismisses the alert (its one button is "OK").
    virtual void alert(AlertStyle style, const QString& title, const QString& message) = 0;
    // True only when the user chose continueButton.
    virtual bool confirm(const QString& title, const QString& message, const QString& cancelButton,
                         const QString& continueButton) = 0;

    // The installed prompts, else (reported as unwired) the log.
    static UserPrompts& current();
    // The prompts that write to the log and answer "cancel".
    static UserPrompts& log();
    // Used from now on by every caller; null leaves the prompts unwired again. Not owned: it must
    // outlive its use.
    static void install(UserPrompts* prompts);
};
