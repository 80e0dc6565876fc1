/*
 * Gives each script a private folder of small files, read and written on one background thread so
 * that the caller does not wait for the disk. A read or write becomes a request that passes a
 * per-script and a global limit, enters the worker's queue and is polled by id through result
 * until done. The script's side and the worker share ownership of a request, and the done flag
 * hands its data and error from the worker back to the script's side. Destroying a ScriptStorage
 * cancels its requests, and each request returns its share of the global limits when its last
 * owner lets go.
 */
#include "scripting/script_storage.h"

#include "platform/storage_files.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace vp = vc::platform;

namespace {

constexpr const char* kUnsafeDirectory = "script storage directory is unavailable or unsafe";
constexpr const char* kUnsafeFile = "unsafe script storage file";
constexpr const char* kFileNotFound = "file not found";
constexpr const char* kReadFailed = "script storage read failed";
constexpr const char* kWriteFailed = "script storage write failed";
constexpr const char* kTooLarge = "script storage file exceeds 1 MiB";
constexpr const char* kCancelled = "script storage request cancelled";
constexpr const char* kQueueFull = "script storage queue is full";
constexpr const char* kFolderFull = "script storage folder is full: 1024 files and 64 MiB at most";
constexpr const char* kUnknown = "unknown storage request";
constexpr const char* kPending = "pending";

} // namespace

// Owned jointly by the ScriptStorage and its requests, so the worker can still use it after the
// ScriptStorage is gone. The first three strings are set before any request exists and not changed
// later, so they need no lock.
struct StorageShared {
    QString root;
    QString scriptPath;
    QString identity;
    // Computed and read on the worker thread only.
    QString folder;
    bool swept = false;
};

// The submitter fills the plain fields before queueing, the worker alone uses them until it sets
// done, and from then on they are only read. Just the two flags are touched from both sides at
// once.
struct StorageRequest {
    ~StorageRequest();

    // 0 until submit admits the request; the destructor relies on this.
    quint64 id = 0;
    qint64 cost = 0;
    std::shared_ptr<StorageShared> shared;
    QByteArray name;
    QByteArray data;
    // Points to one of the constant messages above, so it needs no freeing and can cross threads.
    const char* error = nullptr;
    qint32 offset = 0;
    qint32 length = 0;
    bool write = false;
    std::atomic<bool> cancelled {false};
    std::atomic<bool> done {false};
};

namespace {

void runStorageRequest(StorageRequest& request);

// One thread that runs the requests of every script in submission order; at
// exit it finishes what is queued.
class StorageWorker {
public:
    StorageWorker()
        : m_thread([this] { run(); })
    {
    }
    // Clears the hold as well as asking for the stop, so a held queue is also run to its end
    // before the join returns.
    ~StorageWorker()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stopping = true;
            m_held = false;
        }
        m_wake.notify_one();
        m_thread.join();
    }

    void setHeld(bool held)
    {
        {
            const std::lock_guard lock(m_mutex);
            m_held = held;
        }
        m_wake.notify_all();
    }

    // Waits for an empty queue and for the request in progress. While the worker is held with
    // requests queued, this does not return until another thread lifts the hold.
    void waitUntilIdle()
    {
        std::unique_lock lock(m_mutex);
        m_idle.wait(lock, [this] { return m_queue.empty() && !m_running; });
    }

    // The push is done under the lock and the wake-up after it, so the woken thread does not run
    // straight into a held mutex.
    void queue(std::shared_ptr<StorageRequest> request)
    {
        {
            const std::lock_guard lock(m_mutex);
            m_queue.push_back(std::move(request));
        }
        m_wake.notify_one();
    }

