/*
 * Builds the CPU debugger window and keeps its controls in step with DebuggerSnapshot views, while
 * user actions leave it as DebuggerCommand values through the command signal. Each view enters by
 * setDebuggerView, which stores it in m_view, settles replies and the processor choice, and then
 * redraws from m_view. The selected processor, the view address and the follow-PC flag are shared
 * state: simpleCommand stamps them on outgoing commands, and replies or a new stop can change
 * them. Sequence numbers tie answers to what was sent, so the order of steps during intake
 * matters.
 */
#include "debug/ui/cpu_debugger_dialog.h"

#include "app/text_lookup.h"
#include "debug/ui/debugger_view_intake.h"
#include "debug/ui/debugger_view_text.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

namespace {

constexpr int kInitialWidth = 850;
constexpr int kInitialHeight = 540;
constexpr int kDisassemblyWidth = 510;
constexpr int kStateWidth = 280;
constexpr int kDisassemblyStretch = 2;
constexpr int kStateStretch = 1;

// Plain text format shows a message containing markup characters literally, where Qt's automatic
// detection could render it as rich text.
QLabel* plainWrappedLabel(QWidget* parent, const QString& objectName)
{
    auto* label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

} // namespace

// Widgets are created before the refresh calls at the end, because refreshControls and
// refreshProcessorSelectors dereference most of them without a null check.
CpuDebuggerDialog::CpuDebuggerDialog(UserPrompts& prompts, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , m_prompts(prompts)
{
    setObjectName(QStringLiteral("cpuDebuggerDialog"));
    setWindowTitle(translateText(QStringLiteral("Отладчик процессоров")));
    setModal(false);

    auto* layout = new QVBoxLayout(this);
    auto* topRow = new QHBoxLayout;
    m_cpuLabel = new QLabel(QStringLiteral("CPU"), this);
    m_cpuSelector = new QComboBox(this);
    m_cpuSelector->setObjectName(QStringLiteral("debugCpuSelector"));
    m_cpuSelector->setAccessibleName(translateText(QStringLiteral("Процессор")));
    m_cpuLabel->setBuddy(m_cpuSelector);
    // This signal also fires when code changes the index, so refreshProcessorSelectors blocks it;
    // otherwise redrawing the list would count as a user's choice.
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
    // The clicked signal comes from user action and not from setChecked, so showing the view's
    // state does not send a Link Cable command.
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

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("debugCpuTabs"));
    m_disassemblyPage = buildDisassemblyPage();
    m_tabs->addTab(m_disassemblyPage, translateText(QStringLiteral("Дизассемблер")));
    m_breakpointPage = buildBreakpointPage();
    m_tabs->addTab(m_breakpointPage, translateText(QStringLiteral("Точки останова")));
    // Connected after both tabs are added, because adding the first tab already changes the
    // current index and would run mainTabChanged halfway through construction.
    connect(m_tabs, &QTabWidget::currentChanged, this, &CpuDebuggerDialog::mainTabChanged);
    layout->addWidget(m_tabs, 1);

    // A key acts through its button's click, so a disabled button ignores it.
    addShortcut(QKeySequence(Qt::Key_F5), [this] { (m_view.paused ? m_continue : m_pause)->click(); });
    addShortcut(QKeySequence(Qt::Key_F7), [this] { m_stepInto->click(); });
    addShortcut(QKeySequence(Qt::Key_F8), [this] { m_stepOver->click(); });
    addShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F8), [this] { m_stepOut->click(); });
    addShortcut(QKeySequence(Qt::CTRL | Qt::Key_G), [this] { focusAddressField(); });

    // Wider than designed where the font needs it for the longest line.
    resize(kInitialWidth + std::max(0, disassemblyFitWidth() - kDisassemblyWidth), kInitialHeight);

    // From here the window is drawn once from the initial m_view, so it has a consistent state
    // before the first view arrives.
    resetBreakpointEditor();
    refreshProcessorSelectors();
    refreshControls();
    refreshProcessorState();
    refreshBookmarks();
}

