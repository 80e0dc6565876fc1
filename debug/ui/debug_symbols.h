#pragma once

#include "debug/debug_label_file.h"
#include "debug/debug_project.h"
#include "debug/ui/cpu_debugger_dialog.h"
#include "scripting/script_annotations.h"

#include <QHash>
#include <QList>
#include <QMap>

// The CPU debugger's symbol model as values: user symbols per processor by
// symbol key, and the scripts' labels per processor by key.
namespace DebugSymbols {

using SymbolMap = QMap<quint64, DebugSymbol>;
using ProcessorSymbols = QMap<quint32, SymbolMap>;
using ScriptLabelMap = QHash<quint64, QList<ScriptLabel>>;
using ProcessorScriptLabels = QHash<quint32, ScriptLabelMap>;

constexpr qsizetype kMaxSymbols = 4096;
constexpr qsizetype kMaxLabelUnits = DebugLabelFile::kMaxLabelUnits;
constexpr qsizetype kMaxCommentUnits = DebugLabelFile::kMaxCommentUnits;

// Script labels by processor (console << 8 | CPU) and key (the resolved
// place when bound to a source, else the address), in the given order.
ProcessorScriptLabels indexScriptLabels(const QList<ScriptLabel>& labels);

// Project entries into the model; a later entry with the same processor and
// key replaces an earlier one.
ProcessorSymbols fromProject(const QList<DebugProjectSymbol>& entries);
// The model as project entries, processors and keys ascending.
QList<DebugProjectSymbol> toProject(const ProcessorSymbols& symbols);
qsizetype count(const ProcessorSymbols& symbols);

// A row's label column: the user symbol's label and comment, then every
// script label at the key and, when it differs, at the address.
QString labelText(const DebugSymbol* symbol, const ScriptLabelMap* scripts, quint64 key, quint32 address);

// Where a typed name leads: one user label, else script labels under one
// key; a name under two keys (or two user labels) is ambiguous.
struct LabelMatch {
    enum Kind { None, Ambiguous, User, Script };
    Kind kind = None;
    quint64 key = 0;
    quint32 address = 0;
};
LabelMatch findLabel(const SymbolMap* user, const ScriptLabelMap* scripts, const QString& name);

// Applies import entries to one processor's map in order; false (and the
// map part-changed, to be dropped) once the model would exceed kMaxSymbols
// with otherSymbols held by the other processors.
bool mergeImport(SymbolMap& map, const QList<DebugLabelFile::Entry>& entries, qsizetype otherSymbols);

} // namespace DebugSymbols
