// The update library on a release-sized package: 200 files, 50 MiB in all.
// Staging from a ZIP and from a tar.gz (time, and the heap's peak during one
// run), the journaled installation over an installed release (time, and the
// share spent waiting for journal lines to reach the disk), and the helper
// program from the moment the old program exits to the start of run.sh.
#include "bench/support/heap_watch.h"
#include "update/core/journaled_install.h"
#include "update/core/update_journal.h"
#include "update/core/update_plan.h"
#include "update/core/update_staging.h"

#include <archive.h>
#include <archive_entry.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr int kFiles = 200;
// Divides evenly: 52,428,800 / 200 = 262,144 bytes, or 256 KiB a file.
constexpr std::size_t kFileSize = 50 * 1024 * 1024 / kFiles;

// A temporary folder with a unique name that is deleted with all its contents when the object goes
// out of scope.
class Folder {
public:
    Folder()
    {
        // mkdtemp writes the chosen name over the X characters, so it needs a modifiable string.
        std::string pattern = (fs::temp_directory_path() / "vc-update-bench-XXXXXX").string();
        m_path = ::mkdtemp(pattern.data());
    }
    ~Folder()
    {
        // With an error code remove_all reports failures instead of throwing, which a destructor
        // must not do.
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }
    const fs::path& path() const { return m_path; }

private:
    fs::path m_path;
};

// Half noise, half runs: deflate packs it about 1.5:1.
std::string fileBytes(int index)
{
    // Seeded from the index alone, so a file has the same bytes on every call and in every run,
    // while different files differ.
    std::mt19937 random(std::uint32_t(index) * 7919u + 1);
    std::string bytes(kFileSize, '\0');
    // Each 64-byte block is either random bytes or one byte repeated, chosen at random; a file has
    // 4096 such blocks.
    for (std::size_t at = 0; at < bytes.size(); at += 64) {
        const bool noise = random() % 2 != 0;
        const char run = char(random());
        for (std::size_t k = at; k < std::min(at + 64, bytes.size()); ++k)
            bytes[k] = noise ? char(random()) : run;
    }
    return bytes;
}

// Maps an index to its path in the package; the index in the name keeps the paths distinct. Odd
// ones go to lib/, even ones to one of seven shader folders: 3 gives lib/file3, 10 gives
// shaders/pack3/file10.
std::string packagePath(int index)
{
    if (index == 0)
        return "VimoCorvisio";
    if (index == 1)
        return "run.sh";
    if (index == 2)
        return "cores/genesis_plus_gx_libretro.so";
    return (index % 2 ? "lib/" : "shaders/pack" + std::to_string(index % 7) + "/") + "file" + std::to_string(index);
}

void writePackageArchive(const fs::path& path, bool zip)
{
    struct archive* writer = archive_write_new();
    // Format and filter have to be chosen before the archive is opened.
    if (zip) {
        archive_write_set_format_zip(writer);
    } else {
        archive_write_set_format_pax_restricted(writer);
        archive_write_add_filter_gzip(writer);
    }
    archive_write_open_filename(writer, path.c_str());
    for (int index = 0; index < kFiles; ++index) {
        const std::string bytes = fileBytes(index);
        struct archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, ("vimo-2.0.0/" + packagePath(index)).c_str());
        archive_entry_set_filetype(entry, AE_IFREG);
        // Only the program and run.sh, indexes 0 and 1, are marked executable.
        archive_entry_set_perm(entry, index < 2 ? 0755 : 0644);
        // The size belongs to the header, so it is set before the header is written and the data
        // follows.
        archive_entry_set_size(entry, la_int64_t(bytes.size()));
        archive_write_header(writer, entry);
        archive_write_data(writer, bytes.data(), bytes.size());
        archive_entry_free(entry);
    }
    archive_write_close(writer);
    archive_write_free(writer);
}

void stageArchive(benchmark::State& state, bool zip)
{
    Folder folder;
    const fs::path archive = folder.path() / (zip ? "update.zip" : "update.tar.gz");
    writePackageArchive(archive, zip);
    std::int64_t peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Every run stages into an empty folder; the clearing is not timed.
        fs::remove_all(folder.path() / "package");
        fs::create_directories(folder.path() / "package");
        heapwatch::resetPeak();
        const std::int64_t before = heapwatch::liveBytes();
        state.ResumeTiming();
        std::vector<std::string> paths;
        std::string error;
        if (!vc::update::stageUpdateArchive(archive, folder.path() / "package", true, paths, error))
            state.SkipWithError(error.c_str());
        // The largest growth over the level before a run, kept across all iterations.
        peak = std::max(peak, heapwatch::peakBytes() - before);
    }
    // Counts the unpacked 50 MiB, not the archive's size, so the ZIP and tar.gz rates compare
    // directly.
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(kFileSize) * kFiles);
    state.counters["archive_MiB"] = double(fs::file_size(archive)) / (1024 * 1024);
    // -1 stands for a heap that was not followed, as 0 would look like a measurement.
    state.counters["heap_peak_KiB"] = heapwatch::following() ? double(peak) / 1024 : -1;
}

