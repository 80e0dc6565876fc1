#pragma once

#include <QtGlobal>

#include <chrono>

// What one call into a script may still spend.
struct ScriptBudget {
    qint32 instructions = 0;
    qint32 nativeCalls = 0;
    qint32 nativeWork = 0;
    qint64 deadline = 0;
    // Lines printed under this budget.
    qint32 prints = 0;
    // Whether the call moved data to or from script storage.
    bool storageTransfer = false;

    static constexpr qint32 kMainChunkInstructions = 200000;
    static constexpr qint32 kHandlerInstructions = 40000;
    static constexpr qint32 kNativeCalls = 192;
    static constexpr qint32 kNativeWork = 65536;
    static constexpr qint64 kMainChunkNanoseconds = 50'000'000;
    static constexpr qint64 kHandlerNanoseconds = 8'000'000;
    static constexpr int kHookInterval = 256;

    void load(qint32 instructionCount, qint64 nanoseconds);
    bool pastDeadline() const { return now() > deadline; }

    static qint64 now()
    {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
};
