#pragma once

#include <QString>

// The host's invitations: the link, the link with the password, the link
// with the password at the LAN address.
enum class InvitationKind { Plain, WithPassword, Lan };

// The host's invitation links with the password added, and the lines of the
// external-address lookup.
namespace InvitationTexts {

// invite itself without a password or an invite; else the link with a
// "password" item, fully encoded, so that reading the item fully decoded
// gives the password back unchanged.
QString withPassword(const QString& invite, const QString& password);
// The "password" item of a link, fully decoded; empty when it has none.
QString passwordOf(const QString& link);

QString lookupRunningText();
QString addressFoundText(const QString& connectionName, quint16 port);
QString addressNotFoundText();

} // namespace InvitationTexts

// One external-address lookup at a time, while hosting with an automatic
// address; a result that arrives when none runs is not taken.
class AddressLookupState {
public:
    void reset(bool autoAddress);
    // Whether a lookup may start now; marks it running.
    bool begin(bool hosting);
    // Whether a result is taken; then retry() tells whether it failed.
    bool finish(bool found);
    bool running() const { return m_running; }
    bool retry() const { return m_failed; }

private:
    bool m_autoAddress = false;
    bool m_running = false;
    bool m_failed = false;
};
