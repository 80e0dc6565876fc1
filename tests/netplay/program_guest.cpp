/*
 * Starts this same test binary as a child process and turns the lines it prints into values a test
 * can poll. Output arrives through readyReadStandardOutput, readLines() cuts it into a word and a
 * text, and take() files them. That signal needs a running event loop or a blocking wait on the
 * process, so the getters stand still while the test does neither.
 */
#include "tests/netplay/program_guest.h"

#include <QCoreApplication>
#include <QProcessEnvironment>

ProgramGuest::ProgramGuest(const QString& invite, const QString& game, const QString& folder)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    m_process.setProcessEnvironment(environment);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Connected before start(), so no early output goes unheard.
    connect(&m_process, &QProcess::readyReadStandardOutput, this, &ProgramGuest::readLines);
    m_process.start(QCoreApplication::applicationFilePath(),
                    {QLatin1String(kStepArgument), invite, game, folder});
}

ProgramGuest::~ProgramGuest()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // The child reads the end of its input as the order to leave. Together the two waits hold the
    // destructor for at most about 15 seconds.
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(10000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

QString ProgramGuest::told() const
{
    const QString separator = QStringLiteral(" / ");
    return QStringLiteral("statuses: %1; warnings: %2; boxes: %3; notices: %4; endings: %5; %6 frames")
        .arg(m_statuses.join(separator), m_warnings.join(separator), m_boxes.join(separator),
             m_notices.join(separator), m_endings.join(separator))
        .arg(m_frames);
}

void ProgramGuest::readLines()
{
    while (m_process.canReadLine()) {
        // canReadLine() promises a full line, so the chopped byte is the newline: "frames 42\n"
        // gives the word "frames" and the text "42". An unfinished line stays buffered until the
        // next signal.
        const QByteArray line = m_process.readLine().chopped(1);
        const qsizetype space = line.indexOf(' ');
        if (space > 0)
            take(line.left(space), QString::fromUtf8(line.mid(space + 1)));
    }
}

void ProgramGuest::take(const QByteArray& word, const QString& text)
{
    // Numbers replace the previous value, texts pile up in order, and a line with an unknown first
    // word is ignored.
    if (word == "frames")
        m_frames = text.toULongLong();
    else if (word == "joined")
        m_id = text.toULongLong();
    else if (word == "status")
        m_statuses << text;
    else if (word == "warning")
        m_warnings << text;
    else if (word == "box")
        m_boxes << text;
    else if (word == "notice")
        m_notices << text;
    else if (word == "ended")
        m_endings << text;
}
