/*
 * Reads shader presets and shader sources from disk and expands the files they refer to.
 * readPresetFile() parses a file into its own keys and its references, reads the references
 * recursively, and then lays its own keys over theirs. loadShaderSource() puts included files in
 * place of their include lines. Both resolve paths against the file that names them, and both
 * carry a state through the recursion that counts files and bytes for the whole tree. The first
 * error ends the read and leaves a message in error.
 */
#include "video/preset_files.h"

#include "app/outside_file.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

using namespace presetlimits;

namespace {

constexpr qsizetype kQuotedLineUnits = 100;

const QRegularExpression& referencePattern()
{
    // Group 1 is a quoted path, which may hold spaces, and group 2 a bare one. A trailing "#"
    // comment is allowed.
    static const QRegularExpression pattern(
        QStringLiteral("^\\s*#reference\\s+(?:\"([^\"]+)\"|([^\\s#]+))\\s*(?:#.*)?$"));
    return pattern;
}

const QRegularExpression& keyPattern()
{
    // Group 2 is a quoted value, whose closing quote may be missing at the end of the line; group
    // 3 is a bare value that stops at a blank or "#". What follows the value is ignored.
    static const QRegularExpression pattern(
        QStringLiteral("^\\s*([A-Za-z_][A-Za-z_0-9]*)\\s*=\\s*(?:\"([^\"]*)(?:\"|$)|([^\\s#]*))"));
    return pattern;
}

const QRegularExpression& includePattern()
{
    static const QRegularExpression pattern(QStringLiteral("^\\s*#include\\s+[\"<]([^\">]+)[\">]\\s*$"));
    return pattern;
}

QString quotedLine(const QString& line)
{
    return line.left(kQuotedLineUnits);
}

QString fileSuffix(const QString& path)
{
    return QFileInfo(path).suffix();
}

// The path that identifies a file along the reference chain; resources
// may have no canonical form.
QString identityPath(const QString& path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    // A file that does not exist gives an empty string, which readPresetFile() leaves out of its
    // recursion check.
    if (!canonical.isEmpty() || !info.exists())
        return canonical;
    return info.absoluteFilePath();
}

bool parseKeyLine(const QString& line, const QString& path, PresetKeyMap& local, QString& error)
{
    const QRegularExpressionMatch match = keyPattern().match(line);
    if (!match.hasMatch()) {
        error = QStringLiteral("Invalid preset line: %1").arg(quotedLine(line));
        return false;
    }
    QString value;
    // Tests the position, not the text, so that an empty quoted value still counts as quoted.
    if (match.capturedStart(2) >= 0) {
        value = match.captured(2);
    } else {
        value = match.captured(3);
        // Accepts lines such as "scale = 2.0;" and yields "2.0". A semicolon inside quotes is
        // kept.
        if (value.endsWith(QLatin1Char(';'))) {
            value.chop(1);
            value = value.trimmed();
        }
    }
    local.insert(match.captured(1), PresetEntry {value, path});
    return true;
}

// Sorts the lines of one preset file into its own keys and its references.
bool parsePresetLines(
    const QString& path, const QString& text, PresetKeyMap& local, QStringList& references, QString& error)
{
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty())
            continue;
        // The directives are tested before the general "#" case, which would otherwise skip them
        // as comments.
        if (trimmed.startsWith(QLatin1String("#reference"))) {
            const QRegularExpressionMatch match = referencePattern().match(line);
            if (!match.hasMatch()) {
                error = QStringLiteral("Invalid preset #reference: %1").arg(quotedLine(line));
                return false;
            }
            references.append(match.capturedStart(1) >= 0 ? match.captured(1) : match.captured(2));
            continue;
        }
        if (trimmed.startsWith(QLatin1String("#include"))) {
            error = QStringLiteral("Preset #include is not supported: %1").arg(path);
            return false;
        }
        if (trimmed.startsWith(QLatin1Char('#')))
            continue;
        if (!parseKeyLine(line, path, local, error))
            return false;
    }
    return true;
}

} // namespace

QString resolvePresetPath(const QString& baseFile, const QString& writtenPath)
{
    QString written = writtenPath;
    written.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // A leading colon marks a Qt resource path, which like an absolute path does not depend on the
    // base file. Otherwise "..\c\x.glsl" written in "/a/b/main.glslp" becomes "/a/c/x.glsl".
    if (written.startsWith(QLatin1Char(':')) || !QDir::isRelativePath(written))
        return written;
    return QDir::cleanPath(QFileInfo(baseFile).path() + QLatin1Char('/') + written);
}

