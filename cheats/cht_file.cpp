/*
 * Imports and exports RetroArch .cht files. An import decodes the file to text, gathers its lines
 * into one record per cheat index and only then turns the records into cheats. A fault in the
 * structure of the text fails the whole import, while a record that cannot be used is skipped with
 * a warning. An export validates the list, builds the bytes in memory and saves them only when the
 * file does not hold them already. The caller's result is assigned only when an import succeeds.
 */
#include "cheats/cht_file.h"

#include "app/text_lookup.h"
#include "cheats/cheat_codes.h"
#include "cheats/cheat_file.h"

#include <QFile>
#include <QSet>
#include <QStringDecoder>

#include <map>
#include <optional>

namespace {

constexpr int kMaxChtIndex = 4095;
constexpr int kMaxChtWarnings = 20;
constexpr quint32 kWorkRamStart = 0xFF0000;

QString translated(const char16_t* text)
{
    return translateText(QString::fromUtf16(text));
}

QString badLine(int line)
{
    return translated(u"Строка %1: неверная запись RetroArch .cht.").arg(line);
}

// Limited to ASCII on purpose of the format's numbers: QChar::isDigit would also accept digits of
// other scripts.
bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool isAllDigits(QStringView text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        if (!isAsciiDigit(c))
            return false;
    }
    return true;
}

// Accepts upper case only, which fits parts that importRecord has already upper-cased. Empty text
// passes, so callers check the length first.
bool isHexDigits(QStringView text)
{
    for (const QChar c : text) {
        if (!isAsciiDigit(c) && !(c >= u'A' && c <= u'F'))
            return false;
    }
    return true;
}

// A high surrogate followed by a low one is stepped over as a pair; any other surrogate counts as
// lone, also a high one at the very end.
bool hasLoneSurrogate(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        else if (text[i].isSurrogate())
            return true;
    }
    return false;
}

// Decodes bytes with the codec; false when they hold an invalid sequence,
// also one cut off at the end. The UTF-16 decoder itself lets a last odd
// byte and unpaired surrogates pass.
bool decodeStrictly(QStringConverter::Encoding encoding, QByteArrayView bytes, QString& text)
{
    const bool utf16 = encoding != QStringConverter::Utf8;
    if (utf16 && bytes.size() % 2 != 0)
        return false;
    // Stateless makes a sequence cut off at the end an error instead of a state kept for more
    // input. The caller has already removed the BOM, so another one at the start is kept as an
    // ordinary character.
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    // Assigning to a QString is what runs the decoder, so hasError() means something only after
    // this line.
    text = decoder.decode(bytes);
    return !decoder.hasError() && !(utf16 && hasLoneSurrogate(text));
}

// A VALUE as the line gives it: the text, whether it was quoted and held
// unescaped quotes inside, and whether it was closed properly.
struct ChtValue {
    QString text;
    bool quotesRestored = false;
    bool terminated = true;
};

// A quoted value closes at its first unescaped quote, a description at its
// last; only blanks or a "#" comment may follow.
ChtValue quotedValue(QStringView value, bool closeAtLastQuote)
{
    ChtValue result;
    QString content;
    // The position counts in value, the length in the unescaped content; they drift apart with
    // each escape. For "a"b" # x read up to the last quote, content is a at the first candidate
    // (length 1) and a"b at the second (length 3). Cutting content to 3 at the end removes the
    // closing quote and the comment collected after it.
    qsizetype closePosition = -1;
    qsizetype closeLength = 0;
    int quotes = 0;
    // Starts behind the opening quote, which parseValue has already seen.
    for (qsizetype i = 1; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c == u'\\') {
            // A last backslash after a closing quote is the comment's; one
            // in the content leaves it unpaired.
            if (i + 1 >= value.size()) {
                if (closePosition < 0) {
                    result.terminated = false;
                    return result;
                }
                break;
            }
            const QChar next = value[++i];
            // Only r, t and n have a meaning of their own; any other escaped character stands for
            // itself, which covers \" and \\.
            content += next == u'r' ? QChar(u'\r') : next == u't' ? QChar(u'\t') : next == u'n' ? QChar(u'\n') : next;
        } else if (c == u'"') {
            ++quotes;
            closePosition = i;
            closeLength = content.size();
            if (!closeAtLastQuote)
                break;
            content += c;
        } else {
            content += c;
        }
    }
    const QStringView rest = closePosition < 0 ? QStringView() : value.mid(closePosition + 1).trimmed();
    if (closePosition < 0 || !(rest.isEmpty() || rest.startsWith(u'#'))) {
        result.terminated = false;
        return result;
    }
    result.text = content.left(closeLength);
    result.quotesRestored = quotes > 1;
    return result;
}

