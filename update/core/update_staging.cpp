/*
 * Turns an update archive into a folder of plain files and a sorted list of package paths. Bytes
 * flow from ArchiveSource through libarchive's callbacks to ArchiveStaging, which checks an
 * entry's name and kind before it writes the data in blocks. The stages run in the order open,
 * extractAll, packagePaths, the last working from the names that extraction collected. A refusal
 * at any depth is thrown and becomes a false return with its text in stageUpdateArchive.
 */
#include "update/core/update_staging.h"

#include "update/core/update_paths.h"

#include <algorithm>
#include <archive.h>
#include <archive_entry.h>
#include <cerrno>
#include <fcntl.h>
#include <set>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace vc::update {

namespace {

constexpr std::size_t kBlock = 65536;
// Limits on unpacked data, for one file and for the whole archive: a small compressed archive can
// unpack to many times its own size.
constexpr std::uint64_t kFileSizeLimit = 512ull * 1024 * 1024;
constexpr std::uint64_t kTotalSizeLimit = 2ull * 1024 * 1024 * 1024;

struct StagingFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The archive's bytes as the reader sees them: never more than the size the
// file had when it was opened.
class ArchiveSource {
public:
    ~ArchiveSource()
    {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
    }

    bool open(const fs::path& path)
    {
        // O_NONBLOCK keeps the open from hanging when the path names a FIFO. The type and size are
        // then taken from the descriptor, not the path, so they belong to the file that is read
        // later. After a refusal the destructor still closes the descriptor.
        m_descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        struct stat info {};
        if (m_descriptor < 0 || ::fstat(m_descriptor, &info) != 0 || !S_ISREG(info.st_mode)
            || std::uint64_t(info.st_size) > kArchiveSizeLimit)
            return false;
        m_size = info.st_size;
        return true;
    }

    // Returns the number of bytes put into m_block, 0 at the end or ARCHIVE_FATAL. The block
    // belongs to the source and is overwritten by the next read.
    static la_ssize_t read(struct archive*, void* self, const void** buffer)
    {
        auto* source = static_cast<ArchiveSource*>(self);
        *buffer = source->m_block;
        // With a recorded size of 100000 the calls want 65536, then 34464, then 0, which reports
        // the end.
        const off_t wanted = std::min<off_t>(off_t(kBlock), source->m_size - source->m_position);
        if (wanted <= 0)
            return 0;
        ssize_t count;
        do {
            // pread takes its offset from m_position and leaves the descriptor's own offset alone,
            // so seek and skip need only change that field.
            count = ::pread(source->m_descriptor, source->m_block, std::size_t(wanted), source->m_position);
        } while (count < 0 && errno == EINTR);
        if (count < 0)
            return ARCHIVE_FATAL;
        source->m_position += count;
        return count;
    }

    static la_int64_t seek(struct archive*, void* self, la_int64_t offset, int whence)
    {
        auto* source = static_cast<ArchiveSource*>(self);
        off_t base = 0;
        if (whence == SEEK_CUR)
            base = source->m_position;
        else if (whence == SEEK_END)
            base = source->m_size;
        // SEEK_SET leaves base at 0. A target before the start is an error; one past the end is
        // cut to the size, so the next read reports the end.
        const off_t target = base + off_t(offset);
        if (target < 0)
            return ARCHIVE_FATAL;
        source->m_position = std::min(target, source->m_size);
        return source->m_position;
    }