bool readPresetFile(const QString& path, PresetKeyMap& keys, PresetReadState& state, QString& error, int depth)
{
    if (depth >= kReferenceDepth) {
        error = QStringLiteral("Too many preset #reference levels.");
        return false;
    }
    // Counts files over the whole tree, the first one included, while depth limits only a single
    // chain.
    if (++state.filesRead > kPresetFiles) {
        error = QStringLiteral("Too many preset #references.");
        return false;
    }
    const QString identity = identityPath(path);
    // activeFiles holds just the chain now being read. Two presets may therefore refer to the same
    // third one, but a file cannot lead back to itself.
    if (!identity.isEmpty() && state.activeFiles.contains(identity)) {
        error = QStringLiteral("Recursive preset #reference: %1").arg(path);
        return false;
    }
    QByteArray bytes;
    if (readOutsideFile(path, kPresetFileBytes, bytes) != OutsideFileRead::Done) {
        error = QStringLiteral("Cannot read GLSL preset: %1").arg(path);
        return false;
    }
    // Compares with what is left of the budget; bytesRead grows only after this check, so it does
    // not pass the limit.
    if (kPresetTotalBytes - state.bytesRead < bytes.size()) {
        error = QStringLiteral("Expanded preset exceeds the 2 MiB limit.");
        return false;
    }
    state.bytesRead += bytes.size();
    state.activeFiles.insert(identity);

    PresetKeyMap local;
    QStringList references;
    if (!parsePresetLines(path, QString::fromUtf8(bytes), local, references, error))
        return false;
    for (const QString& reference : references) {
        const QString resolved = resolvePresetPath(path, reference);
        if (fileSuffix(resolved).compare(QLatin1String("glslp"), Qt::CaseInsensitive) != 0) {
            error = QStringLiteral("Preset #reference must name a .glslp file: %1").arg(reference);
            return false;
        }
        if (!readPresetFile(resolved, keys, state, error, depth + 1))
            return false;
    }
    // Inserted after the references, so the file's own values win over inherited ones. Among
    // references, later ones win over earlier ones.
    for (auto it = local.cbegin(); it != local.cend(); ++it)
        keys.insert(it.key(), it.value());
    state.activeFiles.remove(identity);
    return true;
}

// Appends the expanded text to out. There is no check for cycles: a shader that includes itself
// runs into the depth, file or byte limit instead.
bool loadShaderSource(const QString& path, QByteArray& out, QString& error, int depth, ShaderIncludeBudget& budget)
{
    if (depth >= kIncludeDepth) {
        error = QStringLiteral("Too many shader #include levels.");
        return false;
    }
    // An include line adds no output, so the tree is bounded by what it
    // opens and reads, not by its text.
    if (++budget.filesOpened > kIncludeFiles) {
        error = QStringLiteral("Shader #include expansion exceeds the limit.");
        return false;
    }
    QByteArray bytes;
    switch (readOutsideFile(path, kShaderBytes, bytes)) {
    case OutsideFileRead::Done:
        break;
    case OutsideFileRead::TooLarge:
        error = QStringLiteral("Shader exceeds the 512 KiB limit: %1").arg(path);
        return false;
    default:
        error = QStringLiteral("Cannot read shader: %1").arg(path);
        return false;
    }
    budget.bytesRead += bytes.size();
    if (budget.bytesRead > kIncludeBytes) {
        error = QStringLiteral("Shader #include expansion exceeds the limit.");
        return false;
    }
    // A UTF-8 byte order mark would otherwise end up in the middle of the expanded text, where the
    // compiler does not expect it.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);

    qsizetype start = 0;
    // The "<=" also handles the piece after the last newline, so the output always ends in one:
    // "a" gives "a\n", and "a\n" gives "a\n\n".
    while (start <= bytes.size()) {
        qsizetype end = bytes.indexOf('\n', start);
        if (end < 0)
            end = bytes.size();
        const QByteArrayView segment(bytes.constData() + start, end - start);
        QRegularExpressionMatch match;
        // The plain search spares ordinary lines the conversion to UTF-16 and the regular
        // expression. A line that mentions "#include" but does not match the pattern is copied as
        // it stands.
        if (segment.contains(QByteArrayView("#include")))
            match = includePattern().match(QString::fromUtf8(segment));
        if (match.hasMatch()) {
            QByteArray included;
            if (!loadShaderSource(resolvePresetPath(path, match.captured(1)), included, error, depth + 1, budget))
                return false;
            // No newline is added, as expanded text already ends with one.
            out.append(included);
        } else {
            out.append(segment);
            out.append('\n');
        }
        // Checked after each line, so growth through includes is caught early, at each level of
        // the recursion.
        if (out.size() > kShaderBytes) {
            error = QStringLiteral("Expanded shader exceeds the 512 KiB limit.");
            return false;
        }
        start = end + 1;
    }
    return true;
}
