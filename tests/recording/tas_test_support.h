/*
 * Builds small recordings and reads them back for the TAS tests. Runs go through tapeOf into a
 * tape, openProject imports that tape into an editor, and words returns one pad's word for each
 * frame so that two editors can be compared.
 */
#pragma once

#include "recording/movie_tape.h"
#include "recording/tas_input_editor.h"

#include <QJsonObject>

#include <ostream>

#include <vector>

// Stays outside tas_test because argument-dependent lookup finds it beside the global QString when
// GoogleTest prints a value.
inline std::ostream& operator<<(std::ostream& out, const QString& text)
{
    return out << text.toStdString();
}

namespace tas_test {

inline MovieInput pad(quint16 word, int player = 0)
{
    MovieInput input;
    input.buttons[size_t(player)] = word;
    return input;
}

// A recording of the given runs on a tiny start state.
inline MovieTape tapeOf(const std::vector<TasInputRun>& runs)
{
    MovieTape tape;
    QString error;
    tape.create(QJsonObject {{QStringLiteral("game"), QStringLiteral("toy")}}, QByteArray("start"), error);
    for (const TasInputRun& run : runs)
        tape.appendRun(run.input, run.length, error);
    return tape;
}

inline void openProject(TasInputEditor& editor, const std::vector<TasInputRun>& runs)
{
    QString error;
    editor.importTape(tapeOf(runs), &error);
}

// Every frame's first pad word.
inline std::vector<quint16> words(const TasInputEditor& editor, int player = 0)
{
    std::vector<quint16> out;
    MovieInput input;
    for (quint64 f = 0; f < editor.frameCount(); ++f) {
        editor.inputAt(f, input);
        out.push_back(input.buttons[size_t(player)]);
    }
    return out;
}

// Neighbouring frames always differ, so no two runs could be merged: alternating(3) gives the
// words 0, 1, 0.
inline std::vector<TasInputRun> alternating(quint64 frames)
{
    std::vector<TasInputRun> runs;
    for (quint64 f = 0; f < frames; ++f)
        runs.push_back({pad(quint16(f % 2)), 1});
    return runs;
}

} // namespace tas_test
