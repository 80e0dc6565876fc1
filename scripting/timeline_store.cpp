/*
 * Keeps timeline values in id order and converts them to one binary blob and back. A new entry or
 * a changed value marks the store dirty; save then builds a blob and hands out that same one until
 * the next change. A restore has parse check the whole blob before it touches an entry, then
 * matches by id, version and digest. While the store is not dirty, m_lastBlob encodes the current
 * values, which both save and the short path in restore rely on.
 */
#include "scripting/timeline_store.h"

#include "scripting/timeline_codec.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace {

constexpr char kMagic[] = "VCLT";
constexpr int kDigestBytes = 32;

// Compares bytes as unsigned, so that the order does not depend on whether char is signed. define
// sorts by it and parse demands it.
bool byteLess(const QByteArray& a, const QByteArray& b)
{
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return quint8(x) < quint8(y); });
}

} // namespace

bool TimelineStore::isValidId(const QByteArray& id)
{
    if (id.isEmpty() || id.size() > kMaxIdBytes)
        return false;
    return std::all_of(id.begin(), id.end(), [](char c) { return quint8(c) >= 0x20 && quint8(c) <= 0x7E; });
}

// Each entry is a length byte, the id, the digest, a 4-byte version, a 2-byte value length and the
// value. With entries null it only validates; on failure entries may already hold those read so
// far.
bool TimelineStore::parse(const QByteArray& blob, std::vector<BlobEntry>* entries)
{
    if (blob.isEmpty())
        return true;
    if (blob.size() > kMaxBlobBytes || blob.size() < 6 || std::memcmp(blob.constData(), kMagic, 4) != 0
        || quint8(blob[4]) != 1)
        return false;
    const int count = quint8(blob[5]);
    if (count < 1 || count > kMaxEntries)
        return false;
    const char* data = blob.constData();
    qsizetype at = 6;
    QByteArray previous;
    for (int i = 0; i < count; ++i) {
        if (blob.size() - at < 1)
            return false;
        const qsizetype idLength = quint8(data[at++]);
        // Covers everything up to the value at once, so the reads below stay inside the blob: an
        // id of 4 bytes needs 4 + 32 + 6 = 42 more.
        if (blob.size() - at < idLength + kDigestBytes + 6)
            return false;
        BlobEntry entry;
        entry.id = QByteArray(data + at, idLength);
        at += idLength;
        // Strictly rising ids also rule out duplicates.
        if (!isValidId(entry.id) || (i > 0 && !byteLess(previous, entry.id)))
            return false;
        entry.digest = QByteArray(data + at, kDigestBytes);
        at += kDigestBytes;
        entry.version = qFromLittleEndian<qint32>(data + at);
        at += 4;
        const qsizetype valueLength = qFromLittleEndian<quint16>(data + at);
        at += 2;
        if (entry.version < 1 || valueLength > TimelineCodec::kMaxBytes || blob.size() - at < valueLength)
            return false;
        entry.value = QByteArray(data + at, valueLength);
        at += valueLength;
        if (!TimelineCodec::isValid(entry.value))
            return false;
        previous = entry.id;
        if (entries)
            entries->push_back(std::move(entry));
    }
    // Bytes left over after the last entry make the blob invalid.
    return at == blob.size();
}

bool TimelineStore::isValidBlob(const QByteArray& blob)
{
    return parse(blob, nullptr);
}

TimelineStore::Entry* TimelineStore::find(const QByteArray& id)
{
    for (Entry& entry : m_entries) {
        if (entry.id == id)
            return &entry;
    }
    return nullptr;
}

const TimelineStore::Entry* TimelineStore::find(const QByteArray& id) const
{
    return const_cast<TimelineStore*>(this)->find(id);
}