private:
    void run()
    {
        for (;;) {
            std::shared_ptr<StorageRequest> request;
            {
                std::unique_lock lock(m_mutex);
                // Cleared under the lock on each round, before sleeping, so waitUntilIdle sees the
                // end of the last request. Its waiters test the queue again themselves, as more
                // may be waiting.
                m_running = false;
                m_idle.notify_all();
                m_wake.wait(lock, [this] { return m_stopping || (!m_held && !m_queue.empty()); });
                // The wait ends with an empty queue only when stopping. If requests remain, they
                // are run one by one first, and the thread leaves on the round that finds none.
                if (m_queue.empty())
                    return;
                request = std::move(m_queue.front());
                m_queue.pop_front();
                m_running = true;
            }
            runStorageRequest(*request);
            // Drops the worker's reference with the mutex free and before the next round reports
            // idle. If it was the last one, the request's destructor runs here and takes the
            // admission lock.
            request.reset();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<std::shared_ptr<StorageRequest>> m_queue;
    bool m_stopping = false;
    bool m_held = false;
    bool m_running = false;
    // Declared last because the thread starts in the constructor and uses the mutex, conditions
    // and flags at once; they must be initialized before it.
    std::thread m_thread;
};

// What all scripts' requests alive hold; the worker is declared last so that
// it finishes, releasing its requests, before the counters go.
struct StorageAdmission {
    std::mutex mutex;
    qint64 alive = 0;
    qint64 cost = 0;
    quint64 lastId = 0;
    StorageWorker worker;
};

StorageAdmission& admission()
{
    // Built on first use, which also starts the worker thread; C++ makes this initialization
    // happen once even with several threads.
    static StorageAdmission instance;
    return instance;
}

std::string nativePath(const QString& path)
{
    return QFile::encodeName(QDir::toNativeSeparators(path)).toStdString();
}

// For a read, a missing directory just means the file was never written, so it is reported as file
// not found. A write asks for the directories to be created, so there a missing one is an error of
// the directory.
const char* directoryError(vp::OpenOutcome outcome, bool write)
{
    return !write && outcome == vp::OpenOutcome::Missing ? kFileNotFound : kUnsafeDirectory;
}

// The script's folder, created for a write; null with request.error set.
vp::FileDescriptor openScriptFolder(StorageRequest& request)
{
    // The folder name is worked out once and kept, since it can need file system lookups and a
    // hash.
    StorageShared& shared = *request.shared;
    if (shared.folder.isEmpty())
        shared.folder = ScriptStorage::folderName(shared.identity, shared.scriptPath);
    std::string rootName;
    vp::OpenedDirectory parent = vp::openParentDirectory(nativePath(shared.root), &rootName);
    if (parent.outcome != vp::OpenOutcome::Opened) {
        request.error = directoryError(parent.outcome, request.write);
        return {};
    }
    // Each level is opened relative to the descriptor of the one above, not by its full path
    // again, so a path changed in between does not redirect the later steps.
    vp::OpenedDirectory root = vp::openPrivateDirectory(parent.directory.get(), rootName, request.write);
    if (root.outcome != vp::OpenOutcome::Opened) {
        request.error = directoryError(root.outcome, request.write);
        return {};
    }
    vp::OpenedDirectory folder
        = vp::openPrivateDirectory(root.directory.get(), nativePath(shared.folder), request.write);
    if (folder.outcome != vp::OpenOutcome::Opened) {
        request.error = directoryError(folder.outcome, request.write);
        return {};
    }
    // A write cut short by a crash leaves its temporary file: the script's
    // first request of a run removes them.
    if (!shared.swept) {
        // Requests run one at a time on the worker, so no write of this process is using a
        // temporary file in the folder at this moment.
        vp::removeTemporaryFiles(folder.directory.get());
        shared.swept = true;
    }
    return std::move(folder.directory);
}

void writeRequest(StorageRequest& request, int folder, const std::string& name)
{
    const vp::EntryKind target = vp::probeEntry(folder, name);
    // Only a new name or a regular file with a single link may be replaced; anything else under
    // the name, such as a directory, is refused untouched.
    if (target != vp::EntryKind::Missing && target != vp::EntryKind::RegularSingleLink) {
        request.error = kUnsafeFile;
        return;
    }
    const qint64 size = request.data.size();
    const vp::FolderUsage usage
        = vp::measureFolder(folder, name, ScriptStorage::kMaxFolderFiles - 1, ScriptStorage::kMaxFolderBytes - size);
    if (!usage.readable) {
        request.error = kWriteFailed;
        return;
    }
    // Counts the file to be written on top of the measured use. With the 1024 files named in the
    // message, 1023 entries leave room for this one and 1024 do not.
    if (usage.entries + 1 > ScriptStorage::kMaxFolderFiles || usage.bytes + size > ScriptStorage::kMaxFolderBytes) {
        request.error = kFolderFull;
        return;
    }
    // The callback lets a write already under way notice that its ScriptStorage was destroyed.
    const vp::ReplaceOutcome outcome
        = vp::replaceFile(folder, name, request.data.constData(), std::size_t(size),
                          [&request] { return request.cancelled.load(std::memory_order_relaxed); });
    if (outcome == vp::ReplaceOutcome::Cancelled)
        request.error = kCancelled;
    else if (outcome == vp::ReplaceOutcome::Failed)
        request.error = kWriteFailed;
    // The bytes are no longer needed, and clearing them keeps a finished write from returning its
    // own data through result. The request's cost stays charged until it is destroyed.
    request.data.clear();
}

void readRequest(StorageRequest& request, int folder, const std::string& name)
{
    std::vector<char> bytes;
    switch (vp::readFile(folder, name, request.offset, request.length, ScriptStorage::kMaxFileBytes, &bytes)) {
    case vp::ReadOutcome::Read:
        request.data = QByteArray(bytes.data(), qsizetype(bytes.size()));
        return;
    case vp::ReadOutcome::Missing:
        request.error = kFileNotFound;
        return;
    case vp::ReadOutcome::Unsafe:
        request.error = kUnsafeFile;
        return;
    case vp::ReadOutcome::TooLarge:
        request.error = kTooLarge;
        return;
    case vp::ReadOutcome::Failed:
        request.error = kReadFailed;
        return;
    }
}

void runStorageRequest(StorageRequest& request)
{
    // Leaves done unset. The flag comes from the ScriptStorage destructor, after which nobody can
    // ask for the result.
    if (request.cancelled.load(std::memory_order_relaxed))
        return;
    try {
        const vp::FileDescriptor folder = openScriptFolder(request);
        if (folder.valid()) {
            request.error = nullptr;
            if (!request.cancelled.load(std::memory_order_relaxed)) {
                const std::string name = request.name.toStdString();
                if (request.write)
                    writeRequest(request, folder.get(), name);
                else
                    readRequest(request, folder.get(), name);
            }
        }
    } catch (...) {
        // An exception leaving the thread function would end the whole process, so one such as a
        // failed allocation becomes an ordinary request error.
        request.error = request.write ? kWriteFailed : kReadFailed;
    }
    // Must come last: the release store makes the data and error written above visible to a thread
    // that reads done with acquire.
    request.done.store(true, std::memory_order_release);
}

} // namespace

