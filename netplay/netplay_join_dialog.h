#pragma once

#include "net/secret_bytes.h"

#include <QDialog>

class QLabel;
class QLineEdit;

// The non-modal dialog that collects an invitation and an optional
// password. A blank invitation keeps it open with the error shown; the
// invitation itself is read by the controller. A link without a host key
// names a host that cannot be verified: the user confirms it by accepting
// the same text again; that copy of the invitation is wiped when the dialog
// closes. A join the controller refuses keeps it open, or opens it again,
// with what was typed and the reason. It opens wide enough for its placeholder and grows for its
// warning. It deletes itself when closed.
class NetplayJoinDialog : public QDialog {
    Q_OBJECT

public:
    explicit NetplayJoinDialog(QWidget* parent = nullptr);

    void accept() override;
    void done(int result) override;
    // The invitation and password of a join refused after the dialog closed.
    void fill(const QString& inviteText, const QString& passwordText);
    // Called while its request is handled, or after fill: the dialog stays
    // open showing the reason, the focus on the invitation.
    void refuse(const QString& reason);

signals:
    void joinRequested(QString invite, QString password);

private:
    QLineEdit* invite = nullptr;
    QLineEdit* password = nullptr;
    QLabel* error = nullptr;
    bool refused = false;
    // The invitation without a host key that the user was warned about.
    vimo::net::SecretBytes warnedInvite;
};