    // Returns how far the position really moved, which can be less than the request: with 10 bytes
    // left, a request for 50 gives 10.
    static la_int64_t skip(struct archive* archive, void* self, la_int64_t request)
    {
        auto* source = static_cast<ArchiveSource*>(self);
        const off_t before = source->m_position;
        seek(archive, self, request, SEEK_CUR);
        return source->m_position - before;
    }

private:
    int m_descriptor = -1;
    off_t m_size = 0;
    off_t m_position = 0;
    char m_block[kBlock];
};

std::string archiveErrorText(struct archive* reader)
{
    // libarchive may have no message to give, so null and empty text are replaced by a fixed one.
    const char* text = archive_error_string(reader);
    return text && *text ? text : "Invalid or damaged update archive.";
}

std::string entryName(struct archive_entry* entry)
{
    // Falls back to the stored name bytes when no UTF-8 form is available. A missing name becomes
    // an empty string, which checkEntryKind is left to judge.
    if (const char* utf8 = archive_entry_pathname_utf8(entry))
        return utf8;
    if (const char* native = archive_entry_pathname(entry))
        return native;
    return {};
}

bool isStagingFolderUsable(const fs::path& folder)
{
    // symlink_status does not follow links, so a link to a folder fails the first test. Emptiness
    // matters because packagePrefix looks at the files on disk and would otherwise count leftovers
    // as part of this archive.
    std::error_code error;
    return fs::is_directory(fs::symlink_status(folder, error)) && !isReparsePointOrLink(folder)
        && fs::is_empty(folder, error) && !error;
}

class ArchiveStaging {
public:
    ArchiveStaging(const fs::path& stagingDir, bool linuxLayout)
        : m_staging(stagingDir)
        , m_linuxLayout(linuxLayout)
        , m_buffer(kBlock)
    {
    }
    ~ArchiveStaging()
    {
        // The destructor's body runs before the members are destroyed, so m_source is still alive
        // while the reader is freed.
        if (m_reader)
            archive_read_free(m_reader);
    }
    // The reader holds the address of m_source, and a copy would free the same reader a second
    // time.
    ArchiveStaging(const ArchiveStaging&) = delete;
    ArchiveStaging& operator=(const ArchiveStaging&) = delete;

    void open(const fs::path& archive);
    void extractAll();
    std::vector<std::string> packagePaths();

private:
    void extractEntry(struct archive_entry* entry);
    void checkEntryKind(struct archive_entry* entry, const std::string& name);
    void writeFile(struct archive_entry* entry, const fs::path& target);
    void copyData(int descriptor, std::int64_t declared);
    std::string packagePrefix();
    void unwrap(const std::string& prefix);

