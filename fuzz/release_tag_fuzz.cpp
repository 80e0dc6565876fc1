// Feeds arbitrary text to the release tag reader and the version order. A
// version is returned only for "v" and three dotted numbers of 1 to 8
// digits, and no version is newer than itself.
#include "update/release_descriptor.h"

#include <QRegularExpression>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QRegularExpression version(QStringLiteral("^[0-9]{1,8}\\.[0-9]{1,8}\\.[0-9]{1,8}$"));
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString found = releaseVersionFromTag(text);
    if (!found.isEmpty() && (QLatin1Char('v') + found != text || !version.match(found).hasMatch()))
        std::abort();
    const qsizetype half = text.size() / 2;
    const QString left = text.left(half);
    const QString right = text.mid(half);
    if (isNewerVersion(left, left) || (isNewerVersion(left, right) && isNewerVersion(right, left)))
        std::abort();
    return 0;
}
