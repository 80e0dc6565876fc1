#pragma once

#include "lib/rbk/rbk_types.h"

#include <stdexcept>
#include <string>

namespace rbk {

// A failure inside the library, carried to the entry points that turn it
// into their result code.
class RbkException : public std::runtime_error {
public:
    RbkException(const std::string& message, int code)
        : std::runtime_error(message)
        , m_code(code)
    {
    }

    int code() const { return m_code; }

private:
    int m_code;
};

// Reports a broken invariant through the calling thread's report hook (by
// default one stderr line) and throws RbkException with GeneralFailure.
[[noreturn]] void failAssertion(const char* condition, const char* file, int line);

// Installs the calling thread's report hook; null restores the stderr line.
void setReportHook(ReportHook hook, void* user);

} // namespace rbk

// Checks a local invariant; values that come from a peer are protocol errors
// handled where they are read, never through this.
#define RBK_ASSERT(condition)                                                \
    do {                                                                     \
        if (!(condition))                                                    \
            ::rbk::failAssertion(#condition, __FILE__, __LINE__);            \
    } while (false)