ChtValue parseValue(QStringView value, bool closeAtLastQuote)
{
    if (value.startsWith(u'"'))
        return quotedValue(value, closeAtLastQuote);
    // An unquoted value has no closing quote to miss, so it always counts as terminated; a "#"
    // anywhere in it starts a comment.
    const qsizetype comment = value.indexOf(u'#');
    return ChtValue {(comment < 0 ? value : value.left(comment)).trimmed().toString()};
}

// The cheat<N>_<field> key split up; a key that is no such key has no index.
struct CheatKey {
    QStringView digits;
    QStringView field;
};

// "cheat12_desc" gives the digits 12 and the field desc. "cheats", "cheat_desc" and "cheat1_" give
// nothing, as each lacks the digits or the field.
std::optional<CheatKey> cheatKey(QStringView key)
{
    if (!key.startsWith(u"cheat"))
        return std::nullopt;
    qsizetype end = 5;
    while (end < key.size() && isAsciiDigit(key[end]))
        ++end;
    if (end == 5 || end >= key.size() - 1 || key[end] != u'_')
        return std::nullopt;
    // Both parts are views into key, whose text must outlive them.
    return CheatKey {key.mid(5, end - 5), key.mid(end + 1)};
}

// What the lines of one index gave. The seen flags tell an absent field from an empty one and
// reveal repeats. status keeps the latest fault only, and any fault makes importRecord skip the
// record.
struct ChtRecord {
    enum Status { Usable = 0, UnterminatedCode = 1, RepeatedField = 2 };

    QString code;
    QString desc;
    QString handler;
    bool codeSeen = false;
    bool descSeen = false;
    bool handlerSeen = false;
    bool enableSeen = false;
    bool enanbleSeen = false;
    bool quotesRestored = false;
    int status = Usable;
};

// Marks a recorded field as seen; true when it was seen before.
bool markSeen(bool& seen)
{
    const bool repeated = seen;
    seen = true;
    return repeated;
}

// The lines of the file, gathered per cheat index.
struct ChtParse {
    // Ordered by index, so cheats are imported in index order whatever the order of the lines.
    std::map<int, ChtRecord> records;
    std::optional<int> declared;
};

// False fails the whole file. An unterminated code spoils only its own record, whereas any other
// unterminated field gives false. Unknown fields are accepted and ignored.
bool storeCheatField(ChtRecord& record, QStringView field, const ChtValue& value)
{
    if (field == u"code") {
        if (markSeen(record.codeSeen))
            record.status = ChtRecord::RepeatedField;
        else
            record.code = value.text;
        if (!value.terminated)
            record.status = ChtRecord::UnterminatedCode;
        return true;
    }
    if (!value.terminated)
        return false;
    if (field == u"desc") {
        if (markSeen(record.descSeen)) {
            record.status = ChtRecord::RepeatedField;
        } else {
            record.desc = value.text;
            record.quotesRestored = value.quotesRestored;
        }
    } else if (field == u"handler") {
        if (markSeen(record.handlerSeen))
            record.status = ChtRecord::RepeatedField;
        else
            record.handler = value.text;
    } else if ((field == u"enable" && markSeen(record.enableSeen))
               || (field == u"enanble" && markSeen(record.enanbleSeen))) {
        // The enable fields are watched for repeats only; their values are not kept, and imported
        // cheats start disabled. markSeen runs only for the field that matches, thanks to the
        // short-circuit.
        record.status = ChtRecord::RepeatedField;
    }
    return true;
}

