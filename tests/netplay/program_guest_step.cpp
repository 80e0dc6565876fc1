/*
 * Runs the main window as a netplay guest and reports on standard output what happens to it. Setup
 * goes in a fixed order: show the window, find its lobby and controller, connect the reports, open
 * the game, wait for pictures, and only then ask to join. From there the event loop drives
 * everything: a timer polls the lobby, the prompts and the message boxes through GuestReport,
 * while controller signals are told as they come. The end of standard input leaves the session and
 * quits the loop.
 */
#include "tests/netplay/program_guest_step.h"

#include "netplay/netplay_controller.h"
#include "netplay/netplay_lobby.h"
#include "session/emulation_session.h"
#include "tests/ui/scripted_prompts.h"
#include "tests/ui/screen_support.h"
#include "ui/main_window.h"
#include "ui/session_port.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QTimer>

#include <atomic>
#include <cstdio>

#include <unistd.h>

namespace {

void tell(const char* word, const QString& text = QString())
{
    QString flat = text;
    // The reader takes one report per line, so a text of two lines, "a" and "b", goes out as "a |
    // b".
    flat.replace(u'\n', QStringLiteral(" | "));
    std::printf("%s %s\n", word, flat.toUtf8().constData());
    // Output to a pipe is buffered in blocks, so without the flush the reports would reach the
    // test late and in lumps.
    std::fflush(stdout);
}

// Gives an empty string while no participant in the lobby's state is marked local.
QString localId(const NetplayLobby& lobby)
{
    for (const QJsonValue& value : lobby.state().value(QStringLiteral("participants")).toArray()) {
        if (value.toObject().value(QStringLiteral("local")).toBool())
            return value.toObject().value(QStringLiteral("id")).toString();
    }
    return {};
}

// What the running guest tells, checked each 100 ms.
class GuestReport {
public:
    GuestReport(const QWidget& window, const NetplayLobby& lobby, const ScriptedPrompts& prompts,
                const std::atomic<quint64>& frames)
        : m_window(window)
        , m_lobby(lobby)
        , m_prompts(prompts)
        , m_frames(frames)
    {
    }

    void tellNews()
    {
        if (m_id.isEmpty()) {
            m_id = localId(m_lobby);
            // An id of "0" counts as not known yet. It is cleared again so that the next tick
            // retries, and "joined" is told once.
            if (!m_id.isEmpty() && m_id != QStringLiteral("0"))
                tell("joined", m_id);
            else
                m_id.clear();
        }
        const QString status = m_lobby.state().value(QStringLiteral("status")).toString();
        if (status != m_status) {
            m_status = status;
            tell("status", status);
        }
        // m_warnings counts the warnings already told: with 2 told and 3 in the list, only the one
        // at index 2 goes out.
        for (; m_warnings < m_prompts.warnings.size(); ++m_warnings)
            tell("warning", m_prompts.warnings[m_warnings]);
        for (QMessageBox* box : m_window.findChildren<QMessageBox*>()) {
            if (!box->property(kTold).toBool()) {
                // The mark sits on the box itself, so a box that stays open over many ticks is
                // told once and a new box is told afresh.
                box->setProperty(kTold, true);
                tell("box", box->text());
            }
        }
        tell("frames", QString::number(m_frames.load()));
    }

private:
    static constexpr const char* kTold = "toldToTheTest";

    // Held by reference, so the window, lobby, prompts and counter must outlive the report.
    const QWidget& m_window;
    const NetplayLobby& m_lobby;
    const ScriptedPrompts& m_prompts;
    const std::atomic<quint64>& m_frames;
    QString m_id;
    QString m_status;
    qsizetype m_warnings = 0;
};

} // namespace

int runProgramGuestStep(const QString& invite, const QString& game, const QString& folder)
{
    EmulationSession session(QStringLiteral(VC_CORE_DIR "/vcstandin_libretro.so"), folder);
    SessionPort port {&session};
    ScriptedPrompts prompts;
    MainWindow window(port, prompts, folder, false);
    std::atomic<quint64> frames {0};
    // A direct connection runs the lambda in whichever thread emits the picture, without waiting
    // for this thread's event loop. That is why the counter is atomic.
    QObject::connect(
        &session, &EmulationSession::videoFrame, &session, [&frames] { ++frames; }, Qt::DirectConnection);
    if (!showAtCorner(window)) {
        std::fprintf(stderr, "program guest: the main window was never shown\n");
        return 1;
    }
    auto* lobby = window.findChild<NetplayLobby*>();
    auto* controller = window.findChild<NetplayController*>();
    if (!lobby || !controller) {
        std::fprintf(stderr, "program guest: the window has no netplay lobby or controller\n");
        return 1;
    }
    QObject::connect(controller, &NetplayController::notice, [](const QString& text) { tell("notice", text); });
    QObject::connect(controller, &NetplayController::sessionEnded, [](const QString& text) { tell("ended", text); });
    window.openGame(game, true);
    // More than ten pictures show that the game really runs before the join is requested.
    if (!waitFor([&] { return frames.load() > 10; }, 60000)) {
        std::fprintf(stderr, "program guest: the game did not start\n");
        return 1;
    }
    emit lobby->joinRequested(invite, QString());

    GuestReport report(window, *lobby, prompts, frames);
    QTimer ticks;
    QObject::connect(&ticks, &QTimer::timeout, [&report] { report.tellNews(); });
    ticks.start(100);
    // The test closes this side's input to end it.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char bytes[256];
        // Bytes that arrive are read and dropped; a result of 0, the closed input, or an error
        // goes on to leave.
        if (::read(STDIN_FILENO, bytes, sizeof bytes) > 0)
            return;
        // A closed input stays readable, so an enabled notifier would fire again and again.
        input.setEnabled(false);
        emit lobby->leaveRequested();
        QCoreApplication::quit();
    });
    QCoreApplication::exec();
    ticks.stop();
    // Locals are destroyed in reverse order, frames before session, so the session is stopped
    // while the counter its handler writes still exists.
    session.stop();
    return 0;
}
