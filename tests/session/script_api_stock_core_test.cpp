// The memory table and emu.lagged on a stock libretro core, one without the
// program's inspection, debugging and input-poll entry points: the answers
// the Lua reference gives for such a core.
#include "script_api_fixture.h"

namespace {

class StockCoreScriptApiTest : public ScriptApiTest {
protected:
    QString corePath() const override { return QString::fromStdString(StandInModule::pathOf("vcstandin-required")); }
};

TEST_F(StockCoreScriptApiTest, TheMemoryTableFindsNoDomainOrProcessor)
{
    const struct {
        const char* call;
        const char* answer;
    } cases[] = {
        {"#memory.domains(), #memory.cpus()", "0\t0"},
        {"memory.read(2, 0)", "nil\tmemory domain unavailable"},
        {"memory.range(2, 0, 4)", "nil\tmemory domain unavailable"},
        {"memory.peek(1, 0)", "nil\tCPU unavailable"},
        {"memory.registers(1)", "nil\tCPU registers unavailable"},
        {"memory.writableregisters(1)", "nil\tCPU registers unavailable"},
        {"memory.setregister(1, 'D0', 0)", "nil\tCPU registers unavailable"},
        {"memory.write(2, 0, 1)", "nil\tMemory write outside an available domain"},
        {"memory.on(1, 'exec', 0, nil, function() end)", "nil\tCPU or access event unavailable"},
        {"memory.label(1, 0, 'start')", "nil\tCPU or address unavailable"},
        {"memory.watch(2, 0, nil, 'lives')", "nil\tWatch outside an available domain"},
    };
    // One script id for all: each start replaces the script before.
    for (const auto& c : cases) {
        EXPECT_EQ(start(1, QByteArray("print(") + c.call + ")").join(u'|').toStdString(), c.answer) << c.call;
    }
}

TEST_F(StockCoreScriptApiTest, LagFramesAreNotMeasured)
{
    EXPECT_EQ(start(1, "emu.on('frame', function() print(emu.lagged()) end)"), QStringList());
    EXPECT_EQ(runFrame(), QStringList {QStringLiteral("nil\tInput-poll metrics require a supported completed frame")});
}

} // namespace
