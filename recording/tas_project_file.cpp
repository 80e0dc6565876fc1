// The ".vctas" project file: description, start state, the shared blocks of
// every stored version, then the current input and the variants, closed by a
// SHA-256 of everything before it.
#include "recording/tas_input_blocks.h"
#include "recording/tas_input_editor.h"

#include "app/failure.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QJsonDocument>
#include <QSaveFile>
#include <QtEndian>

#include <cstring>

#include <unordered_map>

using namespace tas_input;

namespace {

// Only the first 8 characters are written and compared, so the terminating zero of the literal
// never reaches the file.
constexpr char kMagic[] = "VCTAS001";
constexpr quint32 kDescriptionLimit = 4194304;
constexpr quint32 kStateLimit = 33554432;
// Record 0 is the current input, so a file can hold at most 32 variants.
constexpr quint32 kRecordLimit = 33;
constexpr quint32 kReferenceLimit = 5925;
constexpr quint32 kMarkLimit = 2048;
// This caps the UTF-8 bytes read for a mark text or name, while kTextLimit counts QString units.
// 128 units take at most 384 bytes, so a text within the unit limit also passes the byte limit.
constexpr quint32 kTextBytes = 512;
constexpr qsizetype kTextLimit = 128;
constexpr qint64 kSmallestFile = 52;
constexpr qint64 kLargestFile = 167772160;
constexpr int kDigestSize = 32;
// 8 length bytes + 8 * 2 pad bytes + 3 * 8 device bytes + 32 extension bytes + 1 event byte = 81.
// It must change together with encodeRun and decodeRun.
constexpr qsizetype kRunBytes = 81;

// Hashes exactly the bytes that pass through it.
class ProjectStream : public QIODevice {
public:
    // The inner device is borrowed and must outlive this object; both users declare it after their
    // file for that reason. Only the hash is owned.
    explicit ProjectStream(QIODevice* inner)
        : m_inner(inner)
        , m_hash(new QCryptographicHash(QCryptographicHash::Sha256))
    {
    }
    ~ProjectStream() override { delete m_hash; }

    // The digest depends on bytes arriving once and in order, so the device offers no seeking.
    bool isSequential() const override { return true; }
    QByteArray digest() const { return m_hash->result(); }

protected:
    qint64 readData(char* data, qint64 max) override
    {
        const qint64 got = m_inner->read(data, max);
        // Only the bytes really delivered are hashed, not the amount asked for. Errors (-1) and
        // end of file pass through to the caller unchanged.
        if (got > 0)
            m_hash->addData(QByteArrayView(data, got));
        return got;
    }

