#pragma once

// A progress sheet: a window-modal dialog with a message, a bar and an optional stop button, hung
// on a window while a loop on the main thread works through items. The loop advances the bar
// (incrementBy) and lets the interface breathe between items (updateRunLoop); the stop button
// ends the sheet, which performs the cancel selector, and marks this sheet as stopped.
//
// Nested event loop: updateRunLoop dispatches pending events, so the sheet's window may close
// and delete the sheet meanwhile. Hold the sheet in a QPointer and stop when updateRunLoop
// returns false. Main thread only.

#include <QDialog>
#include <QPointer>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

class QWProgressController : public QDialog {
    Q_OBJECT
public:
    using CancelSelector = std::function<void()>;

    // Without a target the sheet has no stop button. numberOfItems -1 makes the bar
    // indeterminate. A null cancelButtonString keeps the button's own title ("Stop").
    QWProgressController(QObject* target, CancelSelector selector, const QString& message, int numberOfItems,
                         const QString& cancelButtonString = QString());
    ~QWProgressController() override;

    QObject* cancelTarget() const { return cancelTargetRef; }
    void setCancelTarget(QObject* target);

    // Hangs the sheet on window (window-modal) and starts the bar.
    void showProgressWindowModalForWindow(QWidget* window);
    // The stop button: ends the sheet with return code 0 and marks it stopped.
    void cancelAction();
    // Ends the sheet with returnCode (the owner ends it with 1 when the work is done); performs
    // the cancel selector on a living target whatever the code. Once per sheet.
    void endSheet(int returnCode);
    // True once this sheet's stop button was pressed.
    bool stopRequested() const { return stopped; }

    void incrementBy(double amount);
    double totalSoFar() const { return totalSoFarValue; }
    // Dispatches every pending event twice, 100 microseconds apart. False when the sheet was
    // closed or deleted meanwhile: the caller must not touch it then.
    bool updateRunLoop();

    // Shown only on a sheet without a stop button.
    void setSupplementaryInfo(const QString& text);
    void setPrompt(const QString& text);
    QProgressBar* progress() const { return progressBar; }
    QLabel* supplementaryInfoField() const { return supplementaryInfo; }
    QPushButton* cancelButton() const { return stopButton; }
    bool isAttached() const { return attached; }

private:
    void progressSheetDidEnd(int returnCode);
    double barValue() const;

    QPointer<QObject> cancelTargetRef;
    CancelSelector cancelSelector;
    QLabel* statusField;
    QLabel* supplementaryInfo;
    QProgressBar* progressBar;
    QPushButton* stopButton;
    double totalSoFarValue = 0.0;
    // Items the bar stands for (0 for an indeterminate bar), and bar units per item, so that
    // fractions of an item show.
    int itemRange = 0;
    int barScale = 1;
    bool attached = false;
    bool stopped = false;
};