// The navigation bar over the disassembly beside the processor state.
QWidget* CpuDebuggerDialog::buildDisassemblyPage()
{
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(buildNavigationBar());
    auto* splitter = new QSplitter(Qt::Horizontal, page);
    m_disassembly = buildDisassemblyTable();
    splitter->addWidget(m_disassembly);
    splitter->addWidget(buildStateTabs());
    splitter->setStretchFactor(0, kDisassemblyStretch);
    splitter->setStretchFactor(1, kStateStretch);
    // The left pane never asks for less than its designed width. If the fit width is 560, it asks
    // for 560 and the constructor widens the window from 850 to 900; at 480 the values stay 510
    // and 850.
    splitter->setSizes({std::max(kDisassemblyWidth, disassemblyFitWidth()), kStateWidth});
    layout->addWidget(splitter, 1);
    return page;
}

// The key name is only shown as the tooltip; the key itself is bound by addShortcut in the
// constructor, so changing a key means editing both places.
QPushButton* CpuDebuggerDialog::addRunButton(const QString& objectName, const QString& text, const QString& keyName,
                                             qint32 kind)
{
    auto* button = new QPushButton(translateText(text), this);
    button->setObjectName(objectName);
    button->setToolTip(keyName);
    // In a QDialog push buttons are auto-default, so without this Enter pressed in a text field
    // could pause or step the machine.
    button->setAutoDefault(false);
    // The command is built at the click, not here, so it carries the processor and address
    // selected at that moment.
    connect(button, &QPushButton::clicked, this, [this, kind] { emit command(simpleCommand(kind)); });
    return button;
}

void CpuDebuggerDialog::addShortcut(const QKeySequence& key, const std::function<void()>& action)
{
    auto* shortcut = new QShortcut(key, this);
    // Window context lets the key work wherever the focus is inside this window, but not while
    // another window is active.
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, action);
}

// Leaves the fields it does not set, the sequence among them, at their DebuggerCommand defaults; a
// caller that needs more fills them in afterwards, as linkCableClicked does.
DebuggerCommand CpuDebuggerDialog::simpleCommand(qint32 kind) const
{
    DebuggerCommand request;
    request.kind = kind;
    request.target = m_selectedCpu;
    request.viewAddress = m_viewAddress;
    request.followPc = m_followPc;
    return request;
}

DebuggerCommand CpuDebuggerDialog::makeSyncCommand() const
{
    return simpleCommand(DebuggerCommand::Sync);
}

// A hidden window takes in only what completes a sent submission, and views
// without data. The intake rebuilds only the current tab.
void CpuDebuggerDialog::setDebuggerView(const DebuggerSnapshot& view)
{
    if (!isVisible()) {
        // Only the answer fields and the status text are copied, so the rest of m_view stays as it
        // was and no table is redrawn for a window nobody sees.
        if (submissionAnsweredBy(view)) {
            m_view.answeredBreakpointSequence = view.answeredBreakpointSequence;
            m_view.breakpointsAccepted = view.breakpointsAccepted;
            m_view.breakpointMessage = view.breakpointMessage;
            m_view.statusText = view.statusText;
            processSubmission();
            return;
        }
        if (view.available)
            return;
    }

    const bool identityChanged = DebuggerViewIntake::identityChanged(m_identityText, view.identityText);
    const bool generationChanged = DebuggerViewIntake::generationChanged(m_generation, view.generation);
    // An empty identity, like a zero generation below, does not overwrite the remembered value, so
    // a gap without data does not erase what the next view is compared with.
    if (!view.identityText.isEmpty())
        m_identityText = view.identityText;
    if (view.generation != 0)
        m_generation = view.generation;
    const bool reset = identityChanged || generationChanged;
    if (reset) {
        hideFeedback();
        // After a change of identity or generation the old view address no longer applies, so the
        // disassembly goes back to following the PC.
        m_followPc = true;
    }

    // These three are saved before m_view is overwritten, since the later steps compare the old
    // state with the new one.
    const quint32 previousCpu = m_selectedCpu;
    const bool wasAvailable = m_view.available;
    const DebuggerSnapshot previous = m_view;
    // An answer to an older submission carries an older applied list.
    const bool keepApplied
        = wasAvailable && view.available && view.answeredBreakpointSequence < m_lastAnsweredBreakpointSequence;
    m_view = view;
    // After a reset or loss of data the awaited reply is dropped, so an answer meant for the
    // earlier state cannot move the disassembly.
    if (view.available && !reset)
        takeCommandReply();
    else
        m_pendingSequence = 0;
    // For example, if answer 7 was already handled and this view carries answer 5, the earlier
    // breakpoint list is kept while the rest of the view is accepted.
    if (keepApplied)
        m_view.breakpoints = previous.breakpoints;
    // Runs before the selectors are refreshed, because they display m_selectedCpu. Without data
    // the old choice is kept.
    if (m_view.available)
        chooseProcessor(previous);

    refreshProcessorSelectors();
    if (identityChanged || !m_view.available)
        resetBreakpointEditor();
    // A notice given while the debugger was unusable goes once it is usable.
    if (m_feedbackWhileUnavailable && view.available)
        hideFeedback();
    // After the editor's reset, which hides the line.
    if (!view.notice.isEmpty()) {
        showFeedback(view.notice);
        // Must follow showFeedback, which clears the flag. Once set, it makes the next usable view
        // remove the notice.
        m_feedbackWhileUnavailable = !view.available;
    }
    processSubmission();
    refreshControls();
    refreshTabsAfterIntake(identityChanged, previousCpu, wasAvailable);
    // A new machine (reset, state load) or game: the debugger follows the PC again.
    if (reset && m_view.available && !m_view.followPc && isVisible())
        sendViewRefresh();
}

