#pragma once

#include "update/core/update_plan.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// Turns a verified release archive into a prepared installation beside the
// program and hands it to the update helper: under the update lock it
// stages and proves the package in a private work directory, writes the
// plan, starts the helper copy and waits until it is ready. On failure the
// work directory is removed (or left to a clean-up helper) and the
// installation is unchanged.

// The options the restarted program must get again, paths made absolute:
// --data and --core (with a following value or "=value"), --fullscreen.
// Options beyond the plan's limits (32 arguments, 8192 bytes each) are
// dropped whole.
std::vector<std::string> collectRestartArguments(const QStringList& arguments);

// Removes the work directory of a hand-off that did not succeed: at once
// when no helper was started, else through the installed helper's
// "--cleanup", which waits for the first one to exit.
class UpdateWorkDirCleanup {
public:
    explicit UpdateWorkDirCleanup(const vc::update::UpdatePlan& plan)
        : m_plan(plan)
    {
    }
    ~UpdateWorkDirCleanup() { cleanUp(); }
    UpdateWorkDirCleanup(const UpdateWorkDirCleanup&) = delete;
    UpdateWorkDirCleanup& operator=(const UpdateWorkDirCleanup&) = delete;

    void setHelperPid(std::int64_t pid) { m_helperPid = pid; }
    void setHandedOver() { m_handedOver = true; }
    void cleanUp();

private:
    const vc::update::UpdatePlan& m_plan;
    std::int64_t m_helperPid = 0;
    bool m_handedOver = false;
    bool m_done = false;
};

struct HandOffLimits {
    int readyTimeoutMs = 10000;
    int pollMs = 25;
};

// applicationDir empty: the folder of the running program. True once the
// helper has written "ready"; the program must then exit. workDirectory
// receives the work directory on success.
bool handOffUpdate(const QString& archivePath, QString& detail, QString& workDirectory,
                   const std::filesystem::path& applicationDir = {}, const HandOffLimits& limits = {});
