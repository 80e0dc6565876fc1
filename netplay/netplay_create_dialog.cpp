/*
 * Gathers the settings for hosting and hands them out through createRequested when the user
 * confirms. accept() checks the address, clears the refused flag, emits the request and then reads
 * the flag, so a receiver that wants to refuse must call refuse() before the emit returns, which
 * needs a direct connection. Both kinds of refusal leave the fields as typed and open the advanced
 * section through its toggle button when the fault lies there. The helpers above the class decide
 * what counts as an address and how a connection is worded in the list.
 */
#include "netplay/netplay_create_dialog.h"

#include "app/text_lookup.h"
#include "netplay/netplay_window_flags.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHostAddress>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kMaxConnections = 64;
constexpr int kMaxHostNameLength = 253;
constexpr int kDefaultPort = 33445;

// One label of a host name: 1 to 63 ASCII letters, digits, '_' and '-',
// beginning and ending with a letter or digit. Anchored at the very ends, so
// that a line break before the end does not pass.
const QRegularExpression& hostLabelPattern()
{
    // The middle part takes up to 61 characters between two alphanumeric ends, which gives the 63
    // of a full label; the optional group lets a single character pass. "my-host" matches, "-host"
    // and "host-" do not.
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9](?:[A-Za-z0-9_-]{0,61}[A-Za-z0-9])?")));
    return pattern;
}

// Checks the total length, then each dot-separated label.
bool isHostName(const QString& text)
{
    if (text.size() > kMaxHostNameLength)
        return false;
    // Empty parts are kept so that a stray dot is caught: "a..b" gives "a", "" and "b", and the
    // empty label fails the pattern.
    const QStringList labels = text.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    for (const QString& label : labels) {
        if (!hostLabelPattern().match(label).hasMatch())
            return false;
    }
    return true;
}

// An address the invitation may carry: empty (found automatically), an IP
// address or a host name; no scheme, no port.
bool isAdvertisableAddress(const QString& trimmed)
{
    // Emptiness is tested first because isHostName("") is false. IPv6 text such as "::1" can pass
    // only as an IP address, since a label takes no colon; for the same reason "example.com:80" is
    // refused.
    return trimmed.isEmpty() || QHostAddress().setAddress(trimmed) || isHostName(trimmed);
}

QString connectionText(const QJsonObject& entry)
{
    const QString ipv4 = entry.value(QStringLiteral("ipv4")).toString().trimmed();
    QString text = entry.value(QStringLiteral("name")).toString().trimmed();
    if (text.isEmpty())
        text = ipv4;
    if (!ipv4.isEmpty() && ipv4 != text)
        text += QStringLiteral(" · ") + ipv4;
    // An entry without a boolean "physical" counts as not physical and gets the suffix.
    if (!entry.value(QStringLiteral("physical")).toBool())
        text += translateText(QStringLiteral(" (VPN / виртуальное)"));
    return text;
}

} // namespace

NetplayCreateDialog::NetplayCreateDialog(const QJsonArray& connections, QWidget* parent)
    : QDialog(parent, kNetplayWindowFlags)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::NonModal);
    setWindowTitle(translateText(QStringLiteral("Создать сетевой сеанс")));
    auto* layout = new QVBoxLayout(this);
    addPasswordRow(layout);

    auto* note = new QLabel(translateText(QStringLiteral(
        "Адрес для приглашения определится автоматически. Подключение между игроками прямое; настройка порта "
        "на маршрутизаторе может потребоваться.")), this);
    note->setWordWrap(true);
    layout->addWidget(note);

    addAdvancedSection(layout, connections);

    error = new QLabel(this);
    error->setWordWrap(true);
    layout->addWidget(error);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(translateText(QStringLiteral("Создать")));
    layout->addWidget(buttons);
    // accept() is virtual, so this connection reaches the override below with its address check
    // and request.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    password->setFocus();
}

void NetplayCreateDialog::addPasswordRow(QVBoxLayout* layout)
{
    auto* form = new QFormLayout;
    password = new QLineEdit(this);
    password->setObjectName(QStringLiteral("netplayCreatePassword"));
    password->setEchoMode(QLineEdit::Password);
    form->addRow(translateText(QStringLiteral("Пароль (необязательно):")), password);
    layout->addLayout(form);
}