StorageRequest::~StorageRequest()
{
    // A request refused by submit was never counted, so it must not lower the totals.
    if (id == 0)
        return;
    StorageAdmission& state = admission();
    // Takes the admission lock, so the last reference to an admitted request must not be dropped
    // while holding it.
    const std::lock_guard lock(state.mutex);
    --state.alive;
    state.cost -= cost;
}

ScriptStorage::ScriptStorage(const QString& storageRoot, const QString& scriptPath, const QString& storageIdentity)
    : m_shared(std::make_shared<StorageShared>())
{
    m_shared->root = storageRoot;
    m_shared->scriptPath = scriptPath;
    m_shared->identity = storageIdentity;
}

ScriptStorage::~ScriptStorage()
{
    // Does not wait for the worker. Queued requests are skipped when their turn comes, and the
    // worker's own references keep them valid until then.
    for (const std::shared_ptr<StorageRequest>& request : std::as_const(m_requests))
        request->cancelled.store(true, std::memory_order_relaxed);
}

quint64 ScriptStorage::read(QByteArray name, qint32 offset, qint32 length, const char** error)
{
    auto request = std::make_shared<StorageRequest>();
    request->name = std::move(name);
    request->offset = offset;
    request->length = length;
    // The bytes asked for are charged up front, since the result may hold that many.
    request->cost = length;
    return submit(std::move(request), error);
}

quint64 ScriptStorage::write(QByteArray name, QByteArray data, const char** error)
{
    auto request = std::make_shared<StorageRequest>();
    request->name = std::move(name);
    // Read before the move on the next line, which leaves data without its contents.
    request->cost = data.size();
    request->data = std::move(data);
    request->write = true;
    return submit(std::move(request), error);
}