void BM_StageZip(benchmark::State& state)
{
    stageArchive(state, true);
}
BENCHMARK(BM_StageZip)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StageTarGz(benchmark::State& state)
{
    stageArchive(state, false);
}
BENCHMARK(BM_StageTarGz)->Unit(benchmark::kMillisecond)->UseRealTime();

void writeFile(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    // The stream is a temporary, so the file is flushed and closed by the end of this statement.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// An installed release and a staged new one of the same 200 paths.
vc::update::UpdatePlan prepareInstallation(const fs::path& app, const std::string& launcher)
{
    vc::update::UpdatePlan plan;
    plan.applicationDir = app;
    plan.workDir = app / ".vimo-update-0123456789abcdef0123456789abcdef";
    // Only a placeholder; the helper benchmark puts in the process it really waits for.
    plan.applicationPid = 1;
    for (int index = 0; index < kFiles; ++index) {
        const std::string path = packagePath(index);
        std::string bytes = fileBytes(index);
        writeFile(app / path, bytes);
        // Flips the lowest bit of the first byte, so the new file has the same size as the
        // installed one but never the same content. run.sh gets the launcher text instead.
        bytes[0] = char(bytes[0] ^ 1);
        writeFile(plan.workDir / "package" / path, index == 1 ? launcher : bytes);
        plan.installFiles.push_back(path);
    }
    // Files made by a stream are not executable, and the helper has to start this one.
    fs::permissions(plan.workDir / "package/run.sh", fs::perms(0755));
    std::sort(plan.installFiles.begin(), plan.installFiles.end());
    return plan;
}

void BM_JournaledInstall(benchmark::State& state)
{
    double syncShare = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // An installation changes its folder, so each iteration prepares a new one outside the
        // timing.
        Folder folder;
        const vc::update::UpdatePlan plan = prepareInstallation(folder.path(), "#!/bin/sh\n");
        const std::uint64_t syncBefore = vc::update::journalSyncNanoseconds();
        const auto start = std::chrono::steady_clock::now();
        state.ResumeTiming();
        std::string error;
        bool rollbackComplete = false;
        if (!vc::update::applyUpdateWithJournal(plan, error, rollbackComplete))
            state.SkipWithError(error.c_str());
        state.PauseTiming();
        // Measured with a clock of its own, since the share needs this iteration's duration. The
        // sync counter is cumulative, hence the difference: 300 ms of syncing in 400 ms gives
        // 0.75.
        const double total = double(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                        std::chrono::steady_clock::now() - start)
                                        .count());
        syncShare += double(vc::update::journalSyncNanoseconds() - syncBefore) / total;
        state.ResumeTiming();
    }
    state.counters["fdatasync_share"] = syncShare / double(state.iterations());
}
BENCHMARK(BM_JournaledInstall)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

double nowSeconds()
{
    // Wall-clock time since the epoch, because it is compared with what date prints in another
    // process; a steady clock has no such common origin.
    return double(std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count())
        / 1e9;
}

// The helper waits for a stand-in of the old program; the clock runs from
// that process's exit to run.sh writing the time.
void BM_HelperExitToRestart(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        Folder folder;
        const fs::path marker = folder.path() / "restarted";
        const fs::path app = folder.path() / "app";
        int release[2];
        if (pipe2(release, O_CLOEXEC) != 0)
            state.SkipWithError("pipe");
        const pid_t program = fork();
        if (program == 0) {
            // The child's own copy of the write end must go too, or its read would never see the
            // end of file.
            close(release[1]);
            char byte;
            (void)!read(release[0], &byte, 1);
            // Leaves without running the exit handlers or flushing the buffers inherited from the
            // benchmark.
            _exit(0);
        }
        close(release[0]);
        // The new run.sh writes the time to a temporary name and then renames it, so once the
        // marker exists its content is complete.
        vc::update::UpdatePlan plan =
            prepareInstallation(app, "#!/bin/sh\ndate +%s.%N > '" + marker.string() + ".tmp'; mv '" + marker.string()
                                         + ".tmp' '" + marker.string() + "'\n");
        plan.applicationPid = std::uint64_t(program);
        std::string error;
        vc::update::writeUpdatePlan(plan, error);
        const pid_t helper = fork();
        if (helper == 0) {
            execl(UPDATE_HELPER, UPDATE_HELPER, "--apply", plan.workDir.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        // Waits until the helper has finished preparing, or has reported that it could not, so
        // that preparation is not part of the measured time.
        while (!fs::exists(plan.workDir / "ready") && !fs::exists(plan.workDir / "prepare-error.txt"))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Read just before the pipe is closed, so the figure includes the program's own exit.
        const double exited = nowSeconds();
        close(release[1]);
        // Collects the child; until then it would remain as a zombie whose process id still
        // exists.
        waitpid(program, nullptr, 0);
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!fs::exists(marker) && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (!fs::exists(marker)) {
            state.SkipWithError("run.sh was not started");
            break;
        }
        std::ifstream in(marker);
        double restarted = 0;
        in >> restarted;
        // The helper must be finished before the folder it works in is deleted at the end of the
        // iteration.
        waitpid(helper, nullptr, 0);
        // The end time comes from run.sh itself, so the one-millisecond polling above does not
        // blur the result.
        state.SetIterationTime(restarted - exited);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_HelperExitToRestart)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

} // namespace
