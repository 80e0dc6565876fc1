/*
 * Formats each call into one line headed by the current frame number, keeps the lines in a bounded
 * in-memory string, and mirrors them to a file while one is open. Event counters sit beside the
 * text and can be looked up by a linear search over a name table. Clearing empties text and
 * counters but leaves the frame number and the open file as they are.
 */
#include "testcore/call_log.h"

#include <algorithm>
#include <cinttypes>
#include <cstring>

namespace vcstandin {

namespace {

// Indexed by Counter, so the order must follow the enum. The assert below checks only the number
// of names; two swapped entries would still build.
const char* const kCounterNames[] = {
    "retro_run",     "polled_frames",   "serialize",       "unserialize_ok", "unserialize_refused", "load_game",
    "reset",         "cheat_reset",     "cheat_set",       "invalidate_code", "hook_calls",         "trace_events",
    "coverage_events", "vfs_opens",     "vfs_failures",    "link_syncs",     "audio_frames",
};
static_assert(sizeof(kCounterNames) / sizeof(kCounterNames[0]) == static_cast<size_t>(Counter::Count));

} // namespace

CallLog::CallLog()
{
    m_text.reserve(kCapacity);
}

CallLog::~CallLog()
{
    if (m_file)
        std::fclose(m_file);
}

void CallLog::openFile(const char* path)
{
    if (m_file)
        std::fclose(m_file);
    m_file = std::fopen(path, "a");
}

void CallLog::write(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    writeV(format, args);
    va_end(args);
}

void CallLog::writeV(const char* format, va_list args)
{
    char line[1024];
    int length = std::snprintf(line, sizeof line, "%" PRIu64 " ", m_frame);
    const int rest = std::vsnprintf(line + length, sizeof line - size_t(length) - 1, format, args);
    // vsnprintf returns the untruncated length, so it is capped at what fits. With the prefix "0 "
    // that is 1024 - 2 - 2 = 1020 characters, which leaves room for the newline.
    if (rest > 0)
        length += std::min(rest, int(sizeof line) - length - 2);
    line[length++] = '\n';
    append(line, size_t(length));
}

void CallLog::append(const char* text, size_t length)
{
    if (m_text.size() + length > m_text.capacity()) {
        size_t cut = m_text.size() / 2;
        // Cutting just after a newline keeps the remaining log starting on a whole line.
        const size_t newline = m_text.find('\n', cut);
        cut = newline == std::string::npos ? m_text.size() : newline + 1;
        m_text.erase(0, cut);
    }
    m_text.append(text, length);
    if (m_file) {
        std::fwrite(text, 1, length, m_file);
        std::fflush(m_file);
    }
}

size_t CallLog::read(char* buffer, size_t capacity) const
{
    if (!buffer)
        return m_text.size();
    const size_t copied = std::min(capacity, m_text.size());
    std::memcpy(buffer, m_text.data(), copied);
    return copied;
}

void CallLog::clear()
{
    m_text.clear();
    for (uint64_t& value : m_counters)
        value = 0;
}

uint64_t CallLog::counterNamed(const char* name) const
{
    if (!name)
        return 0;
    for (int i = 0; i < static_cast<int>(Counter::Count); ++i) {
        if (std::strcmp(kCounterNames[i], name) == 0)
            return m_counters[i];
    }
    return 0;
}

const char* CallLog::counterName(Counter counter)
{
    return kCounterNames[static_cast<int>(counter)];
}

} // namespace vcstandin
