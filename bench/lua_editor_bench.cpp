// The Lua source editor at its length limit: highlighting a whole 256 KiB
// source, and the latency of keystrokes at the end of such a document.
#include "ui/lua_source_editor.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTextBlock>
#include <QTextLayout>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

// Lua with every token kind, repeated to `length` characters.
QString luaSource(qsizetype length)
{
    const QString chunk = QStringLiteral(
        "-- frame counter with a long comment below\n"
        "--[==[ notes\n  over lines ]==]\n"
        "local count, step = 0, 0x1.8p3\n"
        "emu.on('frame', function(event)\n"
        "    if count % 60 == 0 and not emu.lagged() then\n"
        "        draw.text(4, 4, \"frame \\\"\" .. emu.framecount(), 0xffffff)\n"
        "    end\n"
        "    local text = [[long string]] .. tostring(.5e3)\n"
        "    count = count + 1 -- trailing comment\n"
        "end)\n");
    QString source;
    source.reserve(length);
    while (source.size() < length)
        source += chunk;
    source.truncate(length);
    return source;
}

void setWhole(benchmark::State& state, QPlainTextEdit& editor)
{
    const QString source = luaSource(LuaSourceEditor::maximumLength);
    for (auto _ : state) {
        editor.setPlainText(source);
        benchmark::DoNotOptimize(editor.document()->lastBlock().layout());
    }
    state.SetBytesProcessed(state.iterations() * source.size() * qsizetype(sizeof(QChar)));
}

// setPlainText with the highlighter, and without it as the baseline.
void BM_SetWholeSourceHighlighted(benchmark::State& state)
{
    LuaSourceEditor editor;
    setWhole(state, editor);
}
BENCHMARK(BM_SetWholeSourceHighlighted)->Unit(benchmark::kMillisecond);

void BM_SetWholeSourcePlain(benchmark::State& state)
{
    QPlainTextEdit editor;
    setWhole(state, editor);
}
BENCHMARK(BM_SetWholeSourcePlain)->Unit(benchmark::kMillisecond);

double percentile(std::vector<double> samples, double fraction)
{
    std::sort(samples.begin(), samples.end());
    const auto index = std::min(samples.size() - 1, size_t(fraction * double(samples.size())));
    return samples[index];
}

// One key through the shown editor, with the repaint it causes.
double timedKey(LuaSourceEditor& editor, int key, const QString& text)
{
    const auto start = std::chrono::steady_clock::now();
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(&editor, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(&editor, &release);
    editor.viewport()->repaint();
    QCoreApplication::processEvents();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Alternating a letter and Backspace at the end of a document one short of
// the limit, so that every letter lands and reaches 262,144 characters.
void BM_KeystrokeAtTheEnd(benchmark::State& state)
{
    LuaSourceEditor editor;
    editor.resize(800, 600);
    editor.show();
    editor.setPlainText(luaSource(LuaSourceEditor::maximumLength - 1));
    editor.moveCursor(QTextCursor::End);
    QCoreApplication::processEvents();
    std::vector<double> samples;
    for (auto _ : state) {
        samples.push_back(timedKey(editor, Qt::Key_X, QStringLiteral("x")));
        if (editor.document()->characterCount() - 1 != LuaSourceEditor::maximumLength)
            state.SkipWithError("the key did not reach the document");
        samples.push_back(timedKey(editor, Qt::Key_Backspace, QStringLiteral("\b")));
    }
    state.counters["p50_ms"] = percentile(samples, 0.50);
    state.counters["p99_ms"] = percentile(samples, 0.99);
    state.counters["max_ms"] = *std::max_element(samples.begin(), samples.end());
}
BENCHMARK(BM_KeystrokeAtTheEnd)->Iterations(500)->Unit(benchmark::kMillisecond);

// The worst single key: "[[" after "--" on the first line turns the whole
// document below into a comment, and Backspace turns it back.
void BM_LongCommentOpenedAtTheTop(benchmark::State& state)
{
    LuaSourceEditor editor;
    editor.resize(800, 600);
    editor.show();
    // No "]]" below, so the comment runs to the end.
    QString below = luaSource(LuaSourceEditor::maximumLength).replace(QStringLiteral("]]"), QStringLiteral("] ]"));
    below.truncate(LuaSourceEditor::maximumLength - 5);
    editor.setPlainText(QStringLiteral("--[\n") + below);
    editor.moveCursor(QTextCursor::Start);
    editor.moveCursor(QTextCursor::EndOfBlock);
    QCoreApplication::processEvents();
    std::vector<double> samples;
    for (auto _ : state) {
        samples.push_back(timedKey(editor, Qt::Key_BracketLeft, QStringLiteral("[")));
        if (editor.document()->lastBlock().userState() != 3)
            state.SkipWithError("the comment did not reach the last line");
        samples.push_back(timedKey(editor, Qt::Key_Backspace, QStringLiteral("\b")));
    }
    state.counters["p50_ms"] = percentile(samples, 0.50);
    state.counters["max_ms"] = *std::max_element(samples.begin(), samples.end());
}
BENCHMARK(BM_LongCommentOpenedAtTheTop)->Iterations(20)->Unit(benchmark::kMillisecond);

} // namespace
