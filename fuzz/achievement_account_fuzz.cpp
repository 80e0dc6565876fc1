// The achievements account file over arbitrary content: an accepted file
// names 1 to 256 bytes, and writing that name gives a file that reads back
// to the same name.
#include "achievements/achievements_account_file.h"

#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray content(reinterpret_cast<const char*>(data), qsizetype(size));
    QByteArray name;
    if (!parseAchievementsAccount(content, name))
        return 0;
    if (name.isEmpty() || name.size() > kAccountUserNameLimit)
        std::abort();
    static QTemporaryDir directory;
    QByteArray again;
    if (!writeAchievementsAccountFile(directory.path(), name)
        || !readAchievementsAccountFile(directory.path(), again) || again != name)
        std::abort();
    return 0;
}
