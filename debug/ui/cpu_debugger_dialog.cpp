#include "debug/ui/cpu_debugger_dialog.h"

#include "app/text_lookup.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

constexpr int kInitialWidth = 850;
constexpr int kInitialHeight = 540;

QLabel* plainWrappedLabel(QWidget* parent, const QString& objectName)
{
    auto* label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

} // namespace

CpuDebuggerDialog::CpuDebuggerDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("cpuDebuggerDialog"));
    setWindowTitle(translateText(QStringLiteral("Отладчик процессоров")));
    setModal(false);
    resize(kInitialWidth, kInitialHeight);

    auto* layout = new QVBoxLayout(this);
    auto* topRow = new QHBoxLayout;
    topRow->addStretch(1);
    m_linkCable = new QCheckBox(QStringLiteral("Link Cable"), this);
    m_linkCable->setObjectName(QStringLiteral("debugCpuLinkCable"));
    m_linkCable->setToolTip(translateText(QStringLiteral("Подключить две локальные консоли Link Cable")));
    connect(m_linkCable, &QCheckBox::clicked, this, &CpuDebuggerDialog::linkCableClicked);
    topRow->addWidget(m_linkCable);
    layout->addLayout(topRow);

    m_status = plainWrappedLabel(this, QStringLiteral("debugCpuStatus"));
    m_status->setToolTip(translateText(QStringLiteral(
        "Исполнение останавливается перед выборкой команды. Чтение и запись останавливают машину после обращения к данным.")));
    layout->addWidget(m_status);
    m_feedback = plainWrappedLabel(this, QStringLiteral("debugCpuFeedback"));
    m_feedback->hide();
    layout->addWidget(m_feedback);
    layout->addStretch(1);
    refreshControls();
}

DebuggerCommand CpuDebuggerDialog::simpleCommand(qint32 kind) const
{
    DebuggerCommand request;
    request.kind = kind;
    return request;
}

DebuggerCommand CpuDebuggerDialog::makeSyncCommand() const
{
    return simpleCommand(DebuggerCommand::Sync);
}

// A refusal or error of the last command shows in the feedback line; the
// box shows only what the view reports.
void CpuDebuggerDialog::setDebuggerView(const DebuggerSnapshot& view)
{
    m_view = view;
    if (!view.notice.isEmpty()) {
        m_feedback->setText(view.notice);
        m_feedback->show();
    }
    refreshControls();
}

void CpuDebuggerDialog::refreshControls()
{
    const QSignalBlocker blocker(m_linkCable);
    m_linkCable->setVisible(m_view.linkCableSupported || m_view.linkCableOn);
    m_linkCable->setChecked(m_view.linkCableOn);
    m_linkCable->setEnabled(m_view.linkCableSupported);
    m_status->setText(translateText(QStringLiteral("Нет данных отладчика")));
}

void CpuDebuggerDialog::linkCableClicked(bool checked)
{
    {
        const QSignalBlocker blocker(m_linkCable);
        m_linkCable->setChecked(m_view.linkCableOn);
    }
    DebuggerCommand request = simpleCommand(DebuggerCommand::LinkCable);
    request.linkCable = checked ? 1 : 0;
    emit command(request);
}

void CpuDebuggerDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    emit command(simpleCommand(DebuggerCommand::Shown));
}

void CpuDebuggerDialog::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    emit command(simpleCommand(DebuggerCommand::Hidden));
    m_view = DebuggerSnapshot {};
    refreshControls();
}
