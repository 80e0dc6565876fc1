#pragma once

#include "recording/movie_input.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <memory>
#include <vector>

class MovieTape;

// A stretch of equal frames of a TAS project.
struct TasInputRun {
    MovieInput input;
    quint64 length = 1;

    bool operator==(const TasInputRun&) const = default;
};

struct TasMark {
    quint64 frame = 0;
    QString text;

    bool operator==(const TasMark&) const = default;
};

struct TasVariantInfo {
    quint64 id = 0;
    quint64 frame = 0;
    quint64 frameCount = 0;
    QString name;
};

// The last change of the input: frames [start, start + oldLength) became
// newLength frames.
struct TasInputChange {
    quint64 generation = 0;
    quint64 start = 0;
    quint64 oldLength = 0;
    quint64 newLength = 0;
};

// The input of one open TAS project with its markers, variants and undo
// history. Versions share immutable blocks of runs; every byte they hold is
// counted in one atomic counter that is kept under the budget by dropping the
// oldest undo entries. One thread uses an editor at a time; a Frozen copy may
// be read and released on another.
class TasInputEditor {
public:
    struct State;
    struct Frozen;

    TasInputEditor(qint64 budget, quint64 maxUndo);
    ~TasInputEditor();

    TasInputEditor(const TasInputEditor&) = delete;
    TasInputEditor& operator=(const TasInputEditor&) = delete;

    // Closes the project; returns the new generation.
    quint64 clear();
    bool importTape(const MovieTape& tape, QString* error);

    bool isOpen() const;
    quint64 frameCount() const;
    bool inputAt(quint64 frame, MovieInput& input) const;
    QJsonObject description() const;
    QByteArray startState() const;
    QList<TasMark> marks() const;
    QList<TasVariantInfo> variants() const;
    qint64 memoryUsage() const;
    bool canUndo() const;
    bool canRedo() const;
    TasInputChange lastChange() const;

    void beginEditGroup();
    void endEditGroup();
    void swap(TasInputEditor& other);

    bool setButtons(quint64 start, quint64 count, quint32 player, quint16 mask, bool set, QString* error);
    bool shiftButtons(quint64 start, quint64 count, qint64 delta, quint32 player, quint16 mask, QString* error);
    bool replaceFrames(quint64 start, quint64 removeCount, const std::vector<TasInputRun>& runs, QString* error);
    bool setFrameInput(quint64 frame, const MovieInput& input, QString* error);
    bool copyFrames(quint64 start, quint64 count, std::vector<TasInputRun>& runs, QString* error) const;
    bool undo();
    bool redo();

    bool setMark(quint64 frame, const QString& text, QString* error);
    bool deleteMark(quint64 frame, QString* error);
    bool createVariant(const QString& name, quint64 frame, QString* error);
    bool switchVariant(quint64 id, quint64& frame, QString* error);
    bool deleteVariant(quint64 id);

    // An immutable copy of the project for a background task; null without
    // a project.
    std::shared_ptr<const Frozen> freeze(quint64 currentFrame);
    static bool exportMovie(const std::shared_ptr<const Frozen>& frozen, const QString& path, QString* error);
    static bool saveProject(const std::shared_ptr<const Frozen>& frozen, const QString& path, QString* error);
    bool loadProject(const QString& path, quint64& currentFrame, QString* error);

    static constexpr qint64 blockCharge = 11328;
    static constexpr quint64 blockRuns = 128;
    static constexpr quint64 runLimit = 645277;
    static constexpr quint64 frameLimit = 1000000000;
    static constexpr qint64 snapshotLimit = 67108864;

private:
    std::unique_ptr<State> m_state;
};
