#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vc::platform {

// An open file descriptor, closed with the object.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int descriptor)
        : m_descriptor(descriptor)
    {
    }
    ~FileDescriptor();
    FileDescriptor(FileDescriptor&& other) noexcept;
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    bool valid() const { return m_descriptor >= 0; }
    int get() const { return m_descriptor; }
    // Hands the descriptor to the caller, who closes it.
    int release()
    {
        const int descriptor = m_descriptor;
        m_descriptor = -1;
        return descriptor;
    }

private:
    int m_descriptor = -1;
};

enum class OpenOutcome { Opened, Missing, Unsafe, Failed };

struct OpenedDirectory {
    OpenOutcome outcome = OpenOutcome::Failed;
    FileDescriptor directory;
};

// Opens a real directory (never a symbolic link, checked on what was opened)
// named name inside parent, creating it first when create is set.
OpenedDirectory openPrivateDirectory(int parent, const std::string& name, bool create);

// The folder that holds path's last part (followed as given), and that part.
OpenedDirectory openParentDirectory(const std::string& path, std::string* lastPart);

enum class EntryKind { Missing, RegularSingleLink, Unsafe, Failed };

// What name inside folder is, without following a link.
EntryKind probeEntry(int folder, const std::string& name);

// Whether name is that of a temporary file replaceFile writes.
bool isTemporaryName(const char* name);

// Removes the temporary files a write interrupted by a crash left in folder.
void removeTemporaryFiles(int folder);

// What the regular files and other entries of folder hold, the entry named
// skip and temporary files left out; stops counting once either limit is
// passed.
struct FolderUsage {
    bool readable = false;
    std::int64_t entries = 0;
    std::int64_t bytes = 0;
};
FolderUsage measureFolder(int folder, const std::string& skip, std::int64_t entryLimit, std::int64_t byteLimit);

enum class ReplaceOutcome { Replaced, Cancelled, Failed };

// Writes data to a new ".storage-XXXXXX" file in folder, flushes it, and
// renames it over name within the folder, then flushes the folder. The
// name's old entry (whatever it is) is replaced, never written through.
// cancelled is asked once the data is on disk, before the rename; on any
// failure the temporary file is removed.
ReplaceOutcome replaceFile(int folder, const std::string& name, const char* data, std::size_t size,
                           const std::function<bool()>& cancelled);

enum class ReadOutcome { Read, Missing, Unsafe, TooLarge, Failed };

// Reads up to length bytes from offset of a regular single-link file name in
// folder, refusing links and files above sizeLimit bytes; an offset at or
// past the end reads nothing.
ReadOutcome readFile(int folder, const std::string& name, std::int64_t offset, std::int64_t length,
                     std::int64_t sizeLimit, std::vector<char>* data);

} // namespace vc::platform
