#pragma once

// A secret store in memory for the runtime tests; working = false stands
// for a desktop without one.

#include "achievements/achievements_token_store.h"

#include <QHash>

class MemoryTokenStore final : public AchievementsTokenStore {
public:
    bool store(const QString& key, const QByteArray& token) override
    {
        if (!working)
            return false;
        entries.insert(key, token);
        return true;
    }
    bool load(const QString& key, QByteArray& token) override
    {
        if (!working || !entries.contains(key))
            return false;
        token = entries.value(key);
        return true;
    }
    bool remove(const QString& key) override
    {
        entries.remove(key);
        return working;
    }

    QHash<QString, QByteArray> entries;
    bool working = true;
};
