#pragma once

// An installation with an old release and a prepared update to a new one,
// made the way the hand-off leaves it: staged package, reference copies and
// job.txt in a work directory. The program files are a copy of a built
// program (given), the new one with bytes appended so that the two differ;
// run.sh appends its release and arguments to the file named by
// VC_TEST_MARKER.
#include "release_tree.h"
#include "update/core/update_plan.h"

#include <filesystem>
#include <string>

struct ReleasePair {
    FileMap oldRelease;
    FileMap newRelease;
    std::vector<std::string> retired; // old files the new release drops, unchanged
    FileMap userEdits;                // editable old files the user changed
    FileMap userFiles;                // saves and settings
};

inline std::string launcher(const std::string& release)
{
    return "#!/bin/sh\nprintf '%s\\n' \"" + release + "\" \"$@\" >> \"$VC_TEST_MARKER\"\n";
}

// About thirty files: replaced, new, retired, edited editable, unchanged.
inline ReleasePair thirtyFileReleases(const std::string& program)
{
    ReleasePair pair;
    pair.oldRelease = {
        {"VimoCorvisio", program},           {"VimoCorvisioUpdater", "old helper"},
        {"run.sh", launcher("old")},         {"ЗАПУСК-LINUX.txt", "старый"},
        {"cores/genesis_plus_gx_libretro.so", "old core"},
        {"docs/guide.md", "guide as shipped"}, {"docs/unchanged.md", "old unchanged"},
        {"docs/retired.md", "retired doc"},  {"scripts/a.lua", "old a"},
        {"scripts/b.lua", "old b"},          {"languages/en.json", "{}"},
        {"languages/ru.json", "{\"ru\":1}"},
        {"licenses/GPL.txt", "gpl"},         {"licenses/MIT.txt", "mit"},
        {"pico-zones/zones.json", "zones"},  {"vimo-package.json", "old manifest"},
    };
    for (int k = 0; k < 5; ++k)
        pair.oldRelease["lib/libq" + std::to_string(k) + ".so"] = "old lib " + std::to_string(k);
    for (int k = 0; k < 4; ++k)
        pair.oldRelease["shaders/old" + std::to_string(k) + ".glsl"] = "old shader " + std::to_string(k);

    pair.newRelease = pair.oldRelease;
    for (auto& [path, text] : pair.newRelease) {
        if (path != "licenses/GPL.txt")
            text = path == "VimoCorvisio" ? program + "\nnew release" : text + " (new)";
    }
    pair.newRelease["run.sh"] = launcher("new");
    for (int k = 0; k < 4; ++k)
        pair.newRelease.erase("shaders/old" + std::to_string(k) + ".glsl");
    pair.newRelease.erase("docs/retired.md");
    pair.newRelease["lib/plugins/deep/libnew.so"] = "new nested lib";
    pair.newRelease["plugins/p/x.so"] = "new plugin";
    pair.newRelease["shaders/new/crt.glsl"] = "new shader";
    pair.newRelease["docs/new.md"] = "new doc";
    pair.retired = {"docs/retired.md", "shaders/old0.glsl", "shaders/old1.glsl", "shaders/old2.glsl"};
    // shaders/old3.glsl is dropped too but edited by the user: it stays.
    pair.userEdits = {{"docs/guide.md", "guide edited by the user"}, {"shaders/old3.glsl", "user shader"}};
    pair.userFiles = {{"saves/game.srm", "save data"}, {"settings.ini", "[general]\n"}};
    return pair;
}

// The installed old release with the user's edits and files.
inline FileMap installedOldState(const ReleasePair& pair)
{
    FileMap state = pair.oldRelease;
    for (const auto& [path, text] : pair.userEdits)
        state[path] = text;
    state.insert(pair.userFiles.begin(), pair.userFiles.end());
    return state;
}

// The new release as installed over the old one.
inline FileMap installedNewState(const ReleasePair& pair)
{
    FileMap state = pair.newRelease;
    for (const auto& [path, text] : pair.userEdits)
        state[path] = text;
    state.insert(pair.userFiles.begin(), pair.userFiles.end());
    return state;
}

inline void makeExecutable(const std::filesystem::path& path)
{
    std::filesystem::permissions(path, std::filesystem::perms(0755));
}

inline void installRelease(const std::filesystem::path& app, const ReleasePair& pair)
{
    writeFiles(app, installedOldState(pair));
    makeExecutable(app / "VimoCorvisio");
    makeExecutable(app / "run.sh");
}

// Stages the new release in a work directory of app and writes its plan.
inline vc::update::UpdatePlan prepareUpdate(const std::filesystem::path& app, const std::string& workName,
                                            const ReleasePair& pair, std::uint64_t applicationPid,
                                            const std::vector<std::string>& restartArguments = {})
{
    vc::update::UpdatePlan plan;
    plan.applicationDir = app;
    plan.workDir = app / workName;
    plan.applicationPid = applicationPid;
    plan.restartArguments = restartArguments;
    writeFiles(plan.workDir / "package", pair.newRelease);
    makeExecutable(plan.workDir / "package/VimoCorvisio");
    makeExecutable(plan.workDir / "package/run.sh");
    for (const auto& [path, text] : pair.newRelease) {
        plan.installFiles.push_back(path);
        if ((path.starts_with("docs/") || path.starts_with("scripts/") || path.starts_with("pico-zones/"))
            && pair.oldRelease.count(path))
            writeText(plan.workDir / "editable-reference" / path, pair.oldRelease.at(path));
    }
    for (const std::string& path : pair.retired) {
        writeText(plan.workDir / "retired-reference" / path, pair.oldRelease.at(path));
        plan.retireFiles.push_back(path);
    }
    std::string error;
    vc::update::writeUpdatePlan(plan, error);
    return plan;
}
