/*
 * Builds the invitation form and decides when an accepted entry may close it. accept checks the
 * text, asks once more about a link without a host key, then emits joinRequested; the receiver can
 * call refuse during that signal to keep the dialog open. fill followed by refuse restores the
 * entry in a new dialog.
 */
#include "netplay/netplay_join_dialog.h"

#include "app/text_lookup.h"
#include "net/invitation_link.h"
#include "netplay/netplay_window_flags.h"
#include "ui/window_room.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

namespace {

// A well-formed link that names no host key; anything else is for the
// controller to read and report.
bool lacksHostKey(const QString& invite)
{
    QByteArray hostKey;
    // Only the host key is asked for; the null arguments skip the other parts of the link.
    return vimo::net::parseInvitationLink(invite, nullptr, nullptr, nullptr, &hostKey, nullptr) && hostKey.isEmpty();
}

} // namespace

NetplayJoinDialog::NetplayJoinDialog(QWidget* parent)
    : QDialog(parent, kNetplayWindowFlags)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::NonModal);
    setWindowTitle(translateText(QStringLiteral("Присоединиться к сетевой игре")));
    auto* layout = new QVBoxLayout(this);

    auto* form = new QFormLayout;
    invite = new QLineEdit(this);
    invite->setObjectName(QStringLiteral("netplayJoinInvite"));
    // Masked like the password, because the link carries the session secret.
    invite->setEchoMode(QLineEdit::Password);
    invite->setPlaceholderText(translateText(QStringLiteral("Вставьте приглашение от хоста")));
    invite->setMinimumWidth(WindowRoom::lineEditWidthFor(*invite, invite->placeholderText()));
    form->addRow(translateText(QStringLiteral("Приглашение:")), invite);
    password = new QLineEdit(this);
    password->setObjectName(QStringLiteral("netplayJoinPassword"));
    password->setEchoMode(QLineEdit::Password);
    form->addRow(translateText(QStringLiteral("Пароль (если нужен):")), password);
    layout->addLayout(form);

    error = new QLabel(this);
    error->setWordWrap(true);
    layout->addWidget(error);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(translateText(QStringLiteral("Присоединиться")));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    new WindowRoom(*this);
    invite->setFocus();
}

// Both accept and reject of QDialog end here, so the remembered invitation is wiped whichever way
// the dialog closes.
void NetplayJoinDialog::done(int result)
{
    warnedInvite.clear();
    QDialog::done(result);
}

void NetplayJoinDialog::accept()
{
    const QString text = invite->text().trimmed();
    if (text.isEmpty()) {
        error->setText(translateText(QStringLiteral("Вставьте приглашение от хоста.")));
        invite->setFocus();
        return;
    }
    vimo::net::SecretBytes typed = vimo::net::SecretBytes::fromText(text);
    // The first press with a keyless link warns and stops; a second press with the same text goes
    // on. Changing it to another keyless link warns again.
    if (!typed.equals(warnedInvite) && lacksHostKey(text)) {
        warnedInvite = std::move(typed);
        error->setText(translateText(QStringLiteral(
            "В приглашении нет ключа хоста: подлинность хоста проверить нельзя. Нажмите «Присоединиться» ещё раз, "
            "чтобы всё равно подключиться.")));
        return;
    }
    // Reset before the signal and read right after it, so the receiver must be connected directly.
    // A queued connection would deliver refuse only after the dialog had closed.
    refused = false;
    emit joinRequested(text, password->text());
    if (refused)
        return;
    QDialog::accept();
}

void NetplayJoinDialog::fill(const QString& inviteText, const QString& passwordText)
{
    invite->setText(inviteText);
    password->setText(passwordText);
}

void NetplayJoinDialog::refuse(const QString& reason)
{
    refused = true;
    error->setText(reason);
    raise();
    activateWindow();
    invite->setFocus();
}
