/*
 * Builds two plain windows in code: an about box shared by the process and a read-only text
 * viewer. The about box takes its texts from the string tables and its version from the
 * application object once, at construction. The web address is looked up again whenever the link
 * is triggered.
 */
#include "controls/VKAboutBoxController.h"

#include "controls/ControlDrawing.h"
#include "controls/ZBLinkTextField.h"
#include "platform/strings/StringTables.h"

#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// A QPointer, so that deleting the box resets it to null and the next singleInstance call builds
// another.
QPointer<VKAboutBoxController>& sAboutBox()
{
    static QPointer<VKAboutBoxController> instance;
    return instance;
}

QString productWebPage()
{
    return StringTables::stringIfPresent(QStringLiteral("VKProductWebPage"), QStringLiteral("NonLocalized"));
}

} // namespace

bool VKAboutBoxController::hasInstance()
{
    return !sAboutBox().isNull();
}

VKAboutBoxController* VKAboutBoxController::singleInstance()
{
    auto& instance = sAboutBox();
    if (!instance)
        instance = new VKAboutBoxController;
    return instance;
}

VKAboutBoxController::VKAboutBoxController() : QWidget(nullptr, Qt::Dialog), link(new ZBLinkTextField(this))
{
    setObjectName(QStringLiteral("VKAbout"));
    const QString name = QCoreApplication::applicationName().isEmpty() ? QStringLiteral("Vosk")
                                                                       : QCoreApplication::applicationName();
    setWindowTitle(StringTables::localizedString(QStringLiteral("About")) + QLatin1Char(' ') + name);
    auto* title = new QLabel(QStringLiteral("Vosk"), this);
    title->setFont(ControlDrawing::systemFont(22));
    title->setAlignment(Qt::AlignCenter);
    // A plain text replacement: a translation without the %1 marker is shown as it stands, without
    // the version.
    auto* version = new QLabel(StringTables::localizedString(QStringLiteral("Version %1"))
                                   .replace(QStringLiteral("%1"), QCoreApplication::applicationVersion()),
                               this);
    version->setAlignment(Qt::AlignCenter);
    version->setFont(ControlDrawing::systemFont(11));
    version->setVisible(!QCoreApplication::applicationVersion().isEmpty());
    auto* blurb = new QLabel(StringTables::localizedString(QStringLiteral("VKAboutText")), this);
    blurb->setAlignment(Qt::AlignCenter);
    blurb->setWordWrap(true);
    blurb->setFont(ControlDrawing::systemFont(11));
    const QString address = productWebPage();
    link->setStringValue(address);
    link->setAlignment(Qt::AlignCenter);
    // Visibility is settled here once; an address that appears later does not bring the link back
    // in an existing box.
    link->setVisible(!address.isEmpty());
    connect(link, &ZBLinkTextField::triggered, this, &VKAboutBoxController::voskWebsiteAction);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(30, 24, 30, 24);
    layout->setSpacing(8);
    layout->addWidget(title);
    layout->addWidget(version);
    layout->addWidget(blurb);
    layout->addWidget(link);
    // With margins of 30 on both sides the labels get 260, the width at which the blurb wraps. The
    // height is left to the layout.
    setFixedWidth(320);
}

void VKAboutBoxController::voskWebsiteAction()
{
    const QString address = productWebPage();
    // The method is public and can be called while the link is hidden, so the address is tested
    // here too.
    if (!address.isEmpty())
        QDesktopServices::openUrl(QUrl(address));
}

// Qt::Window keeps this a separate top-level window even with a parent, which then deletes it
// along with its other children.
VKTextWindowController::VKTextWindowController(const QString& text, QWidget* parent)
    : QWidget(parent, Qt::Window), textViewField(new QPlainTextEdit(this))
{
    setObjectName(QStringLiteral("VKTextWindow"));
    textViewField->setReadOnly(true);
    // Only a null string is replaced; an empty but non-null one leaves the view blank.
    textViewField->setPlainText(text.isNull() ? QStringLiteral("nil") : text);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(textViewField);
    resize(480, 360);
}

#include "moc_VKAboutBoxController.cpp"
