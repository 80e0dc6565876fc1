/*
 * Wraps the controls page in a modal window and passes its feedback to a label below it. OK asks
 * the page to validate and then to apply, while each way of closing runs through done, which stops
 * an input capture first.
 */
#include "ui/controls_dialog.h"

#include "app/text_lookup.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

ControlsDialog::ControlsDialog(InputManager* input, bool hardwareLocked, const Memory& memory, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("controlsDialog"));
    setWindowTitle(translateText(QStringLiteral("Управление")));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    m_page = new ControlsPage(input, scroll);
    m_page->setEmbedded(true);
    // A window opened for the first time has no kept state, so the page then stays with its own
    // defaults.
    if (memory.kept)
        m_page->restoreViewState(memory.state);
    m_page->setHardwareLocked(hardwareLocked);
    scroll->setWidget(m_page);
    layout->addWidget(scroll, 1);
    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("controlsMessage"));
    m_message->setWordWrap(true);
    // Messages are shown literally, even if they contain something that looks like markup.
    m_message->setTextFormat(Qt::PlainText);
    layout->addWidget(m_message);
    connect(m_page, &ControlsPage::feedbackChanged, this, &ControlsDialog::showMessage);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(translateText(QStringLiteral("OK")));
    buttons->button(QDialogButtonBox::Cancel)->setText(translateText(QStringLiteral("Отмена")));
    connect(buttons, &QDialogButtonBox::accepted, this, &ControlsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &ControlsDialog::reject);
    layout->addWidget(buttons);
    resize(980, 720);
}

void ControlsDialog::showMessage(const QString& message, bool error)
{
    m_message->setText(message);
    m_message->setStyleSheet(error ? QStringLiteral("color: #a43028;") : QString());
}

void ControlsDialog::accept()
{
    // The window stays open when the page refuses its values, and nothing is applied.
    if (!m_page->validate())
        return;
    m_page->apply();
    QDialog::accept();
}

void ControlsDialog::done(int result)
{
    // QDialog's accept and reject both end here, so no capture outlives the window.
    m_page->cancelCapture();
    m_message->clear();
    QDialog::done(result);
}
