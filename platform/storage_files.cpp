/*
 * Directory and file access for a storage folder, built on descriptors and the *at calls so that a
 * check applies to the folder that was opened and not to a path looked up again. Callers open a
 * folder with one of the two directory functions and pass its descriptor to the others, which
 * leave it open. Writing goes through a temporary file that is renamed over the target, and
 * listing, cleaning and measuring recognise such files by the shape of their name. Outcomes are
 * read from errno, so it has to be looked at before another call can change it.
 */
#include "platform/storage_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace vc::platform {

namespace {

constexpr int kTemporaryNameAttempts = 64;
constexpr char kTemporaryPrefix[] = ".storage-";
constexpr char kTemporaryAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr std::size_t kTemporaryRandomLength = 6;

// Maps each random byte to one of 62 characters; sizeof also counts the terminating zero, hence
// the minus one. Byte 200 gives 200 % 62 = 14, the letter o. A repeated name does no harm, since
// replaceFile creates with O_EXCL and tries another.
std::string temporaryName()
{
    unsigned char random[kTemporaryRandomLength] = {};
    if (getrandom(random, sizeof random, 0) != ssize_t(sizeof random)) {
        for (unsigned char& byte : random)
            byte = static_cast<unsigned char>(std::rand());
    }
    std::string name = kTemporaryPrefix;
    for (unsigned char byte : random)
        name.push_back(kTemporaryAlphabet[byte % (sizeof kTemporaryAlphabet - 1)]);
    return name;
}

// write may take only part of the data, so the loop goes on from where it stopped. A return of 0
// counts as failure, or the loop could spin forever; size 0 succeeds without a call.
bool writeAll(int descriptor, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(descriptor, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= std::size_t(written);
    }
    return true;
}

// A link count above 1 means the same content can also be reached and changed under another name.
bool singleLinkRegular(const struct stat& status)
{
    return S_ISREG(status.st_mode) && status.st_nlink == 1;
}

} // namespace

FileDescriptor::~FileDescriptor()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