bool parseLine(QStringView line, int number, ChtParse& parse, QString& error)
{
    const qsizetype equals = line.indexOf(u'=');
    // An equals sign at position 0 would leave an empty key, so it is refused like a missing one.
    if (equals <= 0) {
        error = badLine(number);
        return false;
    }
    // Kept as a string of its own because the views in cheat point into it. Lower-casing makes
    // keys match in any case.
    const QString key = line.left(equals).trimmed().toString().toLower();
    const QStringView rawValue = line.mid(equals + 1).trimmed();
    if (const std::optional<CheatKey> cheat = cheatKey(key)) {
        bool ok = false;
        const int index = cheat->digits.toInt(&ok);
        // ok is false when the digits overflow an int. The digits carry no sign, so only the upper
        // bound needs a test.
        if (!ok || index > kMaxChtIndex) {
            error = translated(u"Строка %1: индекс чита вне диапазона 0–4095.").arg(number);
            return false;
        }
        const ChtValue value = parseValue(rawValue, cheat->field == u"desc");
        // The lookup creates the record at its first line, even for an unknown field, so such an
        // index counts as found. "cheat07_code" and "cheat7_code" go to the same record.
        if (!storeCheatField(parse.records[index], cheat->field, value)) {
            error = badLine(number);
            return false;
        }
        return true;
    }
    // Keys other than the count are ignored, yet a quoted value must still close properly.
    const ChtValue value = parseValue(rawValue, false);
    if (!value.terminated) {
        error = badLine(number);
        return false;
    }
    if (key == u"cheats") {
        bool ok = false;
        const int declared = value.text.toInt(&ok);
        // isAllDigits keeps out signs, which toInt alone would take. A second count line is an
        // error even if it repeats the same number.
        if (parse.declared || !isAllDigits(value.text) || !ok || declared > kMaxCheatEntries) {
            error = translated(u"Неверное число cheats в файле RetroArch .cht.");
            return false;
        }
        parse.declared = declared;
    }
    return true;
}

bool parseChtText(const QString& text, ChtParse& parse, QString& error)
{
    int number = 0;
    for (const QStringView rawLine : QStringView(text).tokenize(u'\n')) {
        // Skipped lines are counted too, so the numbers in messages match the lines of the file.
        ++number;
        const QStringView line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#'))
            continue;
        if (!parseLine(line, number, parse, error))
            return false;
    }
    return true;
}

// Keeps the warnings short: repeated texts are stored once, and nothing is added once the list
// holds kMaxChtWarnings entries. It writes straight into the list it was given, which must outlive
// it.
class WarningList {
public:
    explicit WarningList(QStringList& warnings)
        : m_warnings(warnings)
    {
    }

    void add(const QString& text)
    {
        if (m_warnings.size() < kMaxChtWarnings && !m_warnings.contains(text))
            m_warnings.append(text);
    }

private:
    QStringList& m_warnings;
};

// RetroArch's own forms turned into the core's: three-digit Game Genie
// groups joined by hyphens on the 8-bit consoles, and one-byte work RAM
// writes AAAAAA:DD as raw 68000 codes elsewhere.
bool convertRetroArchForms(QStringList& parts, int system)
{
    // The parts are changed only if all of them are three hex digits and their count divides by
    // three. Otherwise they stay as they are for validateCheatList to judge.
    if (system == kCheatSystem8Bit) {
        if (parts.isEmpty() || parts.size() % 3 != 0)
            return false;
        for (const QString& part : std::as_const(parts)) {
            if (part.size() != 3 || !isHexDigits(part))
                return false;
        }
        // Three parts form one code: 123, 456, 789 become 123-456-789, and six parts become two
        // codes.
        QStringList joined;
        for (qsizetype i = 0; i < parts.size(); i += 3)
            joined.append(parts.mid(i, 3).join(u'-'));
        parts = joined;
        return true;
    }
    bool converted = false;
    for (QString& part : parts) {
        // Nine characters: six hex digits, a colon, two hex digits, as in FF0010:05. Parts of
        // another shape are left alone, so one cheat may mix both forms.
        if (part.size() != 9 || part[6] != u':' || !isHexDigits(QStringView(part).left(6))
            || !isHexDigits(QStringView(part).mid(7)))
            continue;
        const quint32 address = QStringView(part).left(6).toUInt(nullptr, 16);
        // No upper bound is needed, since six hex digits cannot exceed 0xFFFFFF.
        if (address < kWorkRamStart)
            continue;
        part = makeRamCheatCode(address, 1, true, QStringView(part).mid(7).toUInt(nullptr, 16));
        converted = true;
    }
    return converted;
}

