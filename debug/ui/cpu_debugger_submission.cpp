// Breakpoint submissions: every new list goes to the back-end with a
// sequence number and becomes the window's own only once a view accepts it.
// Debug projects enter and leave the window through the same path.
#include "debug/ui/cpu_debugger_dialog.h"

#include "app/text_lookup.h"
#include "debug/ui/breakpoint_rules.h"
#include "debug/ui/breakpoint_submission_rules.h"

#include <QLabel>

// True from the moment a submission is held, even before it is sent, until it is answered or
// dropped.
bool CpuDebuggerDialog::submissionPending() const
{
    return m_submission.has_value();
}

bool CpuDebuggerDialog::submissionAnsweredBy(const DebuggerSnapshot& view) const
{
    // A sentSequence of 0 means not sent yet. Without that test an unsent submission would match a
    // view whose answered number is still 0. A submission sent as 7 is answered by a view carrying
    // 7 and not by one carrying 6.
    return m_submission && m_submission->sentSequence != 0
        && view.answeredBreakpointSequence == m_submission->sentSequence;
}

bool CpuDebuggerDialog::isProjectBusy() const
{
    return m_submission.has_value() || m_deferredProject.has_value();
}

void CpuDebuggerDialog::reportBusyState()
{
    const bool busy = isProjectBusy();
    if (busy == m_reportedBusy)
        return;
    // Stored before the signal goes out, so a slot that leads back here finds the new state and
    // does not cause a second signal.
    m_reportedBusy = busy;
    emit projectStateChanged();
}

QString CpuDebuggerDialog::feedbackText() const
{
    return m_feedback->text();
}

void CpuDebuggerDialog::submitBreakpoints(const QList<DebugBreakpoint>& list, quint32 editedBreakpointId)
{
    hideFeedback();
    BreakpointSubmission submission;
    submission.list = list;
    submission.editedBreakpointId = editedBreakpointId;
    // Compared now, while m_editedBreakpoints is still the old list; completeSubmission overwrites
    // it and then uses this result to decide on projectChanged.
    submission.changed = !BreakpointRules::equalByRecords(list, m_editedBreakpoints);
    m_submission = submission;
    reportBusyState();
    sendPendingSubmission();
    refreshControls();
}

// Kind 12 only checks a list and goes out at once; kind 8 installs it and
// waits until the window is shown with processors to install it on.
void CpuDebuggerDialog::sendPendingSubmission()
{
    // A nonzero number means the submission is already out, so repeated calls do not send it
    // twice.
    if (!m_submission || m_submission->sentSequence != 0)
        return;
    const bool checkOnly = m_submission->projectKind;
    if (!checkOnly && (!m_view.available || m_view.targets.isEmpty() || !isVisible()))
        return;
    // Raised before use: a counter at 0 gives 1, and 0 keeps its meaning of not sent.
    m_submission->sentSequence = ++m_submissionCounter;
    DebuggerCommand request = simpleCommand(checkOnly ? DebuggerCommand::ProjectBreakpoints : DebuggerCommand::Breakpoints);
    request.viewAddress = m_viewAddress;
    // An install passes the list through entriesOnTargets with the processors at hand. The
    // submission keeps the full list, and that is what becomes m_editedBreakpoints on acceptance.
    request.breakpoints = checkOnly ? m_submission->list
                                    : BreakpointSubmissionRules::entriesOnTargets(m_submission->list, m_view.targets);
    request.editedBreakpoint = m_submission->editedBreakpointId;
    request.sequence = qint64(m_submission->sentSequence);
    request.resetHits = !checkOnly && m_submission->fromProject;
    request.gameIdentity = m_identityText;
    emit command(request);
}

// Works in a fixed order: finish the answered submission, start a waiting project, then consider a
// resubmission. The later steps run only if no submission is held, so one is out at a time.
void CpuDebuggerDialog::processSubmission()
{
    if (submissionAnsweredBy(m_view)) {
        // Copied and cleared before completion, so slots reached from completeSubmission see
        // nothing pending and may start a submission of their own.
        const BreakpointSubmission answered = *m_submission;
        m_submission.reset();
        m_lastAnsweredBreakpointSequence = answered.sentSequence;
        completeSubmission(answered);
    }
    if (!m_submission && m_deferredProject) {
        const DebugProject project = *m_deferredProject;
        m_deferredProject.reset();
        applyProject(project);
    }
    // Leaves m_resubmit set, so the resubmission waits for a visible window with processors.
    if (!m_view.available || !isVisible() || m_view.targets.isEmpty()) {
        reportBusyState();
        return;
    }
    if (!m_submission && m_resubmit) {
        const bool fromProject = m_resubmitFromProject;
        m_resubmit = false;
        m_resubmitFromProject = false;
        if (BreakpointSubmissionRules::resubmissionNeeded(m_editedBreakpoints, m_view.targets, m_view.breakpoints,
                                                          fromProject)) {
            // Carries no project symbols, so its acceptance takes the plain path in
            // completeSubmission and cannot ask for another resubmission.
            BreakpointSubmission submission;
            submission.list = m_editedBreakpoints;
            submission.fromProject = fromProject;
            m_submission = submission;
        }
    }
    reportBusyState();
    sendPendingSubmission();
}