// The reply to the pending sequenced command places the disassembly.
void CpuDebuggerDialog::takeCommandReply()
{
    // Zero means nothing is awaited. Otherwise only an exact match counts: with 12 pending, a view
    // that answers 11 leaves the wait in place.
    if (m_pendingSequence == 0 || m_pendingSequence != m_view.answeredCommandSequence)
        return;
    m_pendingSequence = 0;
    if (m_view.hasPosition) {
        m_followPc = m_view.followPc;
        m_viewAddress = m_view.viewAddress;
        if (m_address)
            m_address->setText(DebuggerViewText::formatHex(m_viewAddress, addressDigits(m_selectedCpu)));
    }
    if (!m_view.commandSucceeded)
        showFeedback(m_view.commandMessage);
}

// Handles a command that was turned down and so gets its outcome here. Commands with sequence 0
// are not tracked and are ignored; a refused Refresh ends the wait for a position, while other
// kinds matter only if they carry the current breakpoint submission.
void CpuDebuggerDialog::commandRefused(const DebuggerCommand& refused, const QString& message)
{
    if (refused.sequence == 0)
        return;
    const quint64 sequence = quint64(refused.sequence);
    if (refused.kind == DebuggerCommand::Refresh) {
        if (m_pendingSequence == sequence) {
            m_pendingSequence = 0;
            showFeedback(message);
        }
        return;
    }
    if (!m_submission || m_submission->sentSequence != sequence)
        return;
    // Records the refusal in m_view in the form of a rejecting answer, so processSubmission
    // handles it the same way as one that arrived in a view.
    m_view.answeredBreakpointSequence = sequence;
    m_view.breakpointsAccepted = false;
    m_view.breakpointMessage = message;
    processSubmission();
    refreshControls();
}

void CpuDebuggerDialog::refreshTabsAfterIntake(bool identityChanged, quint32 previousCpu, bool wasAvailable)
{
    // Without data both tabs are redrawn, so the one in the background does not keep stale rows;
    // with data only the current tab is.
    if (!m_view.available || disassemblyTabCurrent()) {
        refreshDisassembly();
        refreshProcessorState();
    }
    if (!m_view.available || breakpointTabCurrent())
        refreshBreakpointTable();
    if (identityChanged || m_selectedCpu != previousCpu || m_view.available != wasAvailable)
        refreshBookmarks();
}