// The record's cheat, or nullopt with the reason added to the warnings;
// converted tells whether a RetroArch form was rewritten.
std::optional<CheatEntry> importRecord(int index, const ChtRecord& record, int system, WarningList& warnings,
                                       bool& converted)
{
    const auto skip = [&](const char16_t* text) {
        warnings.add(translated(text).arg(index));
        return std::nullopt;
    };
    // Added before the checks below, so it appears even for a record that is then skipped.
    if (record.quotesRestored)
        warnings.add(translated(u"Чит %1: восстановлены кавычки в описании.").arg(index));
    if (record.status == ChtRecord::UnterminatedCode)
        return skip(u"Чит %1: незакрытая кавычка в коде; запись пропущена.");
    if (record.status == ChtRecord::RepeatedField)
        return skip(u"Чит %1: повторное поле; неоднозначная запись пропущена.");
    if (record.enanbleSeen)
        warnings.add(translated(u"Чит %1: поле enanble проигнорировано; импортирован выключенным.").arg(index));
    // Only an absent handler or the value 0 is accepted.
    if (record.handlerSeen && record.handler.trimmed() != u"0")
        return skip(u"Чит %1: обработчик памяти или вибрации не поддерживается.");
    if (!record.codeSeen || record.code.trimmed().isEmpty())
        return skip(u"Чит %1: код отсутствует.");

    // Line breaks and tabs, which escapes can bring in, become single spaces, so the description
    // stays on one line.
    QString description = record.desc.simplified();
    if (description.isEmpty()) {
        // The name counts from one while warnings show the file's own index: record 0 without a
        // description is named with 1.
        description = translated(u"Чит %1").arg(index + 1);
        warnings.add(translated(u"Чит %1: описание отсутствует; задано имя по номеру.").arg(index));
    } else if (description.size() > kMaxCheatDescriptionLength) {
        description.truncate(kMaxCheatDescriptionLength);
        warnings.add(
            translated(u"Чит %1: описание сокращено до %2 символов.").arg(index).arg(kMaxCheatDescriptionLength));
    }
    // Avoids splitting an overlong text. The length is tested again below, because trimming and
    // conversion can change it.
    if (record.code.size() > kMaxCheatCodeLength)
        return skip(u"Чит %1: неверный или неподдерживаемый код.");

    // Empty parts are kept, so a stray "+" as in A++B reaches the validation instead of vanishing
    // silently.
    QStringList parts = record.code.split(u'+', Qt::KeepEmptyParts);
    for (QString& part : parts)
        part = part.trimmed().toUpper();
    converted = convertRetroArchForms(parts, system);
    const QString code = parts.join(u'+');
    CheatList normalized;
    QString ignored;
    // Validated as a list of one, so that a bad code costs only this record. The detailed message
    // is dropped in favour of a warning that names the index.
    if (code.size() > kMaxCheatCodeLength
        || !validateCheatList({CheatEntry {code, description, false}}, system, normalized, ignored))
        return skip(u"Чит %1: неверный или неподдерживаемый код.");
    return normalized.first();
}

QByteArray escaped(const QString& text)
{
    QString result = text;
    result.replace(u'\\', QStringLiteral("\\\\"));
    result.replace(u'"', QStringLiteral("\\\""));
    return result.toUtf8();
}

// False when the text grows past the size limit.
bool buildChtBytes(const CheatList& cheats, QByteArray& bytes)
{
    bytes = "cheats = " + QByteArray::number(cheats.size()) + "\n\n";
    for (qsizetype i = 0; i < cheats.size(); ++i) {
        const QByteArray key = "cheat" + QByteArray::number(i);
        const CheatEntry& entry = cheats.at(i);
        bytes += key + "_desc = \"" + escaped(entry.description) + "\"\n";
        bytes += key + "_code = \"" + escaped(entry.code) + "\"\n";
        bytes += key + (entry.enabled ? "_enable = true\n\n" : "_enable = false\n\n");
        // Tested after each cheat, so an oversized list stops early. bytes is then incomplete and
        // not meant for saving.
        if (bytes.size() > kChtFileMaxBytes)
            return false;
    }
    return true;
}

// The size test avoids reading a file of another length. A file that cannot be opened counts as
// different, which leaves it to the save to succeed or report why not.
bool holdsExactly(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.size() == bytes.size() && file.readAll() == bytes;
}

} // namespace