void CpuDebuggerDialog::completeSubmission(const BreakpointSubmission& answered)
{
    // A refusal leaves m_editedBreakpoints and the symbols as they were. The message falls back
    // from the breakpoint text to the status text and then to a fixed sentence.
    if (!m_view.breakpointsAccepted) {
        QString message = m_view.breakpointMessage;
        if (message.isEmpty())
            message = m_view.statusText;
        if (message.isEmpty())
            message = translateText(QStringLiteral("Не удалось применить точки останова."));
        showFeedback(message);
        if (answered.projectSymbols)
            emit projectApplied(false);
        return;
    }
    m_editedBreakpoints = answered.list;
    if (!answered.projectSymbols) {
        // The editor may hold a breakpoint that the accepted list no longer contains.
        if (m_selectedBreakpointId != 0 && !editedBreakpoint(m_selectedBreakpointId))
            resetBreakpointEditor();
        if (answered.changed)
            emit projectChanged();
        return;
    }
    loadProjectSymbols(*answered.projectSymbols);
    // The list was only checked so far. The flags make processSubmission install it once the
    // window is shown with processors.
    if (answered.projectKind) {
        m_resubmit = true;
        m_resubmitFromProject = true;
    }
    if (isVisible()) {
        resetBreakpointEditor();
        refreshBookmarks();
    }
    emit projectApplied(true);
}

void CpuDebuggerDialog::applyProject(const DebugProject& project)
{
    // Hit counts are zeroed in a copy. If a submission is held, the project waits in
    // m_deferredProject, which has room for one: a later project replaces it.
    DebugProject applied = project;
    for (DebugBreakpoint& entry : applied.breakpoints)
        entry.hits = 0;
    if (m_submission) {
        m_deferredProject = applied;
        reportBusyState();
        return;
    }
    startProjectSubmission(applied);
}

void CpuDebuggerDialog::startProjectSubmission(const DebugProject& project)
{
    BreakpointSubmission submission;
    submission.list = project.breakpoints;
    submission.projectSymbols = project.symbols;
    submission.fromProject = true;
    // The same conditions that would hold back an install in sendPendingSubmission select the
    // check here, so a project given to a hidden window still goes out at once.
    submission.projectKind = !isVisible() || !m_view.available || m_view.targets.isEmpty();
    m_submission = submission;
    hideFeedback();
    reportBusyState();
    sendPendingSubmission();
    refreshControls();
}

DebugProject CpuDebuggerDialog::collectProject() const
{
    DebugProject project;
    project.game = BreakpointSubmissionRules::gameDisplayName(m_identityText);
    // This is the accepted list; a submission still waiting for its answer is not part of the
    // project.
    project.breakpoints = m_editedBreakpoints;
    project.symbols = projectSymbols();
    return project;
}

void CpuDebuggerDialog::resetForGameChange()
{
    // Noted before the fields are cleared. The signal comes last, so its receivers find the window
    // already emptied.
    const bool projectWork = m_deferredProject || (m_submission && m_submission->projectSymbols);
    m_deferredProject.reset();
    m_submission.reset();
    m_editedBreakpoints.clear();
    m_view.breakpoints.clear();
    clearSymbols();
    m_identityText.clear();
    m_lastAnsweredBreakpointSequence = 0;
    m_resubmit = false;
    m_resubmitFromProject = false;
    resetBreakpointEditor();
    refreshControls();
    refreshBreakpointTable();
    refreshDisassembly();
    refreshBookmarks();
    reportBusyState();
    if (projectWork)
        emit projectApplied(false);
}

void CpuDebuggerDialog::cancelProjectWork()
{
    const bool projectSubmission = m_submission && m_submission->projectSymbols;
    if (!m_deferredProject && !projectSubmission)
        return;
    m_deferredProject.reset();
    // An ordinary breakpoint submission stays in place and waits for its answer, even when the
    // project queued behind it is dropped.
    if (projectSubmission)
        m_submission.reset();
    refreshControls();
    reportBusyState();
    emit projectApplied(false);
}