    fs::path m_staging;
    bool m_linuxLayout;
    ArchiveSource m_source;
    struct archive* m_reader = nullptr;
    std::vector<char> m_buffer;
    // Lower-cased names of the entries met so far, folders included. m_staged holds files only, in
    // archive order and with their spelling kept.
    std::set<std::string> m_seen;
    std::vector<std::string> m_staged;
    std::size_t m_headers = 0;
    // Sum of the declared sizes of the files written in full.
    std::uint64_t m_total = 0;
};

void ArchiveStaging::open(const fs::path& archive)
{
    if (!m_source.open(archive))
        throw StagingFailure("Update archive is absent or exceeds 512 MiB.");
    if (!isStagingFolderUsable(m_staging))
        throw StagingFailure("Update staging directory is unsafe or not empty.");
    m_reader = archive_read_new();
    if (!m_reader)
        throw StagingFailure("Cannot allocate archive reader.");
    // Only these filters and formats are registered, so another kind of archive is not recognised.
    // The seekable ZIP reader starts from the directory at the end of the file and therefore needs
    // the seek callback.
    archive_read_support_filter_none(m_reader);
    archive_read_support_filter_gzip(m_reader);
    archive_read_support_format_zip_seekable(m_reader);
    archive_read_support_format_tar(m_reader);
    // Keeps the ZIP reader from folding Mac metadata files into other entries; they arrive as
    // entries of their own and pass the same checks.
    archive_read_set_format_option(m_reader, "zip", "mac-ext", "0");
    archive_read_set_seek_callback(m_reader, ArchiveSource::seek);
    if (archive_read_open2(m_reader, &m_source, nullptr, ArchiveSource::read, ArchiveSource::skip, nullptr)
        != ARCHIVE_OK)
        throw StagingFailure(archiveErrorText(m_reader));
}

void ArchiveStaging::extractAll()
{
    for (;;) {
        struct archive_entry* entry = nullptr;
        const int result = archive_read_next_header(m_reader, &entry);
        if (result == ARCHIVE_EOF)
            break;
        // Even ARCHIVE_WARN ends the run: an entry the reader has doubts about is not staged.
        if (result != ARCHIVE_OK)
            throw StagingFailure(archiveErrorText(m_reader));
        // Folders count as well, and the 4097th header is refused.
        if (++m_headers > kArchiveEntryLimit)
            throw StagingFailure("Update contains too many files.");
        extractEntry(entry);
    }
    if (m_staged.empty())
        throw StagingFailure("Update archive is empty.");
}

void ArchiveStaging::checkEntryKind(struct archive_entry* entry, const std::string& name)
{
    const mode_t type = archive_entry_filetype(entry);
    // The name is recorded as soon as it passes the path check, so "Data/a" followed by "data/A"
    // is a duplicate: both fold to "data/a". The mask 07000 covers the setuid, setgid and sticky
    // bits.
    const bool unsafe = !isSafeRelativePath(name) || !m_seen.insert(asciiLower(name)).second
        || archive_entry_hardlink(entry) != nullptr || archive_entry_symlink(entry) != nullptr
        || (type != AE_IFDIR && type != AE_IFREG) || archive_entry_is_encrypted(entry) != 0
        || (archive_entry_perm(entry) & 07000) != 0;
    if (unsafe)
        throw StagingFailure("Update contains an unsafe, duplicate, linked or special file: " + name);
}

void ArchiveStaging::extractEntry(struct archive_entry* entry)
{
    std::string name = entryName(entry);
    const bool folder = archive_entry_filetype(entry) == AE_IFDIR;
    // Archives mark folders with a trailing slash. Without it, a folder "lib/" and a file "lib"
    // count as the same name in the duplicate check.
    if (folder && name.ends_with('/'))
        name.pop_back();
    checkEntryKind(entry, name);
    std::string unsafe;
    if (!ensureSafeTarget(m_staging, name, unsafe))
        throw StagingFailure(unsafe);
    const fs::path target = m_staging / name;
    if (folder) {
        if (archive_entry_size_is_set(entry) && archive_entry_size(entry) != 0)
            throw StagingFailure("Update directory unexpectedly contains file data.");
        fs::create_directories(target);
        return;
    }
    writeFile(entry, target);
    // Recorded after the write has succeeded, so the list names complete files only.
    m_staged.push_back(name);
}

void ArchiveStaging::writeFile(struct archive_entry* entry, const fs::path& target)
{
    // An entry without a size becomes -1 and is refused, because the limits have to be tested
    // before a byte is written. The sum cannot overflow: m_total stays within 2 GiB and declared
    // is at most 512 MiB when it is added.
    const std::int64_t declared = archive_entry_size_is_set(entry) ? archive_entry_size(entry) : -1;
    if (declared < 0 || std::uint64_t(declared) > kFileSizeLimit || m_total + std::uint64_t(declared) > kTotalSizeLimit)
        throw StagingFailure("Update unpacked size exceeds its limit.");
    fs::create_directories(target.parent_path());
    // O_NOFOLLOW refuses a link in the last part of the path. Mode 0600 keeps the file private
    // until its final mode is set below.
    const int descriptor = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (descriptor < 0)
        throw StagingFailure("Cannot create staged update file.");
    try {
        // The descriptor is a plain number that nothing closes by itself, so a failure closes it
        // here before passing on.
        copyData(descriptor, declared);
    } catch (...) {
        ::close(descriptor);
        throw;
    }
    // One execute bit is enough: 0744 becomes 0755, while 0640 becomes 0644. The archive's other
    // permission bits are dropped, and fchmod is not reduced by the umask.
    const bool executable = m_linuxLayout && (archive_entry_perm(entry) & 0111) != 0;
    const bool modeSet = ::fchmod(descriptor, executable ? 0755 : 0644) == 0;
    // close comes first in the test so that it runs even when the mode could not be set. Its
    // result counts because a delayed write error can show up there.
    if (::close(descriptor) != 0 || !modeSet)
        throw StagingFailure("Truncated update file.");
    m_total += std::uint64_t(declared);
}

void ArchiveStaging::copyData(int descriptor, std::int64_t declared)
{
    std::int64_t written = 0;
    for (;;) {
        const la_ssize_t count = archive_read_data(m_reader, m_buffer.data(), m_buffer.size());
        if (count < 0)
            throw StagingFailure(archiveErrorText(m_reader));
        if (count == 0)
            break;
        // Tested before writing, so a file never grows past its declared size: with 70000
        // declared, a block of 65536 followed by one of 5000 is refused at the second.
        if (written + count > declared)
            throw StagingFailure("Archive file size does not match its header.");
        // write may take fewer bytes than offered; the loop goes on from where it stopped.
        for (la_ssize_t done = 0; done < count;) {
            const ssize_t chunk = ::write(descriptor, m_buffer.data() + done, std::size_t(count - done));
            if (chunk < 0 && errno == EINTR)
                continue;
            if (chunk <= 0)
                throw StagingFailure("Cannot write staged update (disk full or permissions).");
            done += chunk;
        }
        written += count;
    }
    if (written != declared)
        throw StagingFailure("Truncated update file.");
}

// Returns an empty string when the application files are at the top, otherwise the common top
// folder with its slash. The first staged file proposes it and the others must share it:
// "app/run.sh" and "app/lib/x" give "app/".
std::string ArchiveStaging::packagePrefix()
{
    if (hasApplicationFiles(m_staging, m_linuxLayout))
        return {};
    const std::size_t slash = m_staged.front().find('/');
    if (slash == std::string::npos)
        throw StagingFailure("Update has no application executable.");
    const std::string prefix = m_staged.front().substr(0, slash + 1);
    for (const std::string& name : m_staged) {
        if (!name.starts_with(prefix))
            throw StagingFailure("Update has mixed package roots.");
    }
    if (!hasApplicationFiles(m_staging / prefix.substr(0, slash), m_linuxLayout))
        throw StagingFailure("Update is missing its application, launcher or core.");
    return prefix;
}

// The top folder moves aside under a name no package path can have (':' is
// refused), so that a child of the same name can take its place.
void ArchiveStaging::unwrap(const std::string& prefix)
{
    const fs::path top = m_staging / prefix.substr(0, prefix.size() - 1);
    const fs::path aside = m_staging / ".unwrap:top";
    fs::rename(top, aside);
    // Each rename moves a whole subtree within the staging folder, without copying data.
    for (const fs::directory_entry& entry : fs::directory_iterator(aside))
        fs::rename(entry.path(), m_staging / entry.path().filename());
    // Removes an empty folder only; anything left inside makes it throw, and staging fails.
    fs::remove(aside);
}

std::vector<std::string> ArchiveStaging::packagePaths()
{
    // Must follow extractAll, which refuses an archive without files: packagePrefix reads the
    // first element of m_staged. All paths are checked before unwrap moves anything.
    const std::string prefix = packagePrefix();
    std::vector<std::string> paths;
    paths.reserve(m_staged.size());
    for (const std::string& name : m_staged) {
        std::string path = name.substr(prefix.size());
        if (!isManagedPath(path, m_linuxLayout))
            throw StagingFailure("Update attempts to modify an unmanaged/user path: " + path);
        paths.push_back(std::move(path));
    }
    if (!prefix.empty())
        unwrap(prefix);
    std::sort(paths.begin(), paths.end());
    return paths;
}

} // namespace

bool stageUpdateArchive(const fs::path& archive, const fs::path& stagingDir, bool linuxLayout,
                        std::vector<std::string>& packagePaths, std::string& error)
{
    try {
        ArchiveStaging staging(stagingDir, linuxLayout);
        staging.open(archive);
        staging.extractAll();
        std::vector<std::string> paths = staging.packagePaths();
        // Reached after every stage has succeeded, so a failure leaves the caller's list as it
        // was. Entries already in the list are kept.
        packagePaths.insert(packagePaths.end(), paths.begin(), paths.end());
        return true;
    } catch (const std::exception& failure) {
        error = failure.what();
        return false;
    }
}

} // namespace vc::update