// Changed processors ask for the breakpoints again; the selection follows
// a new stop, else stays while it is listed.
void CpuDebuggerDialog::chooseProcessor(const DebuggerSnapshot& previous)
{
    // Set before the empty-list return, so losing all processors also asks for the breakpoints
    // again.
    if (!DebuggerViewIntake::sameTargets(previous, m_view))
        m_resubmit = true;
    if (m_view.targets.isEmpty())
        return;
    const DebuggerViewIntake::ProcessorChoice choice
        = DebuggerViewIntake::chooseProcessor(m_view, m_selectedCpu, DebuggerViewIntake::showsNewStop(previous, m_view));
    m_selectedCpu = choice.cpu;
    // The choice can only switch following on; a user's fixed address is otherwise left alone.
    if (choice.followPc)
        m_followPc = true;
}

// Both processor boxes list the targets; they are rebuilt only when the
// processors or their names changed.
void CpuDebuggerDialog::refreshProcessorSelectors()
{
    // Clearing, filling and selecting below would otherwise emit index changes and reach
    // processorSelected, which resets following and sends a Refresh.
    const QSignalBlocker selectorBlocker(m_cpuSelector);
    std::optional<QSignalBlocker> editorBlocker;
    if (m_breakCpu)
        editorBlocker.emplace(m_breakCpu);
    // Read before the box is cleared, so the editor's processor can be restored after a rebuild; 0
    // stands for no choice.
    const quint32 editorCpu = m_breakCpu && m_breakCpu->currentIndex() >= 0 ? m_breakCpu->currentData().toUInt() : 0;

    // A differing count skips the loop, which also keeps the index within m_view.targets. The same
    // processors in another order count as changed.
    bool same = m_cpuSelector->count() == m_view.targets.size();
    for (int i = 0; same && i < m_cpuSelector->count(); ++i) {
        const quint32 id = m_view.targets.at(i).id;
        same = m_cpuSelector->itemData(i).toUInt() == id && m_cpuSelector->itemText(i) == cpuDisplayName(id);
    }
    if (!same) {
        m_cpuSelector->clear();
        if (m_breakCpu)
            m_breakCpu->clear();
        for (const DebugTargetRecord& target : m_view.targets) {
            m_cpuSelector->addItem(cpuDisplayName(target.id), target.id);
            if (m_breakCpu)
                m_breakCpu->addItem(cpuDisplayName(target.id), target.id);
        }
    }
    // If the selected processor is not listed, findData gives -1 and the box shows no selection.
    m_cpuSelector->setCurrentIndex(m_cpuSelector->findData(m_selectedCpu));

    if (m_breakCpu) {
        // The editor's own choice comes first, then the target of the selected breakpoint, then
        // the window's processor.
        quint32 wanted = editorCpu != 0 ? editorCpu : m_selectedCpu;
        for (const DebugBreakpoint& breakpoint : m_editedBreakpoints) {
            if (editorCpu == 0 && m_selectedBreakpointId != 0 && breakpoint.id == m_selectedBreakpointId)
                wanted = breakpoint.target;
        }
        int index = m_breakCpu->findData(wanted);
        // This fallback applies only when no breakpoint is selected. With one selected whose
        // processor is gone, the index stays -1, so the box does not show a different processor as
        // its target.
        if (index < 0 && m_selectedBreakpointId == 0)
            index = m_breakCpu->findData(m_selectedCpu);
        m_breakCpu->setCurrentIndex(index);
    }

    const bool shown = m_cpuSelector->count() > 1 || m_view.linkCableOn;
    m_cpuSelector->setVisible(shown);
    m_cpuLabel->setVisible(shown);
}

