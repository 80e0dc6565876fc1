#include "debug/ui/cpu_debugger_dialog.h"

#include "app/text_lookup.h"
#include "debug/ui/debugger_view_text.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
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

CpuDebuggerDialog::CpuDebuggerDialog(UserPrompts& prompts, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , m_prompts(prompts)
{
    setObjectName(QStringLiteral("cpuDebuggerDialog"));
    setWindowTitle(translateText(QStringLiteral("Отладчик процессоров")));
    setModal(false);
    resize(kInitialWidth, kInitialHeight);

    auto* layout = new QVBoxLayout(this);
    auto* topRow = new QHBoxLayout;
    m_cpuLabel = new QLabel(QStringLiteral("CPU"), this);
    m_cpuSelector = new QComboBox(this);
    m_cpuSelector->setObjectName(QStringLiteral("debugCpuSelector"));
    m_cpuSelector->setAccessibleName(translateText(QStringLiteral("Процессор")));
    m_cpuLabel->setBuddy(m_cpuSelector);
    connect(m_cpuSelector, &QComboBox::currentIndexChanged, this, &CpuDebuggerDialog::processorSelected);
    topRow->addWidget(m_cpuLabel);
    topRow->addWidget(m_cpuSelector);
    m_pause = addRunButton(QStringLiteral("debugCpuPause"), QStringLiteral("Пауза"), QStringLiteral("F5"), DebuggerCommand::Pause);
    m_continue = addRunButton(QStringLiteral("debugCpuContinue"), QStringLiteral("Продолжить"), QStringLiteral("F5"),
                              DebuggerCommand::Continue);
    m_stepInto = addRunButton(QStringLiteral("debugCpuStepInto"), QStringLiteral("Шаг внутрь"), QStringLiteral("F7"),
                              DebuggerCommand::StepInto);
    m_stepOver = addRunButton(QStringLiteral("debugCpuStepOver"), QStringLiteral("Шаг без захода"), QStringLiteral("F8"),
                              DebuggerCommand::StepOver);
    m_stepOut = addRunButton(QStringLiteral("debugCpuStepOut"), QStringLiteral("Шаг из подпрограммы"),
                             QStringLiteral("Shift+F8"), DebuggerCommand::StepOut);
    for (QPushButton* button : {m_pause, m_continue, m_stepInto, m_stepOver, m_stepOut})
        topRow->addWidget(button);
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

    // A key acts through its button's click, so a disabled button ignores it.
    addShortcut(QKeySequence(Qt::Key_F5), [this] { (m_view.paused ? m_continue : m_pause)->click(); });
    addShortcut(QKeySequence(Qt::Key_F7), [this] { m_stepInto->click(); });
    addShortcut(QKeySequence(Qt::Key_F8), [this] { m_stepOver->click(); });
    addShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F8), [this] { m_stepOut->click(); });
    refreshProcessorSelectors();
    refreshControls();
}

QPushButton* CpuDebuggerDialog::addRunButton(const QString& objectName, const QString& text, const QString& keyName,
                                             qint32 kind)
{
    auto* button = new QPushButton(translateText(text), this);
    button->setObjectName(objectName);
    button->setToolTip(keyName);
    button->setAutoDefault(false);
    connect(button, &QPushButton::clicked, this, [this, kind] { emit command(simpleCommand(kind)); });
    return button;
}

void CpuDebuggerDialog::addShortcut(const QKeySequence& key, const std::function<void()>& action)
{
    auto* shortcut = new QShortcut(key, this);
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, action);
}

DebuggerCommand CpuDebuggerDialog::simpleCommand(qint32 kind) const
{
    DebuggerCommand request;
    request.kind = kind;
    request.target = m_selectedCpu;
    request.followPc = m_followPc;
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
    const DebuggerSnapshot previous = m_view;
    m_view = view;
    if (!view.notice.isEmpty()) {
        m_feedback->setText(view.notice);
        m_feedback->show();
    }
    if (m_view.available)
        chooseProcessor(previous);
    refreshProcessorSelectors();
    processSubmission();
    refreshControls();
}

// A new stop selects the processor that stopped; otherwise the selection
// stays while it is listed, else falls to the view's processor or the first.
void CpuDebuggerDialog::chooseProcessor(const DebuggerSnapshot& previous)
{
    if (m_view.targets.isEmpty())
        return;
    const bool newStop = m_view.paused && m_view.stopKind != 0
        && (!previous.paused || previous.stopCpu != m_view.stopCpu || previous.stopKind != m_view.stopKind
            || previous.stopAddress != m_view.stopAddress);
    const quint32 hint = m_view.stopCpu != 0 ? m_view.stopCpu : m_view.viewCpu;
    auto listed = [this](quint32 cpu) { return DebuggerViewText::findTarget(m_view, cpu) != nullptr; };
    quint32 chosen = m_selectedCpu;
    if (newStop && listed(hint))
        chosen = hint;
    else if (!listed(m_selectedCpu))
        chosen = listed(m_view.viewCpu) ? m_view.viewCpu : m_view.targets.first().id;
    if (chosen != m_selectedCpu || (newStop && listed(hint)))
        m_followPc = true;
    m_selectedCpu = chosen;
}

void CpuDebuggerDialog::refreshProcessorSelectors()
{
    const QSignalBlocker blocker(m_cpuSelector);
    bool same = m_cpuSelector->count() == m_view.targets.size();
    for (int i = 0; same && i < m_cpuSelector->count(); ++i) {
        const quint32 id = m_view.targets.at(i).id;
        same = m_cpuSelector->itemData(i).toUInt() == id
            && m_cpuSelector->itemText(i) == DebuggerViewText::cpuDisplayName(m_view, id);
    }
    if (!same) {
        m_cpuSelector->clear();
        for (const DebugTargetRecord& target : m_view.targets)
            m_cpuSelector->addItem(DebuggerViewText::cpuDisplayName(m_view, target.id), target.id);
    }
    m_cpuSelector->setCurrentIndex(m_cpuSelector->findData(m_selectedCpu));
    const bool shown = m_cpuSelector->count() > 1 || m_view.linkCableOn;
    m_cpuSelector->setVisible(shown);
    m_cpuLabel->setVisible(shown);
}

void CpuDebuggerDialog::refreshControls()
{
    const DebugTargetRecord* target = m_view.available ? DebuggerViewText::findTarget(m_view, m_selectedCpu) : nullptr;
    const quint32 capabilities = target ? target->capabilities : 0;
    const bool paused = target && m_view.paused;
    m_pause->setEnabled(target && !m_view.paused && (capabilities & DebugCanStopOnExecute) != 0);
    m_continue->setEnabled(paused);
    m_stepInto->setEnabled(paused && (capabilities & DebugCanStepInto) != 0);
    m_stepOver->setEnabled(paused && (capabilities & DebugCanStepOver) != 0);
    m_stepOut->setEnabled(paused && (capabilities & DebugCanStepOut) != 0);
    {
        const QSignalBlocker blocker(m_linkCable);
        m_linkCable->setVisible(m_view.linkCableSupported || m_view.linkCableOn);
        m_linkCable->setChecked(m_view.linkCableOn);
        m_linkCable->setEnabled(m_view.linkCableSupported);
    }
    m_status->setText(DebuggerViewText::statusLine(m_view, m_selectedCpu));
}

void CpuDebuggerDialog::processorSelected(int index)
{
    if (index < 0)
        return;
    m_selectedCpu = m_cpuSelector->itemData(index).toUInt();
    m_followPc = true;
    m_feedback->hide();
    refreshControls();
    emit command(simpleCommand(DebuggerCommand::Refresh));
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
