// The external editor: the command lines of VISUAL and EDITOR without a
// shell, the desktop's plain-text handler as the last resort, and the
// Exec lines of desktop entries.
#include "scripting/external_editor.h"
#include "tests/support/file_bytes.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <optional>

namespace {

// Sets or unsets an environment variable for the scope.
class ScopedVariable {
public:
    // The initialisers read the old state before the body changes it. Without a value the variable
    // is unset, which is not the same as set to an empty text; the tests use both.
    ScopedVariable(const char* name, std::optional<QByteArray> value)
        : m_name(name)
        , m_had(qEnvironmentVariableIsSet(name))
        , m_old(qgetenv(name))
    {
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
    ~ScopedVariable()
    {
        // A variable that was unset is unset again and not left empty, so later tests find the
        // environment as it was.
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }
    // A copy would restore the variable a second time, perhaps after another scope had changed it.
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    // Only the pointer is kept, so the name must outlive the object; the tests pass string
    // literals.
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

bool writeProgram(const QString& path, const QByteArray& body)
{
    return writeBytes(path, "#!/bin/sh\n" + body)
        && QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

class ExternalEditorTest : public ::testing::Test {
protected:
    ExternalEditorTest()
    {
        m_bin = m_root.filePath(QStringLiteral("bin"));
        QDir().mkpath(m_bin);
        // This script plays the editor: it writes its arguments to args.txt, where recorded()
        // finds them.
        m_recorder = m_bin + QStringLiteral("/rec");
        m_record = m_root.filePath(QStringLiteral("args.txt"));
        // One argument a line; written whole, then moved into place.
        writeProgram(m_recorder, "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + m_record.toUtf8()
                                     + ".part'\nmv '" + m_record.toUtf8() + ".part' '" + m_record.toUtf8() + "'\n");
        QDir().mkpath(m_root.filePath(QStringLiteral("data/applications")));
    }

    // The recorder's arguments, once it has run; nullopt after 10 s.
    std::optional<QStringList> recorded() const
    {
        QElapsedTimer clock;
        clock.start();
        // The editor runs as a process of its own, so its file is polled for. The script moves the
        // file into place when it is complete, so a file that exists can be read at once.
        while (!QFile::exists(m_record)) {
            if (clock.elapsed() > 10000)
                return std::nullopt;
            QThread::msleep(10);
        }
        QStringList lines = QString::fromUtf8(fileBytes(m_record)).split(u'\n');
        // Every argument ends in a newline, so the split leaves an empty last entry: "-x\nt.lua\n"
        // gives three pieces, of which two are arguments.
        lines.removeLast();
        // Removed so that the next launch cannot be answered by the arguments of this one.
        QFile::remove(m_record);
        return lines;
    }

    // A fake "xdg-mime" on PATH that names handler, or fails when empty.
    void installHandlerLookup(const QByteArray& handler) const
    {
        // The fake answers only the exact query for the text/plain default; with other arguments
        // the test command fails and nothing is printed.
        writeProgram(m_bin + QStringLiteral("/xdg-mime"),
                     handler.isEmpty() ? "exit 1\n" : "[ \"$*\" = 'query default text/plain' ] && echo " + handler + "\n");
    }

    QTemporaryDir m_root;
    QString m_bin;
    QString m_recorder;
    QString m_record;
};

TEST_F(ExternalEditorTest, VariablesGiveTheCommandLineAndThePathStaysOneArgument)
{
    // A shell would expand $HOME, split at the spaces and end the command at the semicolon. The
    // file need not exist, as the recorder only prints the path.
    const QString odd = m_root.filePath(QStringLiteral("my \"odd\" dir/it's $HOME; rm.lua"));
    const QString plain = m_root.filePath(QStringLiteral("t.lua"));
    const QByteArray rec = m_recorder.toUtf8();
    struct Case {
        const char* what;
        std::optional<QByteArray> visual;
        std::optional<QByteArray> editor;
        QString path;
        QStringList arguments;
    };
    // Two blanks hold no word, so such a VISUAL falls through to EDITOR. In the quoted case three
    // quotes in a row stand for one literal quote, so the last word arrives as "q" with its
    // quotes.
    const Case cases[] = {
        {"VISUAL with an option", rec + " -x", rec + " -e", plain, {"-x", plain}},
        {"EDITOR when VISUAL is unset", std::nullopt, rec, plain, {plain}},
        {"EDITOR when VISUAL cannot start", QByteArray("/nonexistent/editor -x"), rec, plain, {plain}},
        {"EDITOR when VISUAL is empty", QByteArray("  "), rec + " -y", plain, {"-y", plain}},
        {"quoted words", "\"" + rec + "\" \"two words\" \"\"\"q\"\"\"", std::nullopt, plain, {"two words", "\"q\"", plain}},
        {"spaces, quotes and shell characters in the path", rec, std::nullopt, odd, {odd}},
    };
    for (const Case& entry : cases) {
        const ScopedVariable visual("VISUAL", entry.visual);
        const ScopedVariable editor("EDITOR", entry.editor);
        ASSERT_TRUE(launchExternalEditor(entry.path)) << entry.what;
        // Also waits until the launched script has written its file, before the variables are
        // restored and the next case begins.
        EXPECT_EQ(recorded(), entry.arguments) << entry.what;
    }
}

TEST_F(ExternalEditorTest, WithoutVariablesTheDesktopTextHandlerStarts)
{
    const QString script = m_root.filePath(QStringLiteral("a b.lua"));
    writeBytes(m_root.filePath(QStringLiteral("data/applications/fake-editor.desktop")),
               "[Desktop Entry]\nType=Application\nName=Fake\nExec=\"" + m_recorder.toUtf8()
                   + "\" --new-window %F\nTerminal=false\n");
    const ScopedVariable visual("VISUAL", std::nullopt);
    // EDITOR is set but empty here, which has to count as no editor at all.
    const ScopedVariable editor("EDITOR", QByteArray(""));
    // The test's own directory comes first so that its xdg-mime is found before a system one; the
    // system directories stay because the recorder script needs mv.
    const ScopedVariable path("PATH", m_bin.toUtf8() + ":/usr/bin:/bin");
    const ScopedVariable data("XDG_DATA_HOME", m_root.filePath(QStringLiteral("data")).toUtf8());
    // Points to a directory that does not exist, so no desktop entry installed on the machine can
    // be picked.
    const ScopedVariable dirs("XDG_DATA_DIRS", m_root.filePath(QStringLiteral("none")).toUtf8());

    // A file opener must never be asked: it could run the script.
    ASSERT_TRUE(QFile::link(m_recorder, m_bin + QStringLiteral("/xdg-open")));
    installHandlerLookup("fake-editor.desktop");
    ASSERT_TRUE(launchExternalEditor(script));
    // The --new-window option stands only in the desktop entry, so it proves that the entry was
    // run and not the xdg-open link to the same recorder.
    EXPECT_EQ(recorded(), (QStringList{"--new-window", script}));

    // The lookup fails, names an entry that does not exist, or gives a name that climbs out of the
    // applications directory.
    for (const QByteArray& handler : {QByteArray(), QByteArray("missing.desktop"), QByteArray("../x.desktop")}) {
        installHandlerLookup(handler);
        EXPECT_FALSE(launchExternalEditor(script)) << handler.constData();
    }
    // recorded() has removed the earlier file, so its absence shows that no refused launch had run
    // the recorder by now.
    EXPECT_FALSE(QFile::exists(m_record));
    EXPECT_EQ(externalEditorFailureText(), QStringLiteral("Не удалось открыть внешний редактор."));
}

TEST(DesktopEntryCommand, ExecLinesBecomeProgramAndArguments)
{
    // The space and the quotes must reach the arguments unchanged, as the path is put in after the
    // Exec line is split.
    const QString file = QStringLiteral("/tmp/my \"s\".lua");
    struct Case {
        const char* what;
        QByteArray entry;
        QString program;
        QStringList arguments;
    };
    // The backslashes are unescaped twice: the C++ literal holds four, the entry's string rules
    // leave two, and the quoting rules of Exec leave the one in a\b. Dropped codes such as %i
    // leave no empty argument behind, and a file code inside a word, as in --file=%f, is replaced
    // in place.
    const Case cases[] = {
        {"file code", "[Desktop Entry]\nExec=gedit %U\n", "gedit", {file}},
        {"no code appends the path", "[Desktop Entry]\nExec=kate -b\n", "kate", {"-b", file}},
        {"quoted program, escapes, other codes dropped",
         "[Desktop Entry]\nExec=\"/opt/my editor/ed\" --icon %i %c 100%% \"a\\\\\\\\b\" --file=%f\n",
         "/opt/my editor/ed", {"--icon", "100%", "a\\b", "--file=" + file}},
        {"only the main group counts",
         "[Desktop Action new]\nExec=wrong\n[Desktop Entry]\nName=Ed\nExec = ed %f\n", "ed", {file}},
        {"terminal programs are refused", "[Desktop Entry]\nExec=vim %F\nTerminal=true\n", {}, {}},
        {"no Exec", "[Desktop Entry]\nName=Nothing\n", {}, {}},
    };
    for (const Case& entry : cases) {
        const EditorCommand command = desktopEntryCommand(entry.entry, file);
        EXPECT_EQ(command.program, entry.program) << entry.what;
        // An empty program marks a refused entry, and its arguments are then not looked at.
        if (!entry.program.isEmpty()) {
            EXPECT_EQ(command.arguments, entry.arguments) << entry.what;
        }
    }
}

} // namespace