// Expects an id that is not held yet: it inserts without looking for one, and a repeated id would
// give a blob that parse refuses. The value also becomes the default that restore and
// resetToDefaults fall back on.
void TimelineStore::define(const QByteArray& id, qint32 version, const QByteArray& sourceDigest,
                           const QByteArray& value)
{
    Entry entry {id, version, sourceDigest, value, value, Current};
    const auto place = std::lower_bound(m_entries.begin(), m_entries.end(), id,
                                        [](const Entry& held, const QByteArray& key) { return byteLess(held.id, key); });
    m_entries.insert(place, std::move(entry));
    m_dirty = true;
}

void TimelineStore::set(const QByteArray& id, const QByteArray& value)
{
    if (Entry* entry = find(id))
        applyValue(*entry, value, Current);
}

void TimelineStore::applyValue(Entry& entry, const QByteArray& value, int status)
{
    if (entry.value != value) {
        entry.value = value;
        m_dirty = true;
    }
    entry.status = status;
}

QByteArray TimelineStore::currentValue(const QByteArray& id) const
{
    const Entry* entry = find(id);
    return entry ? entry->value : QByteArray();
}

const char* TimelineStore::statusName(const QByteArray& id) const
{
    // Indexed by Status, so the order must follow the enum.
    static constexpr const char* names[] = {"current", "restored", "missing", "incompatible", "reset"};
    const Entry* entry = find(id);
    return entry ? names[entry->status] : "";
}

void TimelineStore::remove(const QByteArray& id)
{
    std::erase_if(m_entries, [&id](const Entry& entry) { return entry.id == id; });
    if (m_entries.empty()) {
        // An empty store saves as an empty blob, since parse refuses a header with count 0.
        m_dirty = false;
        m_lastBlob = QByteArray();
    } else {
        m_dirty = true;
    }
}

QByteArray TimelineStore::save() const
{
    if (!m_dirty)
        return m_lastBlob;
    qsizetype size = 6;
    for (const Entry& entry : m_entries)
        size += 1 + entry.id.size() + entry.digest.size() + 6 + entry.value.size();
    QByteArray blob;
    blob.reserve(size);
    blob.append(kMagic, 4);
    blob.append(char(1));
    blob.append(char(m_entries.size()));
    for (const Entry& entry : m_entries) {
        blob.append(char(entry.id.size()));
        blob.append(entry.id);
        blob.append(entry.digest);
        char number[4];
        qToLittleEndian<qint32>(entry.version, number);
        blob.append(number, 4);
        qToLittleEndian<quint16>(quint16(entry.value.size()), number);
        blob.append(number, 2);
        blob.append(entry.value);
    }
    m_lastBlob = blob;
    m_dirty = false;
    return m_lastBlob;
}

bool TimelineStore::restore(const QByteArray& blob)
{
    if (blob.isEmpty()) {
        for (Entry& entry : m_entries)
            applyValue(entry, entry.defaultValue, Missing);
        return true;
    }
    // The same buffer as the last blob with no change since means the values already match, so
    // only the statuses are set. Equal bytes in another buffer take the full path.
    if (!m_dirty && blob.constData() == m_lastBlob.constData() && blob.size() == m_lastBlob.size()) {
        for (Entry& entry : m_entries)
            entry.status = Restored;
        return true;
    }
    std::vector<BlobEntry> parsed;
    if (!parse(blob, &parsed))
        return false;
    size_t matched = 0;
    for (Entry& entry : m_entries) {
        const auto found = std::find_if(parsed.begin(), parsed.end(),
                                        [&entry](const BlobEntry& held) { return held.id == entry.id; });
        if (found == parsed.end())
            applyValue(entry, entry.defaultValue, Missing);
        else if (found->version != entry.version || found->digest != entry.digest)
            applyValue(entry, entry.defaultValue, Incompatible);
        else {
            applyValue(entry, found->value, Restored);
            ++matched;
        }
    }
    // Only when blob and store pair up completely can the blob stand in for what save would build.
    if (parsed.size() == matched && matched == m_entries.size()) {
        m_lastBlob = blob;
        m_dirty = false;
    }
    return true;
}

void TimelineStore::resetToDefaults()
{
    for (Entry& entry : m_entries)
        applyValue(entry, entry.defaultValue, Reset);
}