    qint64 writeData(const char* data, qint64 size) override
    {
        const qint64 written = m_inner->write(data, size);
        if (written > 0)
            m_hash->addData(QByteArrayView(data, written));
        return written;
    }

private:
    QIODevice* m_inner;
    QCryptographicHash* m_hash;
};

void writeBytes(QDataStream& stream, const QByteArray& bytes)
{
    // The format is a 4-byte length and then the raw bytes: "abc" takes 7 bytes, an empty array
    // just the 4 of the length.
    stream << quint32(bytes.size());
    if (!bytes.isEmpty())
        stream.writeRawData(bytes.constData(), int(bytes.size()));
}

bool readBytes(QDataStream& stream, QByteArray& bytes, quint32 maximum)
{
    quint32 length = 0;
    stream >> length;
    // The length comes from the file, so it is compared with the maximum before the resize; a
    // damaged value cannot trigger a huge allocation.
    if (stream.status() != QDataStream::Ok || length > maximum)
        return false;
    bytes.resize(qsizetype(length));
    if (length == 0)
        return true;
    // A short read counts as failure, although bytes has already been resized by then.
    return stream.readRawData(bytes.data(), int(length)) == int(length);
}

// One run as the file stores it: length, 8 pad words, 3 device words, the
// 32 extension bytes and the event byte, little-endian.
void encodeRun(const TasInputRun& run, char* at)
{
    // The caller must provide kRunBytes of space. The extension lands at offset 48 and the event
    // byte at offset 80.
    qToLittleEndian(qint64(run.length), at);
    at += 8;
    for (const quint16 word : run.input.buttons) {
        qToLittleEndian(word, at);
        at += 2;
    }
    for (const quint64 word : run.input.devices) {
        qToLittleEndian(word, at);
        at += 8;
    }
    std::memcpy(at, run.input.extension.data(), 32);
    at[32] = char(run.input.events);
}

bool decodeRun(const char* at, TasInputRun& run)
{
    const qint64 length = qFromLittleEndian<qint64>(at);
    at += 8;
    for (quint16& word : run.input.buttons) {
        word = qFromLittleEndian<quint16>(at);
        at += 2;
    }
    for (quint64& word : run.input.devices) {
        word = qFromLittleEndian<quint64>(at);
        at += 8;
    }
    std::memcpy(run.input.extension.data(), at, 32);
    run.input.events = quint8(at[32]);
    run.length = quint64(length);
    // The signed value is tested first, so a negative length is rejected before the cast could
    // turn it into a huge count. The run has been filled in even when this returns false, so
    // callers must drop it.
    return length >= 1 && quint64(length) <= TasInputEditor::frameLimit && run.input.isValid();
}

void writeSnapshot(QDataStream& stream, quint64 frame, const QString& name, const Snapshot& snapshot,
                   const std::unordered_map<const Block*, quint32>& index)
{
    stream << qint64(frame);
    writeBytes(stream, name.toUtf8());
    stream << quint32(snapshot.blocks.size());
    // Blocks are written as table positions, not contents. The index must cover every block of the
    // snapshot, because at() throws for an unknown one.
    for (const BlockRef& ref : snapshot.blocks)
        stream << index.at(ref.block.get());
    stream << quint32(snapshot.marks.size());
    for (const TasMark& mark : snapshot.marks) {
        stream << qint64(mark.frame);
        writeBytes(stream, mark.text.toUtf8());
    }
}

bool saveFailed(QString* error)
{
    return failText(error, "Не удалось сохранить проект TAS.");
}

} // namespace

bool TasInputEditor::saveProject(const std::shared_ptr<const Frozen>& frozen, const QString& path, QString* error)
{
    if (!frozen || !path.endsWith(QStringLiteral(".vctas"), Qt::CaseInsensitive))
        return failText(error, "Для проекта нужен файл .vctas.");
    // QSaveFile collects the output in a temporary file and replaces the target only in commit().
    // Each early return below therefore leaves an existing project as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return saveFailed(error);
    ProjectStream hashing(&file);
    hashing.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    QDataStream stream(&hashing);
    stream.setByteOrder(QDataStream::LittleEndian);

    stream.writeRawData(kMagic, 8);
    writeBytes(stream, QJsonDocument(frozen->description).toJson(QJsonDocument::Compact));
    writeBytes(stream, frozen->startState);

    // The current input must come first: the table follows this order, and the reader takes record
    // 0 as the current input.
    std::vector<const Snapshot*> stored {frozen->current.get()};
    for (const Variant& variant : frozen->variants)
        stored.push_back(variant.snapshot.get());
    std::unordered_map<const Block*, quint32> index;
    std::vector<const Block*> blocks;
    for (const Snapshot* snapshot : stored) {
        for (const BlockRef& ref : snapshot->blocks) {
            // emplace reports false for a block seen before, so a block shared by several versions
            // is stored once. If the current input uses A, B and a variant uses A, C, the table is
            // A, B, C and the records hold 0, 1 and 0, 2.
            if (index.emplace(ref.block.get(), quint32(blocks.size())).second)
                blocks.push_back(ref.block.get());
        }
    }
    stream << quint32(blocks.size());
    // Each block is encoded in memory and passes the hash in one pass.
    QByteArray encoded;
    for (const Block* block : blocks) {
        // The buffer is reused and resized to the exact size of each block, for example 4 + 128 *
        // 81 = 10372 bytes for a full one. Unused run slots are not written.
        encoded.resize(4 + qsizetype(block->runCount) * kRunBytes);
        qToLittleEndian(quint32(block->runCount), encoded.data());
        for (quint64 r = 0; r < block->runCount; ++r)
            encodeRun(block->runs[r], encoded.data() + 4 + qsizetype(r) * kRunBytes);
        stream.writeRawData(encoded.constData(), int(encoded.size()));
    }
    stream << quint32(stored.size());
    writeSnapshot(stream, frozen->currentFrame, QString(), *frozen->current, index);
    for (const Variant& variant : frozen->variants)
        writeSnapshot(stream, variant.frame, variant.name, *variant.snapshot, index);

    // Write errors inside the helpers are not reported one by one; the stream keeps its first
    // error status, which is checked here before anything is committed.
    if (stream.status() != QDataStream::Ok)
        return saveFailed(error);
    const QByteArray digest = hashing.digest();
    // The digest goes straight to the file, bypassing the hashing device, so it does not become
    // part of its own input.
    if (file.write(digest) != kDigestSize || !file.commit())
        return saveFailed(error);
    if (error)
        error->clear();
    return true;
}

