// The label import parser over arbitrary bytes. The first byte picks the
// mask and, with bit 0 set, repeats the rest up to the size limit (bit 1: one
// byte beyond it), so that the limit is crossed without huge inputs. Every
// accepted entry obeys the file's rules, and a refusal keeps only the lines
// before the one it names.
#include "fuzz_input.h"
#include "debug/debug_label_file.h"

#include <cstdint>

namespace {

constexpr quint32 kMasks[] = {0xFFFF, 0xFFFFFF, 0xFFFFFFFF, 0};

QByteArray repeatedUpTo(const QByteArray& unit, qsizetype size)
{
    if (unit.isEmpty())
        return QByteArray(size, ' ');
    QByteArray bytes;
    bytes.reserve(size);
    while (bytes.size() < size)
        bytes.append(unit.left(size - bytes.size()));
    return bytes;
}

bool isAcceptedLabel(const QString& label)
{
    if (label.isEmpty() || label.size() > DebugLabelFile::kMaxLabelUnits)
        return false;
    for (QChar unit : label) {
        if (unit.isSpace() || unit == u'#' || unit == u';')
            return false;
    }
    return true;
}

void checkEntries(const DebugLabelFile::Parse& parse, quint32 mask)
{
    int previousLine = 0;
    for (const DebugLabelFile::Entry& entry : parse.entries) {
        require(entry.lineNumber > previousLine);
        previousLine = entry.lineNumber;
        require(entry.address <= mask && isAcceptedLabel(entry.label));
        require(entry.comment.size() <= DebugLabelFile::kMaxCommentUnits);
        require(entry.setsComment || entry.comment.isEmpty());
    }
    if (parse.status == DebugLabelFile::Parse::BadLine)
        require(parse.badLine > previousLine);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const quint8 flags = input.byte();
    const quint32 mask = kMasks[(flags >> 2) & 3];
    QByteArray bytes = input.rest();
    if (flags & 1)
        bytes = repeatedUpTo(bytes, DebugLabelFile::kMaxBytes + ((flags >> 1) & 1));
    const DebugLabelFile::Parse parse = DebugLabelFile::parse(bytes, mask);
    require((parse.status == DebugLabelFile::Parse::TooLarge) == (bytes.size() > DebugLabelFile::kMaxBytes));
    if (parse.status == DebugLabelFile::Parse::TooLarge || parse.status == DebugLabelFile::Parse::NotUtf8)
        require(parse.entries.isEmpty());
    checkEntries(parse, mask);
    return 0;
}
