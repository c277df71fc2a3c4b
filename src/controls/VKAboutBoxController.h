#pragma once

// Two small windows: the about box (one per process, made on first use) and a window that shows
// a text. Main thread only.

#include <QWidget>

class QPlainTextEdit;
class ZBLinkTextField;

class VKAboutBoxController : public QWidget {
    Q_OBJECT
public:
    static bool hasInstance();
    static VKAboutBoxController* singleInstance();

    // Opens the product's web page in the default browser; nothing when no address is set (the
    // entry "VKProductWebPage" of the "NonLocalized" table).
    void voskWebsiteAction();
    ZBLinkTextField* websiteLink() const { return link; }

private:
    VKAboutBoxController();

    ZBLinkTextField* link;
};

class VKTextWindowController : public QWidget {
    Q_OBJECT
public:
    // A null text shows "nil".
    explicit VKTextWindowController(const QString& text, QWidget* parent = nullptr);
    QPlainTextEdit* textView() const { return textViewField; }

private:
    QPlainTextEdit* textViewField;
};
