#pragma once

#include <QByteArray>

#include <vector>

// The scripts' timeline values, one entry per declaring script, as one blob
// ("VCLT") kept beside every restorable state. Saving while nothing changed
// hands out the last blob again; a restore applies a blob's matching values
// and the defaults elsewhere, with a status per entry.
class TimelineStore {
public:
    enum Status : int { Current = 0, Restored = 1, Missing = 2, Incompatible = 3, Reset = 4 };

    static constexpr qsizetype kMaxBlobBytes = 262144;
    static constexpr int kMaxEntries = 8;
    static constexpr qsizetype kMaxIdBytes = 64;

    static bool isValidId(const QByteArray& id);
    static bool isValidBlob(const QByteArray& blob);

    bool contains(const QByteArray& id) const { return find(id) != nullptr; }
    void define(const QByteArray& id, qint32 version, const QByteArray& sourceDigest, const QByteArray& value);
    void set(const QByteArray& id, const QByteArray& value);
    QByteArray currentValue(const QByteArray& id) const;
    const char* statusName(const QByteArray& id) const;
    void remove(const QByteArray& id);
    // Builds a new blob only when a value changed since the last one.
    QByteArray save() const;
    bool restore(const QByteArray& blob);
    void resetToDefaults();
    bool hasValues() const { return !m_entries.empty(); }

private:
    struct Entry {
        QByteArray id;
        qint32 version = 1;
        QByteArray digest;
        QByteArray defaultValue;
        QByteArray value;
        int status = Current;
    };
    struct BlobEntry {
        QByteArray id;
        QByteArray digest;
        qint32 version = 0;
        QByteArray value;
    };

    static bool parse(const QByteArray& blob, std::vector<BlobEntry>* entries);
    Entry* find(const QByteArray& id);
    const Entry* find(const QByteArray& id) const;
    void applyValue(Entry& entry, const QByteArray& value, int status);

    std::vector<Entry> m_entries;
    mutable QByteArray m_lastBlob;
    mutable bool m_dirty = false;
};
