// The event loop stays responsive while a large debug project is read. It
// runs alone: its figure is a wall-clock gap.
#include "tests/ui/debug_project_fixture.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>

namespace {

using namespace debug_project_test;

TEST_F(DebugProjectTest, ReadingATwoMebibyteProjectLeavesTheEventLoopResponsive)
{
    DebugProject large;
    large.game = QStringLiteral("demo");
    for (int i = 0; i < kMaxProjectSymbols; ++i) {
        DebugProjectSymbol symbol;
        symbol.address = quint32(i * 2);
        symbol.label = QStringLiteral("label_%1").arg(i);
        symbol.comment = QString(400, QLatin1Char('c'));
        large.symbols.append(symbol);
    }
    const qsizetype bytes = debugProjectToJson(large).size();
    ASSERT_GT(bytes, 1900000);
    ASSERT_LE(bytes, 2097152);
    const QString path = writeProject(QStringLiteral("large.vcdbg"), large);
    loadDemo();
    // The windows exist already, as they do once a user works with them.
    open(writeProject(QStringLiteral("small.vcdbg"), projectFor(QStringLiteral("demo"))));
    waitForApply();
    answerProjectApply(true);
    waitForWorker();

    // A plain event loop: QTest's waits sleep between their passes.
    QEventLoop loop;
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    int ticks = 0;
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longest = qMax(longest, now - last);
        last = now;
        ++ticks;
        // Read and handed to the debugger window, which now checks it.
        if (debugger()->isProjectBusy() || now > 10000)
            loop.quit();
    });
    open(path);
    clock.start();
    ticker.start();
    loop.exec();
    ticker.stop();
    const qint64 total = clock.elapsed();
    ASSERT_TRUE(debugger()->isProjectBusy());
    std::printf("PERF debug project read: %lld bytes, longest event-loop gap %lld ms over %d ticks, result after %lld ms\n",
                static_cast<long long>(bytes), static_cast<long long>(longest), ticks, static_cast<long long>(total));
    EXPECT_LT(longest, 20);
}

} // namespace
