/*
 * Turns a script's bytes and the "-- @image" lines in them into one result holding the source and
 * the decoded pictures. prepareScript settles the source first, then scans it for directives and
 * gives the list to a PictureLoader made for that one call, which checks, reads and decodes the
 * pictures in source order while keeping a running total of pixel bytes. Having no usable source
 * is reported through failure; a bad directive or picture goes to error with its line and leaves
 * the source in place. Pictures are handed over all together or not at all.
 */
#include "scripting/script_images.h"

#include "app/outside_file.h"
#include "app/text_lookup.h"
#include "scripting/script_file.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QList>
#include <QRegularExpression>

namespace {

constexpr char kDirective[] = "-- @image";
constexpr qsizetype kDirectiveLength = sizeof(kDirective) - 1;

struct Directive {
    QByteArray name; // trimmed, as written
    int line = 0;
};

QByteArray withoutSignature(const QByteArray& source)
{
    return source.startsWith("\xEF\xBB\xBF") ? source.mid(3) : source;
}

QList<Directive> findDirectives(const QByteArray& source)
{
    QList<Directive> directives;
    const QList<QByteArray> lines = withoutSignature(source).split('\n');
    // split gives an empty last element after a final LF, or for an empty source.
    const qsizetype count = lines.size() - (lines.last().isEmpty() ? 1 : 0);
    for (qsizetype index = 0; index < count; ++index) {
        const QByteArray line = lines[index].trimmed();
        if (!line.startsWith(kDirective))
            continue;
        // The keyword must end here, so "-- @images a.png" is an ordinary comment. A bare "--
        // @image" still counts and later fails on its empty name.
        if (line.size() > kDirectiveLength && line[kDirectiveLength] != ' ' && line[kDirectiveLength] != '\t')
            continue;
        directives.append({line.mid(kDirectiveLength).trimmed(), static_cast<int>(index + 1)});
    }
    return directives;
}

const QRegularExpression& nameExpression()
{
    static const QRegularExpression expression = [] {
        // Both slashes and the colon are excluded, so a name cannot carry a folder or a drive. The
        // extension matches in either case.
        QRegularExpression compiled(QStringLiteral("^[^\\x{0}-\\x{1F}<>:\"/\\\\|?*]*\\.png$"),
                                    QRegularExpression::CaseInsensitiveOption);
        compiled.optimize();
        return compiled;
    }();
    return expression;
}

bool isValidName(const QByteArray& name)
{
    // The limit counts UTF-8 bytes, not letters: 62 Cyrillic letters plus ".png" make exactly 128.
    return name.size() <= kScriptImageNameMaxBytes && nameExpression().match(QString::fromUtf8(name)).hasMatch();
}

// Fills one preparation's pictures; the first error ends it.
class PictureLoader {
public:
    explicit PictureLoader(const QString& scriptPath)
        : m_scriptFolder(QFileInfo(scriptPath).absolutePath())
    {
    }

    void load(const QList<Directive>& directives, ScriptPrepareResult& result)
    {
        for (const Directive& directive : directives) {
            if (!loadOne(directive, result)) {
                result.errorLine = directive.line;
                m_images.clear();
                return;
            }
        }
        result.images = m_images;
    }

private:
    bool loadOne(const Directive& directive, ScriptPrepareResult& result)
    {
        const QString name = QString::fromUtf8(directive.name);
        if (!isValidName(directive.name)) {
            result.error =
                translateText(QStringLiteral("Укажите имя PNG рядом со скриптом в строке -- @image имя.png."));
            return false;
        }
        // Tested before the count, so a 17th directive that repeats a loaded name still passes and
        // adds nothing to the total.
        if (m_images.contains(name))
            return true;
        if (m_images.size() >= kScriptImageMaxCount) {
            result.error = translateText(QStringLiteral("Скрипт может загрузить не более 16 изображений."));
            return false;
        }
        QImage image;
        result.error = readPicture(name, image);
        if (!result.error.isEmpty())
            return false;
        m_total += qint64(image.width()) * image.height() * 4;
        m_images.insert(name, image);
        return true;
    }

    static QString loadFailure(const QString& name)
    {
        return translateText(QStringLiteral("Не удалось загрузить PNG рядом со скриптом: %1")).arg(name);
    }

    static QString sizeFailure()
    {
        return translateText(QStringLiteral("Размер изображений превышает предел (1024 × 1024, всего 8 МиБ)."));
    }

    QString canonicalScriptFolder()
    {
        if (!m_canonicalKnown) {
            m_canonicalFolder = QFileInfo(m_scriptFolder).canonicalFilePath();
            m_canonicalKnown = true;
        }
        return m_canonicalFolder;
    }

    QString readPicture(const QString& name, QImage& image)
    {
        const QString folder = canonicalScriptFolder();
        const QString picture = QFileInfo(QDir(m_scriptFolder).filePath(name)).canonicalFilePath();
        if (folder.isEmpty() || picture.isEmpty())
            return loadFailure(name);
        const QFileInfo pictureInfo(picture);
        // Both sides must be canonical: a link in the folder that leads elsewhere is refused,
        // while a script opened through a linked folder still finds its pictures.
        if (!pictureInfo.isFile() || pictureInfo.absolutePath() != folder)
            return loadFailure(name);
        // The canonical path holds no link; one swapped in since is refused.
        QByteArray bytes;
        if (readOutsideFile(picture, kScriptImageMaxBytes, bytes, OutsideFileLinks::Refuse) != OutsideFileRead::Done)
            return loadFailure(name);
        return decodePicture(name, bytes, image);
    }

    QString decodePicture(const QString& name, QByteArray& bytes, QImage& image) const
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, "png");
        reader.setDecideFormatFromContent(false);
        const QSize size = reader.size();
        if (size.width() <= 0 || size.height() <= 0)
            return loadFailure(name);
        // Judged from the size the header announces, before the pixels are decoded. At four bytes
        // a pixel a 1024 × 1024 picture takes 4194304, so two of them use up the total and even a
        // 1 × 1 picture is then refused.
        if (size.width() > kScriptImageMaxSide || size.height() > kScriptImageMaxSide
            || m_total + qint64(size.width()) * size.height() * 4 > kScriptImageMaxBytes)
            return sizeFailure();
        const QImage decoded = reader.read();
        // The limits were tested against the announced size, so a picture that decodes to another
        // one must not enter the total.
        if (decoded.isNull() || decoded.size() != size)
            return loadFailure(name);
        image = decoded.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        return {};
    }

    QString m_scriptFolder;
    QString m_canonicalFolder;
    bool m_canonicalKnown = false;
    QHash<QString, QImage> m_images;
    qint64 m_total = 0;
};

} // namespace

ScriptPrepareResult prepareScript(const QString& path, const QByteArray& source, bool reread)
{
    ScriptPrepareResult result;
    QByteArray bytes = source;
    if (reread) {
        const ScriptSourceResult read = readScriptSource(path);
        if (!read.error.isEmpty()) {
            result.failure = read.error;
            return result;
        }
        bytes = read.bytes;
    }
    // Applies to the editor's bytes as well. It returns before result.source is set, which keeps
    // the source empty whenever failure is set.
    if (bytes.size() > kScriptSourceMaxBytes) {
        result.failure = translateText(QStringLiteral("Размер скрипта превышает 256 КиБ."));
        return result;
    }
    result.source = bytes;
    PictureLoader(path).load(findDirectives(bytes), result);
    return result;
}