namespace {

bool damaged(QString* error)
{
    return failText(error, "Повреждённый или слишком большой проект TAS.");
}

bool readText(QDataStream& stream, QString& text)
{
    QByteArray bytes;
    if (!readBytes(stream, bytes, kTextBytes))
        return false;
    text = QString::fromUtf8(bytes);
    return true;
}

// One snapshot record; the blocks come from the table read before.
bool readSnapshot(QDataStream& stream, TasInputEditor::State& state,
                  const std::vector<std::shared_ptr<const Block>>& table, quint64& frame, QString& name,
                  SnapshotPtr& result)
{
    qint64 storedFrame = 0;
    quint32 references = 0;
    stream >> storedFrame;
    if (!readText(stream, name))
        return false;
    stream >> references;
    if (stream.status() != QDataStream::Ok || storedFrame < 0 || references > kReferenceLimit)
        return false;
    // The snapshot is created with the accounting of the state being loaded, so the memory check
    // at the end can take it into account.
    auto snapshot = std::make_shared<Snapshot>(state.accounting);
    snapshot->blocks.reserve(references);
    quint64 frames = 0;
    quint64 runs = 0;
    for (quint32 i = 0; i < references; ++i) {
        quint32 index = 0;
        stream >> index;
        if (stream.status() != QDataStream::Ok || index >= table.size())
            return false;
        frames += table[index]->frameCount;
        runs += table[index]->runCount;
        // Checking after every block keeps the sum small: it is at most the limit plus one block,
        // so it cannot wrap.
        if (frames > TasInputEditor::frameLimit)
            return false;
        snapshot->blocks.push_back({table[index], 0});
    }
    // A stored frame equal to the frame count is allowed, meaning the position just past the last
    // frame. The run total needs its own check, since 5925 references to full blocks would give
    // 758400 runs, above runLimit.
    if (quint64(storedFrame) > frames || runs > TasInputEditor::runLimit)
        return false;
    quint32 markCount = 0;
    stream >> markCount;
    if (stream.status() != QDataStream::Ok || markCount > kMarkLimit)
        return false;
    snapshot->marks.reserve(markCount);
    quint64 previous = 0;
    for (quint32 i = 0; i < markCount; ++i) {
        qint64 markFrame = 0;
        QString text;
        stream >> markFrame;
        // Marks must lie within 0 to the frame count, must not go backwards and must have a text.
        // With 100 frames, a mark at 100 is accepted and one at 101 fails the load.
        if (!readText(stream, text) || markFrame < 0 || quint64(markFrame) > frames || quint64(markFrame) < previous
            || text.isEmpty() || text.size() > kTextLimit)
            return false;
        previous = quint64(markFrame);
        snapshot->marks.push_back({previous, text});
    }
    snapshot->finish();
    if (snapshotSize(*snapshot) > TasInputEditor::snapshotLimit || state.memoryUsage() > state.budget)
        return false;
    // frame and result are set only after all checks have passed; name may already be changed on
    // failure.
    frame = quint64(storedFrame);
    result = std::move(snapshot);
    return true;
}

bool readBody(QFile& file, TasInputEditor::State& state, quint64& currentFrame)
{
    ProjectStream hashing(&file);
    // Unbuffered matters here: with read-ahead, the hash would take in bytes the parser had not
    // yet consumed, even the stored digest, and file.pos() would no longer mark the end of the
    // parsed data.
    hashing.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    QDataStream stream(&hashing);
    stream.setByteOrder(QDataStream::LittleEndian);

    char magic[8] = {};
    if (stream.readRawData(magic, 8) != 8 || QByteArrayView(magic, 8) != QByteArrayView(kMagic, 8))
        return false;
    QByteArray description;
    if (!readBytes(stream, description, kDescriptionLimit) || !readBytes(stream, state.startState, kStateLimit)
        || state.startState.isEmpty())
        return false;
    const QJsonDocument document = QJsonDocument::fromJson(description);
    if (!document.isObject())
        return false;
    state.description = document.object();

    quint32 blockCount = 0;
    stream >> blockCount;
    // The count is limited by how many blocks the budget can pay for, before the table is reserved
    // or any block is allocated.
    if (stream.status() != QDataStream::Ok || qint64(blockCount) > state.budget / TasInputEditor::blockCharge)
        return false;
    std::vector<std::shared_ptr<const Block>> table;
    table.reserve(blockCount);
    QByteArray encoded;
    for (quint32 b = 0; b < blockCount; ++b) {
        auto block = std::make_shared<Block>(state.accounting);
        quint32 runCount = 0;
        stream >> runCount;
        if (stream.status() != QDataStream::Ok || runCount < 1 || runCount > TasInputEditor::blockRuns)
            return false;
        encoded.resize(qsizetype(runCount) * kRunBytes);
        if (stream.readRawData(encoded.data(), int(encoded.size())) != int(encoded.size()))
            return false;
        for (quint32 r = 0; r < runCount; ++r) {
            TasInputRun& run = block->runs[r];
            // decodeRun must succeed first, as it sets run.length. The limit is compared by
            // subtraction so that nothing can overflow: with 999999990 frames already in the
            // block, a run of 11 is refused because only 10 remain.
            if (!decodeRun(encoded.constData() + qsizetype(r) * kRunBytes, run)
                || run.length > TasInputEditor::frameLimit - block->frameCount)
                return false;
            block->frameCount += run.length;
        }
        block->runCount = runCount;
        table.push_back(std::move(block));
    }

    quint32 records = 0;
    stream >> records;
    // At least one record is required, which guarantees that state.current is set when this
    // function succeeds; loadProject dereferences it.
    if (stream.status() != QDataStream::Ok || records < 1 || records > kRecordLimit)
        return false;
    for (quint32 i = 0; i < records; ++i) {
        quint64 frame = 0;
        QString name;
        SnapshotPtr snapshot;
        if (!readSnapshot(stream, state, table, frame, name, snapshot))
            return false;
        if (i == 0) {
            state.current = std::move(snapshot);
            currentFrame = frame;
            continue;
        }
        if (name.trimmed().isEmpty() || name.size() > kTextLimit)
            return false;
        // Variant ids are not stored in the file. They are handed out anew in file order, so an id
        // from before a save must not be used after loading.
        state.variants.push_back({state.nextVariantId++, frame, name, std::move(snapshot)});
    }
    // Exactly the digest must remain, so extra data after the last record is rejected as well as a
    // cut-off file.
    if (stream.status() != QDataStream::Ok || file.pos() + kDigestSize != file.size())
        return false;
    // The digest is read from the file directly, so it is not hashed. It can be compared only now,
    // after everything was parsed, which is why each field above is checked on its own.
    return file.read(kDigestSize) == hashing.digest();
}

} // namespace

bool TasInputEditor::loadProject(const QString& path, quint64& currentFrame, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() < kSmallestFile || file.size() > kLargestFile)
        return damaged(error);
    // Loading fills a separate state with the same limits. On failure it is discarded, and the
    // open project and currentFrame stay untouched.
    auto fresh = std::make_unique<State>(m_state->budget, m_state->maxUndo);
    quint64 frame = 0;
    if (!readBody(file, *fresh, frame))
        return damaged(error);
    // This must run before m_state is replaced, because the generation and frameCount() still
    // describe the old project. If 300 frames at generation 7 give way to 500, the change is {8,
    // 0, 300, 500}: the whole input was replaced.
    fresh->change = {m_state->change.generation + 1, 0, frameCount(), fresh->current->frameCount};
    m_state = std::move(fresh);
    currentFrame = frame;
    if (error)
        error->clear();
    return true;
}
