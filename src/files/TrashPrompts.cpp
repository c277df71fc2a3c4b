/*
 * Puts the trash's messages to the user in modal boxes, or in the log when the application object
 * is not a QApplication, since widgets cannot be made without one. Both paths make the same check
 * first, and a question that cannot be shown counts as refused.
 */
#include "files/TrashPrompts.h"

#include "platform/strings/StringTables.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace {

// Message boxes when the program has widgets; otherwise the log, and "cancel" for the question.
class StandardTrashPrompts : public TrashPrompts {
public:
    void reportNothingTrashed(const QString& title, const QString& message) override
    {
        if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
            qWarning("%s: %s", qPrintable(title), qPrintable(message));
            return;
        }
        QMessageBox box(QMessageBox::Warning, title, message);
        box.addButton(StringTables::localizedString(QStringLiteral("OK")), QMessageBox::AcceptRole);
        box.exec();
    }

    bool confirmRemoval(const QString& title, const QString& message, const QString& cancelButton,
                        const QString& continueButton) override
    {
        if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
            qWarning("%s: %s (not confirmed: no window to ask in)", qPrintable(title), qPrintable(message));
            return false;
        }
        QMessageBox box(QMessageBox::Warning, title, message);
        QPushButton* cancel = box.addButton(cancelButton, QMessageBox::RejectRole);
        QPushButton* goOn = box.addButton(continueButton, QMessageBox::DestructiveRole);
        // Return picks the cancel button, and as the one button with RejectRole it also answers
        // Escape and closing the box. Removal therefore takes a deliberate click on the other
        // button, and every other way out gives false.
        box.setDefaultButton(cancel);
        box.exec();
        return box.clickedButton() == goOn;
    }
};

} // namespace

TrashPrompts& TrashPrompts::standard()
{
    static auto* sPrompts = new StandardTrashPrompts;   // never freed
    return *sPrompts;
}