// Builds the section hidden, matching the unchecked button. From then on the button's checked
// state drives visibility, so code that wants the section open checks the button instead of
// showing the widget.
void NetplayCreateDialog::addAdvancedSection(QVBoxLayout* layout, const QJsonArray& connections)
{
    advancedToggle = new QToolButton(this);
    advancedToggle->setObjectName(QStringLiteral("netplayAdvancedOptions"));
    advancedToggle->setText(translateText(QStringLiteral("Дополнительные параметры")));
    advancedToggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    advancedToggle->setArrowType(Qt::RightArrow);
    advancedToggle->setCheckable(true);
    layout->addWidget(advancedToggle, 0, Qt::AlignLeft);

    advanced = new QWidget(this);
    auto* form = new QFormLayout(advanced);
    form->setContentsMargins(0, 0, 0, 0);
    connection = new QComboBox(advanced);
    connection->setObjectName(QStringLiteral("netplayCreateConnection"));
    fillConnections(connections);
    form->addRow(translateText(QStringLiteral("Подключение для определения адреса:")), connection);
    address = new QLineEdit(advanced);
    address->setObjectName(QStringLiteral("netplayAdvertisedAddress"));
    address->setPlaceholderText(translateText(QStringLiteral("Автоматически")));
    form->addRow(translateText(QStringLiteral("Адрес для приглашения:")), address);
    port = new QSpinBox(advanced);
    port->setObjectName(QStringLiteral("netplayCreatePort"));
    // The range keeps the value within 16 bits, so the quint16 conversion in accept() loses
    // nothing.
    port->setRange(1, 65535);
    port->setValue(kDefaultPort);
    form->addRow(translateText(QStringLiteral("Порт:")), port);
    advanced->hide();
    layout->addWidget(advanced);
    connect(advancedToggle, &QToolButton::toggled, this, &NetplayCreateDialog::showAdvanced);
}

// The id travels as item data. The first entry carries an empty id, which stands for the automatic
// choice, and that is why entries without an id are skipped below.
void NetplayCreateDialog::fillConnections(const QJsonArray& connections)
{
    connection->addItem(translateText(QStringLiteral("Автоматически — Ethernet / Wi-Fi")), QString());
    // Counts only the entries added, so skipped ones do not use up the limit; the automatic entry
    // is not counted either.
    int listed = 0;
    for (const QJsonValue& value : connections) {
        if (listed == kMaxConnections)
            break;
        const QJsonObject entry = value.toObject();
        const QString id = entry.value(QStringLiteral("id")).toString();
        if (id.isEmpty())
            continue;
        connection->addItem(connectionText(entry), id);
        ++listed;
    }
}

void NetplayCreateDialog::showAdvanced(bool shown)
{
    advanced->setVisible(shown);
    advancedToggle->setArrowType(shown ? Qt::DownArrow : Qt::RightArrow);
    // The wrapped note makes the layout's height depend on the width, so the
    // window does not grow by itself to hold the section.
    adjustSize();
}

void NetplayCreateDialog::refuseAddress()
{
    error->setText(translateText(QStringLiteral("Укажите только IP-адрес или имя хоста, без схемы и порта.")));
    advancedToggle->setChecked(true);
    address->setFocus();
}

void NetplayCreateDialog::accept()
{
    const QString advertised = address->text().trimmed();
    if (!isAdvertisableAddress(advertised)) {
        refuseAddress();
        return;
    }
    // Cleared before each request; a refusal of the previous attempt would otherwise keep the
    // dialog open after a successful one.
    refused = false;
    emit createRequested(quint16(port->value()), advertised, password->text(), connection->currentData().toString());
    if (refused)
        return;
    QDialog::accept();
}

// Sets the flag that accept() reads once its signal returns.
void NetplayCreateDialog::refuse(const QString& reason, bool portAtFault)
{
    refused = true;
    error->setText(reason);
    if (!portAtFault)
        return;
    // Opened first, so that the port field is visible when it takes the focus; if the button is
    // already checked, nothing toggles.
    advancedToggle->setChecked(true);
    port->setFocus();
    port->selectAll();
}
