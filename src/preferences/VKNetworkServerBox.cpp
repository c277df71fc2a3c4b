/*
 * Connects a server list, a password field and a notice to a VKNetworkServerChoice, which is held
 * by reference and must outlive the box. Picking a server shows its password and makes it the
 * choice; leaving the field hands over an edited password. Passwords and the state of the keyring
 * can arrive later through callbacks, so an answer is checked against what the box shows by then.
 */
#include "preferences/VKNetworkServerBox.h"

#include "platform/strings/StringTables.h"
#include "preferences/VKNetworkServerChoice.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

QString boxText(const char* key)
{
    return StringTables::localizedString(QString::fromLatin1(key));
}

} // namespace

VKNetworkServerBox::VKNetworkServerBox(VKNetworkServerChoice& choice, QWidget* parent)
    : QWidget(parent)
    , _choice(choice)
    , _serverList(new QComboBox(this))
    , _passwordField(new QLineEdit(this))
    , _keepingNotice(new QLabel(this))
{
    _serverList->setObjectName(QStringLiteral("networkServerList"));
    _passwordField->setObjectName(QStringLiteral("networkServerPassword"));
    _passwordField->setEchoMode(QLineEdit::Password);
    // Neither offered to input methods nor remembered by them.
    _passwordField->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    _keepingNotice->setWordWrap(true);
    _keepingNotice->setForegroundRole(QPalette::PlaceholderText);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(boxText("VKPrefNetworkServerLabel"), this));
    auto* form = new QFormLayout;
    form->setContentsMargins(16, 0, 0, 0);
    form->addRow(_serverList);
    form->addRow(boxText("VKPrefNetworkPasswordLabel"), _passwordField);
    form->addRow(_keepingNotice);
    layout->addLayout(form);

    // activated comes from the user's picks only, so setting the current index in reloadServers()
    // does not choose a server.
    connect(_serverList, &QComboBox::activated, this, &VKNetworkServerBox::serverChosen);
    connect(_passwordField, &QLineEdit::editingFinished, this, &VKNetworkServerBox::commit);
    connect(&_choice, &VKNetworkServerChoice::passwordKeepingChanged, this, &VKNetworkServerBox::showKeeping);
    // Servers are found on the browsing thread, the main one; the list is redrawn after the event.
    _serversObserver = _choice.services().addServersObserver(
        [this] { QMetaObject::invokeMethod(this, &VKNetworkServerBox::reloadServers, Qt::QueuedConnection); });
    // The list has to be filled before the password is asked for: showPasswordOf() accepts an
    // answer only when its server is the one listed.
    reloadServers();
    showPasswordOf(_choice.chosenServer());
    showKeeping();
}

VKNetworkServerBox::~VKNetworkServerBox()
{
    // The observer's callback holds a plain pointer to this box, so it must not stay registered
    // after the box is gone.
    _choice.services().removeServersObserver(_serversObserver);
}

QString VKNetworkServerBox::listedServer() const
{
    // Reads the item's data, not its text: the text of a server that is away is a message around
    // its name, and the "none" row carries an empty name.
    return _serverList->currentData().toString();
}

void VKNetworkServerBox::reloadServers()
{
    // Clearing and refilling moves the current index several times; listeners to the list are
    // spared those steps.
    const QSignalBlocker blocker(_serverList);
    const QString chosen = _choice.chosenServer();
    const QStringList found = _choice.services().serverNames();
    _serverList->clear();
    _serverList->addItem(boxText(found.isEmpty() ? "VKPrefNetworkServerNoneFound" : "VKPrefNetworkServerNone"), QString());
    for (const QString& name : found)
        _serverList->addItem(name, name);
    if (!chosen.isEmpty() && !found.contains(chosen))
        _serverList->addItem(boxText("VKPrefNetworkServerNotFound").replace(QLatin1String("%1"), chosen), chosen);
    // With B and C found and A chosen, the rows are none, B, C, A, and A is selected at 3.
    // findData() gives -1 for no match, which becomes row 0, the "none" row.
    _serverList->setCurrentIndex(std::max(0, _serverList->findData(chosen)));
    _passwordField->setEnabled(!chosen.isEmpty());
}

void VKNetworkServerBox::showPasswordOf(const QString& server)
{
    // setText() also resets the modified flag, so the check in the callback below detects typing
    // since this point. Emptying the field first keeps one server's password from standing under
    // another's name.
    _passwordField->setText(QString());
    _passwordField->setEnabled(!server.isEmpty());
    // The keyring may answer much later (it may ask the user to unlock it first).
    _choice.withPassword(server, [box = QPointer<VKNetworkServerBox>(this), server](const QString& password) {
        // Neither over what the user typed meanwhile nor into another server's field.
        if (box && box->listedServer() == server && !box->_passwordField->isModified())
            box->_passwordField->setText(password);
    });
}

void VKNetworkServerBox::serverChosen()
{
    const QString server = listedServer();
    showPasswordOf(server);
    _choice.choose(server);
    showKeeping();
}

void VKNetworkServerBox::commit()
{
    // An edited field that is now empty is handed over too and means no password. The modified
    // flag stays set afterwards, so a repeated call passes the same text again; choose() then
    // finds it unchanged and does not write it to the keyring a second time.
    const QString server = listedServer();
    // A field the user has not edited holds what the choice has already (or its password is
    // still on its way from the keyring): nothing to hand over.
    if (server.isEmpty() || !_passwordField->isModified())
        return;
    _choice.choose(server, _passwordField->text());
    showKeeping();
}

void VKNetworkServerBox::showKeeping()
{
    // The first call to passwordKeeping() also starts the question to the keyring. Its answer
    // raises passwordKeepingChanged(), which runs this method again, so the notice stays empty
    // only until then.
    switch (_choice.passwordKeeping()) {
    case VKNetworkServerChoice::Keeping::NotKnownYet:
        _keepingNotice->clear();
        return;
    case VKNetworkServerChoice::Keeping::AcrossRuns:
        _keepingNotice->setText(boxText("VKPrefNetworkPasswordInKeyring"));
        return;
    case VKNetworkServerChoice::Keeping::ThisRunOnly:
        _keepingNotice->setText(boxText("VKPrefNetworkPasswordThisRunOnly"));
        return;
    case VKNetworkServerChoice::Keeping::KeyringRefused:
        _keepingNotice->setText(boxText("VKPrefNetworkPasswordKeyringRefused"));
        return;
    }
}

#include "moc_VKNetworkServerBox.cpp"
