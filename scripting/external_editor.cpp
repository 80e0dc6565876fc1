/*
 * Finds a text editor and starts it on one file as a separate process. launchExternalEditor tries
 * command lines from the environment first, then asks the desktop for its handler, reads that
 * desktop entry and has desktopEntryCommand turn it into a program and arguments. On the desktop
 * path a failed step yields an empty value, which ends in false at the latest in startDetached.
 * Entry text is processed in a fixed order, string escapes, word splitting, field codes; the path
 * enters last, so its spaces or quotes cannot split it.
 */
#include "scripting/external_editor.h"

#include "app/outside_file.h"
#include "app/text_lookup.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>

namespace {

constexpr qint64 kDesktopEntryMaxBytes = 65536;
constexpr int kHandlerQueryMilliseconds = 3000;

bool startDetached(const EditorCommand& command)
{
    return !command.program.isEmpty() && QProcess::startDetached(command.program, command.arguments);
}

// An unset or blank variable gives false, as does a program that does not start. With "code -w" in
// the variable, the program is code and the arguments are -w and the path.
bool startFromVariable(const char* variable, const QString& path)
{
    QStringList words = QProcess::splitCommand(qEnvironmentVariable(variable));
    if (words.isEmpty())
        return false;
    // Braced initialisers are evaluated left to right, so takeFirst has already removed the
    // program when the remaining words are copied.
    EditorCommand command{words.takeFirst(), words};
    command.arguments.append(path);
    return startDetached(command);
}

QString plainTextHandler()
{
    QProcess query;
    query.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"),
                                             QStringLiteral("text/plain")});
    if (!query.waitForFinished(kHandlerQueryMilliseconds)) {
        // The wait also fails when the tool could not be started. After a timeout, the second wait
        // lets the killed process end before query is destroyed.
        query.kill();
        query.waitForFinished();
        return {};
    }
    if (query.exitStatus() != QProcess::NormalExit || query.exitCode() != 0)
        return {};
    const QString name = QString::fromUtf8(query.readAllStandardOutput().split('\n').value(0)).trimmed();
    // The name is looked up below the applications directories, so it has to be a plain file name;
    // a slash could lead to another directory.
    if (!name.endsWith(QStringLiteral(".desktop")) || name.contains(u'/') || name.startsWith(u'.'))
        return {};
    return name;
}

QByteArray readDesktopEntry(const QString& name)
{
    const QString found = QStandardPaths::locate(QStandardPaths::ApplicationsLocation, name);
    QByteArray bytes;
    if (found.isEmpty() || readOutsideFile(found, kDesktopEntryMaxBytes, bytes) != OutsideFileRead::Done)
        return {};
    return bytes;
}

// Undoes the string escapes \\s \\n \\t \\r and \\\\; others stay for the Exec quoting.
QString unescapedValue(const QString& value)
{
    QString unescaped;
    for (qsizetype index = 0; index < value.size(); ++index) {
        // A backslash at the very end has nothing to escape and is kept.
        if (value[index] != u'\\' || index + 1 == value.size()) {
            unescaped += value[index];
            continue;
        }
        const QChar next = value[++index];
        switch (next.unicode()) {
        case u's': unescaped += u' '; break;
        case u'n': unescaped += u'\n'; break;
        case u't': unescaped += u'\t'; break;
        case u'r': unescaped += u'\r'; break;
        case u'\\': unescaped += u'\\'; break;
        default: unescaped += u'\\'; unescaped += next; break;
        }
    }
    return unescaped;
}

// The value of key in the [Desktop Entry] group, with \s \n \t \r \\ undone.
QString entryValue(const QByteArray& entry, const QByteArray& key)
{
    bool inMainGroup = false;
    for (const QByteArray& raw : entry.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith('[')) {
            // Any other group header switches matching off, so an Exec line of a "[Desktop Action
            // ...]" group is not taken for the main one.
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        // Only the first equals sign separates key and value: "Exec=env A=1 app" yields "env A=1
        // app". The first matching key wins.
        const qsizetype equals = line.indexOf('=');
        if (!inMainGroup || equals < 0 || line.left(equals).trimmed() != key)
            continue;
        const QString value = QString::fromUtf8(line.mid(equals + 1).trimmed());
        return unescapedValue(value);
    }
    return {};
}

// Exec words: white space separates them, double quotes group them, and
// inside quotes a backslash escapes the next character.
QStringList execWords(const QString& exec)
{
    QStringList words;
    QString word;
    // Kept apart from word being empty, so that a quoted empty string "" still counts as a word.
    bool inWord = false;
    bool quoted = false;
    for (qsizetype index = 0; index < exec.size(); ++index) {
        const QChar current = exec[index];
        if (quoted) {
            if (current == u'"')
                quoted = false;
            else if (current == u'\\' && index + 1 < exec.size())
                word += exec[++index];
            else
                word += current;
        } else if (current == u'"') {
            quoted = inWord = true;
        } else if (current.isSpace()) {
            if (inWord)
                words.append(word);
            word.clear();
            inWord = false;
        } else {
            word += current;
            inWord = true;
        }
    }
    // Also stores a word whose closing quote is missing; it then runs to the end of the text.
    if (inWord)
        words.append(word);
    return words;
}

// Replaces the field codes of one word: a file or URL code by path, "%%" by
// "%", every other code by nothing.
QString expandWord(const QString& word, const QString& path, bool& usedPath)
{
    // The result is built in a separate string and not scanned again, so a percent sign inside
    // path stays as it is.
    QString expanded;
    for (qsizetype index = 0; index < word.size(); ++index) {
        if (word[index] != u'%' || index + 1 == word.size()) {
            expanded += word[index];
            continue;
        }
        const QChar code = word[++index];
        if (code == u'%') {
            expanded += u'%';
        } else if (QStringLiteral("fFuU").contains(code) && !usedPath) {
            // usedPath is shared by all words of a command, so the first file code takes the path
            // and later ones vanish: "%f %u" passes it once.
            expanded += path;
            usedPath = true;
        }
    }
    return expanded;
}

} // namespace

EditorCommand desktopEntryCommand(const QByteArray& entry, const QString& path)
{
    if (entryValue(entry, "Terminal").compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0)
        return {};
    const QStringList words = execWords(entryValue(entry, "Exec"));
    if (words.isEmpty())
        return {};
    bool usedPath = false;
    EditorCommand command;
    for (const QString& word : words) {
        // A word that is just a code and expands to nothing is dropped instead of becoming an
        // empty argument. "%i" disappears, while "--name=%c" stays as "--name=" and a quoted ""
        // stays empty.
        const bool fieldOnly = word.size() == 2 && word[0] == u'%' && word[1] != u'%';
        const QString expanded = expandWord(word, path, usedPath);
        if (fieldOnly && expanded.isEmpty())
            continue;
        if (command.program.isEmpty())
            command.program = expanded;
        else
            command.arguments.append(expanded);
    }
    // Without a file code in Exec, the path goes last: "kate -b" becomes kate with -b and the
    // path.
    if (!usedPath)
        command.arguments.append(path);
    return command;
}

bool launchExternalEditor(const QString& path)
{
    // A variable that is set but whose program fails to start does not end the search; the next
    // source is tried.
    if (startFromVariable("VISUAL", path) || startFromVariable("EDITOR", path))
        return true;
    const QString handler = plainTextHandler();
    if (handler.isEmpty())
        return false;
    return startDetached(desktopEntryCommand(readDesktopEntry(handler), path));
}

QString externalEditorFailureText()
{
    return translateText(QStringLiteral("Не удалось открыть внешний редактор."));
}