bool readChtText(const QString& path, QString& text, bool& latin1Fallback, QString& error)
{
    latin1Fallback = false;
    error.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = translated(u"Не удалось прочитать файл RetroArch: %1").arg(file.errorString());
        return false;
    }
    QByteArray bytes;
    switch (readBoundedBytes(file, kChtFileMaxBytes, bytes)) {
    case BoundedRead::Done:
        break;
    case BoundedRead::TooLarge:
    case BoundedRead::Overlong:
        error = translated(u"Файл RetroArch .cht слишком большой (максимум 2 МиБ).");
        return false;
    case BoundedRead::Incomplete:
        error = translated(u"Файл RetroArch .cht прочитан не полностью.");
        return false;
    }

    const QString badEncoding = translated(u"Неверная кодировка файла RetroArch .cht.");
    const QByteArrayView view(bytes);
    QString decoded;
    bool valid = true;
    // A BOM settles the encoding, and a decoding error after it is final. Only text without a BOM
    // may fall back from UTF-8 to Latin-1.
    if (view.startsWith("\xEF\xBB\xBF"))
        valid = decodeStrictly(QStringConverter::Utf8, view.sliced(3), decoded);
    else if (view.startsWith("\xFF\xFE"))
        valid = decodeStrictly(QStringConverter::Utf16LE, view.sliced(2), decoded);
    else if (view.startsWith("\xFE\xFF"))
        valid = decodeStrictly(QStringConverter::Utf16BE, view.sliced(2), decoded);
    else if (!decodeStrictly(QStringConverter::Utf8, view, decoded)) {
        // Latin-1 maps every byte to a character, so this step cannot fail.
        decoded = QString::fromLatin1(bytes);
        latin1Fallback = true;
    }
    // The NUL test also catches UTF-16 without a BOM, whose ASCII characters carry a zero byte
    // each.
    if (!valid || decoded.contains(QChar(u'\0'))) {
        latin1Fallback = false;
        error = badEncoding;
        return false;
    }
    text = decoded;
    return true;
}

bool importChtFile(const QString& path, int system, ChtImportResult& result, QString& error)
{
    error.clear();
    QString text;
    bool latin1Fallback = false;
    if (!readChtText(path, text, latin1Fallback, error))
        return false;
    ChtParse parse;
    if (!parseChtText(text, parse, error))
        return false;
    // A count of 0 without records is a valid empty file; a positive count without any record is
    // not.
    if (!parse.declared || (*parse.declared > 0 && parse.records.empty())) {
        error = translated(u"Файл не похож на RetroArch .cht: отсутствуют записи cheats.");
        return false;
    }

    ChtImportResult imported;
    WarningList warnings(imported.warnings);
    if (latin1Fallback)
        warnings.add(translated(u"Файл без BOM прочитан как Latin-1 из-за неверной кодировки UTF-8."));
    const qsizetype found = qsizetype(parse.records.size());
    // A wrong count is only worth a warning; the records found decide what is imported.
    if (*parse.declared != found)
        warnings.add(translated(u"В файле указано %1 читов, найдено %2.").arg(*parse.declared).arg(found));
    QSet<QString> codes;
    for (const auto& [index, record] : parse.records) {
        bool converted = false;
        std::optional<CheatEntry> entry = importRecord(index, record, system, warnings, converted);
        // Compares the codes as validated, not as written in the file. The record with the lowest
        // index wins, and the description of a later duplicate is dropped.
        if (entry && codes.contains(entry->code)) {
            warnings.add(translated(u"Чит %1: такой набор кодов уже импортирован.").arg(index));
            entry.reset();
        }
        if (!entry) {
            ++imported.skipped;
            continue;
        }
        // This text carries no index, so WarningList keeps it once however many records were
        // converted.
        if (converted)
            warnings.add(translated(u"Формат кода приведён к формату ядра."));
        codes.insert(entry->code);
        imported.cheats.append(*entry);
    }
    result = imported;
    return true;
}

bool exportChtFile(const QString& path, int system, const CheatList& cheats, QString& error)
{
    error.clear();
    CheatList normalized;
    if (!validateCheatList(cheats, system, normalized, error))
        return false;
    QByteArray bytes;
    if (!buildChtBytes(normalized, bytes)) {
        error = translated(u"Файл RetroArch .cht превышает 2 МиБ.");
        return false;
    }
    // Identical contents count as saved, so the existing file is not replaced for nothing.
    if (holdsExactly(path, bytes))
        return true;
    return saveFileAtomically(path, bytes, translated(u"Не удалось создать папку для файла RetroArch .cht."),
                              translated(u"Не удалось сохранить файл RetroArch .cht: %1"), error);
}
