#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace vcstandin {

// Counters a test reads through vcstandin_counter.
enum class Counter {
    RetroRun,
    PolledFrames,
    Serialize,
    UnserializeOk,
    UnserializeRefused,
    LoadGame,
    Reset,
    CheatReset,
    CheatSet,
    InvalidateCode,
    HookCalls,
    TraceEvents,
    CoverageEvents,
    VfsOpens,
    VfsFailures,
    LinkSyncs,
    AudioFrames,
    Count
};

// The call log: one line per call, "<frame> <entry> <args> -> <result>",
// plus the counters. The text lives in a buffer reserved once; when it is
// full the oldest half is dropped, so logging never allocates.
class CallLog {
public:
    static constexpr size_t kCapacity = size_t(4) << 20;

    CallLog();
    ~CallLog();
    CallLog(const CallLog&) = delete;
    CallLog& operator=(const CallLog&) = delete;

    // Also appends every line to this file (VCSTANDIN_LOG_FILE).
    void openFile(const char* path);

    void setFrame(uint64_t frame) { m_frame = frame; }
    void write(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void writeV(const char* format, va_list args);

    // Copies up to capacity bytes; with a null buffer answers the log size.
    size_t read(char* buffer, size_t capacity) const;
    // Drops the text and zeroes the counters.
    void clear();

    void count(Counter counter, uint64_t amount = 1) { m_counters[static_cast<int>(counter)] += amount; }
    uint64_t counter(Counter counter) const { return m_counters[static_cast<int>(counter)]; }
    // By name as listed in counterName(); unknown names give 0.
    uint64_t counterNamed(const char* name) const;
    static const char* counterName(Counter counter);

private:
    void append(const char* text, size_t length);

    std::string m_text;
    uint64_t m_frame = 0;
    uint64_t m_counters[static_cast<int>(Counter::Count)] = {};
    FILE* m_file = nullptr;
};

} // namespace vcstandin
