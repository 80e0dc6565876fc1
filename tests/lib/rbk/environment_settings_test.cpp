/*
 * Checks how environment variables are read as an integer and as a flag, by setting, reading and
 * finally removing one variable.
 */
#include "lib/rbk/environment_settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace rbk {
namespace {

TEST(EnvironmentSettings, ReadsTheLeadingDecimalInteger)
{
    struct Case {
        const char* value;
        int integer;
        bool flag;
    };
    // A value this long counts as unset: it gives 0 and false, not a number cut from its first
    // digits.
    const std::string tooLong(1024, '7');
    // "TrUe" has no digits yet sets the flag, so the flag is more than a test for a nonzero
    // integer.
    const Case cases[] = {
        { nullptr, 0, false },
        { "25", 25, true },
        { "12ms", 12, true },
        { "-3", -3, true },
        { "abc", 0, false },
        { "TrUe", 0, true },
        { "", 0, false },
        { tooLong.c_str(), 0, false },
    };
    for (const Case& c : cases) {
        if (c.value)
            ::setenv("RBK_TEST_SETTING", c.value, 1);
        else
            ::unsetenv("RBK_TEST_SETTING");
        EXPECT_EQ(environmentInteger("RBK_TEST_SETTING"), c.integer) << (c.value ? c.value : "(unset)");
        EXPECT_EQ(environmentFlag("RBK_TEST_SETTING"), c.flag) << (c.value ? c.value : "(unset)");
    }
    ::unsetenv("RBK_TEST_SETTING");
}

} // namespace
} // namespace rbk
