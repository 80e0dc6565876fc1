// Feeds arbitrary bytes to the update helper's plan reader as job.txt of a
// work directory. A plan that is accepted keeps every limit.
#include "update/core/update_plan.h"

#include "fuzz_input.h"

#include <QDir>

#include <filesystem>
#include <fstream>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir folder;
    static const std::filesystem::path workDir =
        std::filesystem::path(folder.path().toStdString()) / ".vimo-update-0123456789abcdef0123456789abcdef";
    static const bool made = std::filesystem::create_directories(workDir / "package");
    require(made || std::filesystem::is_directory(workDir));
    {
        std::ofstream out(workDir / "job.txt", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    vc::update::UpdatePlan plan;
    std::string error;
    if (vc::update::readUpdatePlan(workDir, plan, error)) {
        require(plan.applicationPid != 0 && plan.installFiles.size() <= vc::update::kPlanFileCountLimit
                && plan.retireFiles.size() <= vc::update::kPlanFileCountLimit
                && plan.restartArguments.size() <= vc::update::kPlanArgumentLimit);
    } else {
        require(!error.empty());
    }
    return 0;
}
