#pragma once

// A secret store in memory for the runtime tests; working = false stands
// for a desktop without one. It answers at once, or, while held, when the
// test releases the answers (a slow store or a keyring prompt).

#include "achievements/achievements_token_store.h"

#include <QHash>
#include <QList>

#include <functional>
#include <utility>

class MemoryTokenStore final : public AchievementsTokenStore {
public:
    void store(const QString& key, const QByteArray& token, Answer answer) override
    {
        run([this, key, token, answer] {
            if (working)
                entries.insert(key, token);
            answer(working, QByteArray());
        });
    }
    void load(const QString& key, Answer answer) override
    {
        run([this, key, answer] {
            const bool found = working && entries.contains(key);
            answer(found, found ? entries.value(key) : QByteArray());
        });
    }
    void remove(const QString& key, Answer answer) override
    {
        run([this, key, answer] {
            if (working)
                entries.remove(key);
            answer(working, QByteArray());
        });
    }

    // Runs the held calls in their order.
    void release()
    {
        const QList<std::function<void()>> calls = std::exchange(held, {});
        for (const auto& call : calls)
            call();
    }

    QHash<QString, QByteArray> entries;
    bool working = true;
    bool holding = false;
    QList<std::function<void()>> held;

private:
    void run(std::function<void()> call)
    {
        if (holding)
            held.append(std::move(call));
        else
            call();
    }
};