FileDescriptor::FileDescriptor(FileDescriptor&& other) noexcept
    : m_descriptor(other.m_descriptor)
{
    // The source must give up the number, or both destructors would close it.
    other.m_descriptor = -1;
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept
{
    // Without this test a self-move would close the descriptor and then lose it.
    if (this != &other) {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
        m_descriptor = other.m_descriptor;
        other.m_descriptor = -1;
    }
    return *this;
}

// "/a/b//" gives parent "/a" and last part "b"; "b" gives "." and "/b" gives "/". The path "/" and
// an empty path leave an empty last part and end as Unsafe.
OpenedDirectory openParentDirectory(const std::string& path, std::string* lastPart)
{
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    const std::size_t slash = trimmed.rfind('/');
    const std::string parent = slash == std::string::npos ? std::string(".")
                               : slash == 0               ? std::string("/")
                                                          : trimmed.substr(0, slash);
    *lastPart = slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
    OpenedDirectory result;
    if (lastPart->empty() || *lastPart == "." || *lastPart == "..") {
        result.outcome = OpenOutcome::Unsafe;
        return result;
    }
    result.directory = FileDescriptor(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // errno still comes from open here: the assignment replaced an empty descriptor and closed
    // nothing.
    if (!result.directory.valid())
        result.outcome = errno == ENOENT ? OpenOutcome::Missing : OpenOutcome::Failed;
    else
        result.outcome = OpenOutcome::Opened;
    return result;
}

OpenedDirectory openPrivateDirectory(int parent, const std::string& name, bool create)
{
    // The result is ignored because an existing directory is fine, and a failed creation shows up
    // in the open below.
    if (create)
        ::mkdirat(parent, name.c_str(), 0700);
    OpenedDirectory result;
    result.directory = FileDescriptor(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!result.directory.valid()) {
        const int error = errno;
        // O_NOFOLLOW with O_DIRECTORY turns down a symbolic link or a plain file with ELOOP or
        // ENOTDIR; both mean that something else occupies the name.
        result.outcome = error == ENOENT                        ? OpenOutcome::Missing
                         : (error == ELOOP || error == ENOTDIR) ? OpenOutcome::Unsafe
                                                                : OpenOutcome::Failed;
        return result;
    }
    struct stat status { };
    if (::fstat(result.directory.get(), &status) != 0 || !S_ISDIR(status.st_mode)) {
        // Dropping the descriptor keeps the rule that only Opened comes with a valid directory.
        result.directory = FileDescriptor();
        result.outcome = OpenOutcome::Unsafe;
        return result;
    }
    result.outcome = OpenOutcome::Opened;
    return result;
}

EntryKind probeEntry(int folder, const std::string& name)
{
    struct stat status { };
    if (::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? EntryKind::Missing : EntryKind::Failed;
    // Directories, symbolic links and files with several hard links all end up as Unsafe.
    return singleLinkRegular(status) ? EntryKind::RegularSingleLink : EntryKind::Unsafe;
}

// Must stay in step with temporaryName: nine prefix characters and six from the alphabet, 15 in
// all. ".storage-a1B2c3" matches, ".storage-a1B2c" does not.
bool isTemporaryName(const char* name)
{
    const std::size_t prefix = sizeof kTemporaryPrefix - 1;
    if (std::strncmp(name, kTemporaryPrefix, prefix) != 0 || std::strlen(name) != prefix + kTemporaryRandomLength)
        return false;
    return std::strspn(name + prefix, kTemporaryAlphabet) == kTemporaryRandomLength;
}

void removeTemporaryFiles(int folder)
{
    // Opening "." gives a listing position of its own, and closedir can close this descriptor
    // while the caller's stays open.
    const int own = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (own < 0)
        return;
    DIR* listing = ::fdopendir(own);
    if (!listing) {
        ::close(own);
        return;
    }
    // Names are copied first and removed afterwards, because removing entries during a listing
    // leaves it unspecified what readdir still returns.
    std::vector<std::string> temporaries;
    while (const dirent* entry = ::readdir(listing)) {
        if (isTemporaryName(entry->d_name))
            temporaries.emplace_back(entry->d_name);
    }
    for (const std::string& name : temporaries)
        ::unlinkat(own, name.c_str(), 0);
    ::closedir(listing);
}

FolderUsage measureFolder(int folder, const std::string& skip, std::int64_t entryLimit, std::int64_t byteLimit)
{
    FolderUsage usage;
    const int own = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (own < 0)
        return usage;
    DIR* listing = ::fdopendir(own);
    if (!listing) {
        ::close(own);
        return usage;
    }
    usage.readable = true;
    // The limits are tested before each read, so a total can end above its limit, which is how a
    // caller sees that it was passed: with entryLimit 10 counting stops at 11.
    while (usage.entries <= entryLimit && usage.bytes <= byteLimit) {
        // readdir returns null both at the end and on an error; only a cleared errno tells them
        // apart.
        errno = 0;
        const dirent* entry = ::readdir(listing);
        if (!entry) {
            usage.readable = errno == 0;
            break;
        }
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0 || skip == name || isTemporaryName(name))
            continue;
        // Directories, links and entries whose status cannot be read count as entries but add no
        // bytes.
        ++usage.entries;
        struct stat status { };
        if (::fstatat(own, name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(status.st_mode))
            usage.bytes += std::int64_t(status.st_size);
    }
    ::closedir(listing);
    return usage;
}

ReplaceOutcome replaceFile(int folder, const std::string& name, const char* data, std::size_t size,
                           const std::function<bool()>& cancelled)
{
    std::string temporary;
    FileDescriptor file;
    for (int attempt = 0; attempt < kTemporaryNameAttempts && !file.valid(); ++attempt) {
        temporary = temporaryName();
        file = FileDescriptor(
            ::openat(folder, temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        // Only a name already taken is worth another attempt; other errors would come back.
        if (!file.valid() && errno != EEXIST)
            return ReplaceOutcome::Failed;
    }
    if (!file.valid())
        return ReplaceOutcome::Failed;
    // The data must be on disk before the rename, or a crash could leave name pointing at
    // incomplete content.
    const bool written = writeAll(file.get(), data, size) && ::fsync(file.get()) == 0;
    // release comes first so that the destructor does not close the same number again; close
    // itself can report a late write error.
    const bool closed = ::close(file.release()) == 0;
    if (!written || !closed) {
        ::unlinkat(folder, temporary.c_str(), 0);
        return ReplaceOutcome::Failed;
    }
    if (cancelled && cancelled()) {
        ::unlinkat(folder, temporary.c_str(), 0);
        return ReplaceOutcome::Cancelled;
    }
    if (::renameat(folder, temporary.c_str(), folder, name.c_str()) != 0) {
        ::unlinkat(folder, temporary.c_str(), 0);
        return ReplaceOutcome::Failed;
    }
    // Makes the rename itself last through a crash. A Failed from here comes after the rename, so
    // name already refers to the new file.
    return ::fsync(folder) == 0 ? ReplaceOutcome::Replaced : ReplaceOutcome::Failed;
}

ReadOutcome readFile(int folder, const std::string& name, std::int64_t offset, std::int64_t length,
                     std::int64_t sizeLimit, std::vector<char>* data)
{
    data->clear();
    // O_NONBLOCK keeps the open from waiting for a writer when name is a FIFO, which the
    // regular-file check then refuses.
    const FileDescriptor file(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file.valid())
        return errno == ENOENT ? ReadOutcome::Missing : errno == ELOOP ? ReadOutcome::Unsafe : ReadOutcome::Failed;
    struct stat status { };
    if (::fstat(file.get(), &status) != 0)
        return ReadOutcome::Failed;
    if (!singleLinkRegular(status))
        return ReadOutcome::Unsafe;
    if (std::int64_t(status.st_size) > sizeLimit)
        return ReadOutcome::TooLarge;
    if (offset >= std::int64_t(status.st_size))
        return ReadOutcome::Read;
    // With 1000 bytes in the file, offset 900 and length 500 give 100. Neither offset nor length
    // may be negative.
    const std::int64_t wanted = std::min(length, std::int64_t(status.st_size) - offset);
    data->resize(std::size_t(wanted));
    std::int64_t done = 0;
    while (done < wanted) {
        const ssize_t got = ::pread(file.get(), data->data() + done, std::size_t(wanted - done), off_t(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return ReadOutcome::Failed;
        // The file became shorter after its size was taken; what was read so far is returned.
        if (got == 0)
            break;
        done += got;
    }
    data->resize(std::size_t(done));
    // The file may have grown during the read, so the limit is checked again on the same
    // descriptor.
    if (::fstat(file.get(), &status) != 0)
        return ReadOutcome::Failed;
    return std::int64_t(status.st_size) > sizeLimit ? ReadOutcome::TooLarge : ReadOutcome::Read;
}

} // namespace vc::platform
