#include "ui/netplay_settings_page.h"

#include "app/text_lookup.h"
#include "netplay/netplay_controller.h"

#include <QFont>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QVBoxLayout>

NetplaySettingsPage::NetplaySettingsPage(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 8, 14, 8);
    layout->setSpacing(14);
    auto* heading = new QLabel(translateText(QStringLiteral("Сетевая игра")), this);
    QFont font = heading->font();
    font.setPointSizeF(font.pointSizeF() + 3);
    font.setWeight(QFont::Bold);
    heading->setFont(font);
    layout->addWidget(heading);
    auto* form = new QFormLayout;
    field = new QLineEdit(this);
    field->setObjectName(QStringLiteral("netplayNickname"));
    field->setMaxLength(NetplayController::maxNicknameLength);
    form->addRow(translateText(QStringLiteral("Имя в сетевой игре:")), field);
    layout->addLayout(form);
    layout->addStretch(1);
    connect(field, &QLineEdit::textChanged, this, [this] { emit nicknameChanged(nickname()); });
}

void NetplaySettingsPage::setNickname(const QString& nickname)
{
    if (field->text() == nickname)
        return;
    const QSignalBlocker blocker(field);
    field->setText(nickname);
}

QString NetplaySettingsPage::nickname() const
{
    return field->text().trimmed();
}

void NetplaySettingsPage::setBans(const QJsonArray&)
{
}
