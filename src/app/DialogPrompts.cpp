/*
 * Runs each prompt as a modal message box on the application object's thread and holds the caller
 * until it closes. Widgets need a QApplication, so with any other application object, or none, the
 * prompt goes to UserPrompts::log() instead.
 */
#include "app/DialogPrompts.h"

#include "platform/strings/StringTables.h"
#include "platform/threads/PerformOnThread.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

void DialogPrompts::alert(AlertStyle style, const QString& title, const QString& message)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!qobject_cast<QApplication*>(app))
        return UserPrompts::log().alert(style, title, message);
    // The lambda captures the caller's arguments by reference, which holds only because the call
    // waits until it is done.
    performOnThread(app, [&] {
        const auto icon = style == AlertStyle::Warning ? QMessageBox::Warning : QMessageBox::Information;
        QMessageBox box(icon, title, message);
        box.addButton(StringTables::localizedString(QStringLiteral("OK")), QMessageBox::AcceptRole);
        box.exec();
    }, Wait::UntilDone);
}

bool DialogPrompts::confirm(const QString& title, const QString& message, const QString& cancelButton,
                            const QString& continueButton)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!qobject_cast<QApplication*>(app))
        return UserPrompts::log().confirm(title, message, cancelButton, continueButton);
    bool confirmed = false;
    performOnThread(app, [&] {
        QMessageBox box(QMessageBox::Warning, title, message);
        QPushButton* cancel = box.addButton(cancelButton, QMessageBox::RejectRole);
        QPushButton* goOn = box.addButton(continueButton, QMessageBox::DestructiveRole);
        // Return picks cancel, so continuing takes a deliberate choice.
        box.setDefaultButton(cancel);
        box.exec();
        // Closing the box without pressing the continue button counts as a refusal.
        confirmed = box.clickedButton() == goOn;
    }, Wait::UntilDone);
    return confirmed;
}