void CpuDebuggerDialog::refreshControls()
{
    // A null target, from missing data or an unlisted processor, gives zero capabilities and
    // disables all five run buttons.
    const DebugTargetRecord* target = m_view.available ? DebuggerViewText::findTarget(m_view, m_selectedCpu) : nullptr;
    const quint32 capabilities = target ? target->capabilities : 0;
    const bool paused = target && m_view.paused;
    // Pause needs a running machine and Continue a paused one, so at most one of the two that
    // share F5 is enabled.
    m_pause->setEnabled(target && !m_view.paused && (capabilities & DebugCanStopOnExecute) != 0);
    m_continue->setEnabled(paused);
    m_stepInto->setEnabled(paused && (capabilities & DebugCanStepInto) != 0);
    m_stepOver->setEnabled(paused && (capabilities & DebugCanStepOver) != 0);
    m_stepOut->setEnabled(paused && (capabilities & DebugCanStepOut) != 0);
    refreshStateTabVisibility(target);
    {
        const QSignalBlocker blocker(m_linkCable);
        // A cable that is on but not supported stays visible and checked, though disabled, so its
        // state is not hidden.
        m_linkCable->setVisible(m_view.linkCableSupported || m_view.linkCableOn);
        m_linkCable->setChecked(m_view.linkCableOn);
        m_linkCable->setEnabled(m_view.linkCableSupported);
    }
    refreshNavigationControls(target);
    refreshBreakpointControls(target);
    const QString line = DebuggerViewText::statusLine(m_view, m_selectedCpu);
    if (m_status->text() != line)
        m_status->setText(line);
}

void CpuDebuggerDialog::processorSelected(int index)
{
    // Qt reports -1 when the box loses its selection, and there is no processor to switch to then.
    if (index < 0)
        return;
    m_selectedCpu = m_cpuSelector->itemData(index).toUInt();
    m_followPc = true;
    // A reply still on its way was asked for the previous processor, so it must not place the
    // disassembly of the new one.
    m_pendingSequence = 0;
    refreshControls();
    if (disassemblyTabCurrent()) {
        refreshDisassembly();
        refreshProcessorState();
    }
    refreshBookmarks();
    hideFeedback();
    emit command(simpleCommand(DebuggerCommand::Refresh));
}

// The tab that becomes current is rebuilt; the other waits until it is.
void CpuDebuggerDialog::mainTabChanged(int index)
{
    QWidget* page = m_tabs->widget(index);
    if (page == m_disassemblyPage) {
        refreshDisassembly();
        refreshProcessorState();
    } else if (page == m_breakpointPage) {
        refreshBreakpointTable();
    }
}

bool CpuDebuggerDialog::disassemblyTabCurrent() const
{
    // The pointer check makes the answer false until the tab widget exists.
    return m_tabs && m_tabs->currentWidget() == m_disassemblyPage;
}

bool CpuDebuggerDialog::breakpointTabCurrent() const
{
    return m_tabs && m_tabs->currentWidget() == m_breakpointPage;
}

// The box keeps showing the view's state; only a view reports a change.
void CpuDebuggerDialog::linkCableClicked(bool checked)
{
    {
        const QSignalBlocker blocker(m_linkCable);
        // Qt has already flipped the box by the time of the click, so it is put back; the wanted
        // state travels in the request instead.
        m_linkCable->setChecked(m_view.linkCableOn);
    }
    DebuggerCommand request = simpleCommand(DebuggerCommand::LinkCable);
    request.linkCable = checked ? 1 : 0;
    emit command(request);
}

void CpuDebuggerDialog::showFeedback(const QString& text)
{
    m_feedback->setText(text);
    m_feedback->show();
    m_feedbackWhileUnavailable = false;
}

void CpuDebuggerDialog::hideFeedback()
{
    m_feedback->hide();
    m_feedback->clear();
    m_feedbackWhileUnavailable = false;
}

void CpuDebuggerDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // While hidden the window turns away views with data, so after opening it has nothing current
    // to show until a new view comes in.
    emit command(simpleCommand(DebuggerCommand::Shown));
}

// Hidden, the window shows no data; its edited breakpoints stay listed.
void CpuDebuggerDialog::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    emit command(simpleCommand(DebuggerCommand::Hidden));
    // With 0 here, the next views' answers do not count as older, so their applied breakpoint
    // lists are accepted.
    m_lastAnsweredBreakpointSequence = 0;
    // Sending an empty snapshot through the normal intake clears the tables, the editor and the
    // pending reply by the same path as a real loss of data.
    setDebuggerView(DebuggerSnapshot {});
}
