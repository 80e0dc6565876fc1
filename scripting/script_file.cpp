/*
 * Reads script sources from disk with a size limit and a text check, and saves edited ones back.
 * Both the first read and the comparison before a save go through readScriptSource, so the same
 * rules apply to each. Failures come back as translated text, and an empty text means success.
 */
#include "scripting/script_file.h"

#include "app/outside_file.h"
#include "app/text_lookup.h"

#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

namespace {

bool isUtf8Text(const QByteArray& bytes)
{
    // Stateless makes a sequence cut off at the end of the data an error instead of a state kept
    // for a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    // The decoding happens in this conversion to QString, so hasError means something only after
    // it.
    const QString text = decoder(bytes);
    return !decoder.hasError() && !text.contains(QChar(u'\0'));
}

QString unreadableText()
{
    return translateText(QStringLiteral("Не удалось прочитать скрипт."));
}

} // namespace

ScriptSourceResult readScriptSource(const QString& path)
{
    ScriptSourceResult result;
    QByteArray bytes;
    // Absolute, so that no name is taken for a resource path.
    switch (readOutsideFile(QFileInfo(path).absoluteFilePath(), kScriptSourceMaxBytes, bytes)) {
    case OutsideFileRead::Done:
        break;
    case OutsideFileRead::TooLarge:
        result.error = translateText(QStringLiteral("Размер скрипта превышает 256 КиБ."));
        return result;
    case OutsideFileRead::Missing:
    case OutsideFileRead::NotRegular:
    case OutsideFileRead::Failed:
        result.error = unreadableText();
        return result;
    }
    if (!isUtf8Text(bytes)) {
        result.error = translateText(QStringLiteral("Исходник скрипта должен быть текстом в UTF-8."));
        return result;
    }
    result.bytes = bytes;
    return result;
}

QString saveScriptSource(const QString& path, const QByteArray& bytes, const QByteArray& expected)
{
    const ScriptSourceResult onDisk = readScriptSource(path);
    // A file that can no longer be read counts as changed. The comparison covers the raw bytes, so
    // a signature or line ending that differs also stops the save.
    if (!onDisk.error.isEmpty() || onDisk.bytes != expected)
        return translateText(
            QStringLiteral("Исходник изменился на диске. Перенесите правки перед повторным открытием."));
    QSaveFile file(path);
    // The order matters: commit, which replaces the file, is reached only after a complete write.
    // Otherwise the QSaveFile is destroyed uncommitted and its temporary data is dropped.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return translateText(QStringLiteral("Не удалось сохранить исходник скрипта."));
    return {};
}
