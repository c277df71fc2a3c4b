#pragma once

// The part of the Advanced pane that chooses the network server and takes its password: a list of
// the servers found on the network (by service name; the chosen one stays listed while it is away),
// a password field that never shows what is typed, and a line that says where the password is
// kept. A choice is applied at once; a password when the field is left, Return is pressed or the
// window closes (commit). The field shows the stored password when the keyring gives it.
//
// Main thread; the list follows servers coming and going while the box exists.

#include "webrequests/ZBWebRequestServices.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class VKNetworkServerChoice;

class VKNetworkServerBox : public QWidget {
    Q_OBJECT
public:
    VKNetworkServerBox(VKNetworkServerChoice& choice, QWidget* parent);
    ~VKNetworkServerBox() override;

    // Hands what the password field holds to the choice.
    void commit();

    QComboBox* serverList() const { return _serverList; }
    QLineEdit* passwordField() const { return _passwordField; }
    QLabel* keepingNotice() const { return _keepingNotice; }

private:
    void reloadServers();
    void showPasswordOf(const QString& server);
    void serverChosen();
    void showKeeping();
    QString listedServer() const;

    VKNetworkServerChoice& _choice;
    QComboBox* _serverList;
    QLineEdit* _passwordField;
    QLabel* _keepingNotice;
    ZBWebRequestServices::ServersObservers::Id _serversObserver = 0;
};
