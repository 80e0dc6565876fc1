// Feeds arbitrary bytes to the start-up recovery as the journal of an
// interrupted installation. The journal reader refuses what it cannot read,
// and the recovery never moves anything outside the installation it serves:
// the folder beside it and the files outside its managed layout stay as
// they were.
#include "update/core/file_moves.h"
#include "update/core/interrupted_update.h"
#include "update/core/update_journal.h"

#include "fuzz_input.h"

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

void writeFile(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir folder;
    const fs::path root(folder.path().toStdString());
    const fs::path app = root / "app";
    const fs::path work = app / ".vimo-update-0123456789abcdef0123456789abcdef";
    const std::string journal(reinterpret_cast<const char*>(data), size);
    for (const auto& entry : vc::update::parseUpdateJournal(journal).entries)
        require(entry.path.size() <= 8192);

    std::error_code ignored;
    fs::remove_all(app, ignored);
    writeFile(root / "beside/keep.txt", "beside");
    writeFile(app / "saves/game.srm", "save");
    writeFile(app / "run.sh", "new launcher");
    writeFile(work / "backup/run.sh", "old launcher");
    writeFile(work / "backup/saves/game.srm", "not a backup");
    writeFile(work / "package/docs/a.md", "staged");
    writeFile(work / "job.txt", "VIMO-UPDATE-1\nlinux\n1\n0\n0\n0\n");
    writeFile(work / "journal.txt", journal);
    vc::update::setRetryPauseMilliseconds(0);
    vc::update::recoverInterruptedUpdate(app, true);
    require(readFile(root / "beside/keep.txt") == "beside");
    require(readFile(app / "saves/game.srm") == "save");
    const std::string launcher = readFile(app / "run.sh");
    require(launcher == "new launcher" || launcher == "old launcher");
    return 0;
}