// Returns the new id, or 0 with *error set; a refused request leaves no trace in the counts or the
// queue.
quint64 ScriptStorage::submit(std::shared_ptr<StorageRequest> request, const char** error)
{
    if (m_shared->root.isEmpty() || m_shared->scriptPath.isEmpty()) {
        *error = kUnsafeDirectory;
        return 0;
    }
    // Finished requests count too until remove is called, so a script that does not collect its
    // results runs into this limit.
    if (m_requests.size() >= kMaxRequestsPerScript) {
        *error = kQueueFull;
        return 0;
    }
    StorageAdmission& state = admission();
    {
        const std::lock_guard lock(state.mutex);
        // Compared by subtraction, so a large cost cannot overflow a sum. Test and increase share
        // one lock, or two submitters could both take the last place.
        if (state.alive >= kMaxAliveRequests || request->cost > kMaxQueuedBytes - state.cost) {
            *error = kQueueFull;
            return 0;
        }
        ++state.alive;
        state.cost += request->cost;
        request->id = ++state.lastId;
    }
    request->shared = m_shared;
    // The id is copied and the map given its own reference first, because the move into the queue
    // empties this pointer.
    const quint64 id = request->id;
    m_requests.insert(id, request);
    state.worker.queue(std::move(request));
    return id;
}

void ScriptStorage::holdWorker(bool held)
{
    admission().worker.setHeld(held);
}

void ScriptStorage::waitForWorker()
{
    admission().worker.waitUntilIdle();
}

// Can be called again and again, as it only copies; the request stays until remove. An unknown id
// and a pending one both come back with done unset and differ in the error text.
StorageResult ScriptStorage::result(quint64 id) const
{
    StorageResult outcome;
    const auto found = m_requests.constFind(id);
    if (found == m_requests.cend()) {
        outcome.error = kUnknown;
        return outcome;
    }
    const StorageRequest& request = **found;
    // Until this acquire load gives true the worker may still be writing error and data, so they
    // must not be read earlier.
    if (!request.done.load(std::memory_order_acquire)) {
        outcome.error = kPending;
        return outcome;
    }
    outcome.error = request.error;
    outcome.data = request.data;
    outcome.writeSucceeded = !request.error && request.write;
    outcome.done = true;
    return outcome;
}

void ScriptStorage::remove(quint64 id)
{
    const auto found = m_requests.constFind(id);
    // A request still pending is left in place and keeps its slot; the caller has to remove it
    // again once it is done.
    if (found != m_requests.cend() && (*found)->done.load(std::memory_order_acquire))
        m_requests.erase(found);
}

// Accepts names that mean the same plain file on the supported file systems: ASCII letters,
// digits, dot, dash and underscore. With no separators allowed, a name cannot leave the script's
// folder.
bool ScriptStorage::isPortableName(std::string_view name)
{
    if (name.empty() || name.size() > size_t(kMaxNameBytes))
        return false;
    const auto alphanumeric
        = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); };
    for (char c : name) {
        if (!alphanumeric(c) && c != '.' && c != '-' && c != '_')
            return false;
    }
    // A leading letter or digit rules out ".", ".." and hidden files; Windows drops a trailing
    // dot, so "a." would collide with "a".
    if (!alphanumeric(name.front()) || name.back() == '.')
        return false;
    // Windows reserves device names in any case and with any extension, so the part before the
    // first dot is compared in upper case: "con.txt" gives CON and is refused.
    std::string stem(name.substr(0, name.find('.')));
    for (char& c : stem)
        c = (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
    if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL")
        return false;
    // "com1.dat" is refused, while "com10" has a stem of five characters and passes.
    const bool numberedDevice
        = stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) && stem[3] >= '0' && stem[3] <= '9';
    return !numberedDevice;
}

// Without an identity the script's resolved path is the key, so moving the script gives it another
// folder, while a link to it leads to the same one.
QString ScriptStorage::folderName(const QString& storageIdentity, const QString& scriptPath)
{
    QString key = storageIdentity;
    if (key.isEmpty()) {
        const QFileInfo script(scriptPath);
        key = script.canonicalFilePath();
        // canonicalFilePath is empty when the file does not exist, so the absolute path stands in.
        if (key.isEmpty())
            key = script.absoluteFilePath();
    }
    key = QDir::cleanPath(QDir::fromNativeSeparators(key));
    const QByteArray digest = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex();
    // The readable part is only a help for people; the digest of the whole key tells apart scripts
    // with equal names. A key of "/a/My Script.lua" gives "my-script-" and 64 hex digits, and the
    // name has at most 32 + 1 + 64 = 97 characters.
    QString base = QFileInfo(key).completeBaseName().left(32);
    for (QChar& unit : base) {
        const char16_t c = unit.unicode();
        const bool plain = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
        if (!plain)
            unit = QLatin1Char('-');
    }
    return base.toLower() + QLatin1Char('-') + QString::fromLatin1(digest);
}
