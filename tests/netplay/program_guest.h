#pragma once

#include <QByteArray>
#include <QProcess>
#include <QStringList>

// The test's side of the program's own guest (program_guest_step.h): this
// test binary run again with "--program-guest <invite> <game> <folder>", and
// what it told so far. Its errors go to the test's own.
class ProgramGuest : public QObject {
public:
    ProgramGuest(const QString& invite, const QString& game, const QString& folder);
    // Closes its input, so that it leaves; kills it when it has not ended
    // within ten seconds.
    ~ProgramGuest() override;

    quint64 id() const { return m_id; }
    quint64 frames() const { return m_frames; }
    // Its lobby's status texts in turn, its warnings, the texts of its
    // message boxes, its notices and the reasons its session ended.
    const QStringList& statuses() const { return m_statuses; }
    const QStringList& warnings() const { return m_warnings; }
    const QStringList& boxes() const { return m_boxes; }
    const QStringList& notices() const { return m_notices; }
    const QStringList& endings() const { return m_endings; }
    bool running() const { return m_process.state() != QProcess::NotRunning; }
    // Everything it told, for a failure's message.
    QString told() const;

    static constexpr const char* kStepArgument = "--program-guest";

private:
    void readLines();
    void take(const QByteArray& word, const QString& text);

    QProcess m_process;
    quint64 m_id = 0;
    quint64 m_frames = 0;
    QStringList m_statuses;
    QStringList m_warnings;
    QStringList m_boxes;
    QStringList m_notices;
    QStringList m_endings;
};
