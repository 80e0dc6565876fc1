#pragma once

#include "debug/debug_trace_types.h"

#include <QString>

#include <string>

// The tab-separated trace file: three header lines, one line of fifteen
// columns per record, then a trailer. Numbers are formatted without locale.
namespace TraceTsv {

inline constexpr char kCompleteTrailer[] = "# complete\n";
inline constexpr char kIncompleteTrailer[] = "# incomplete: writer queue full\n";

// The name written for an event kind ("UNKNOWN" for any kind not listed).
const char* kindName(quint32 kind);
// The title, the game line (tabs and line breaks made spaces) and the column line.
std::string header(const QString& gameName);
void appendRecordLine(std::string& text, const DebugTraceRecord& record);
// A number in base 2 to 36 (digits "0"-"9", "a"-"z") followed by a tab.
void appendNumber(std::string& text, quint64 value, unsigned base);
void appendSignedNumber(std::string& text, qint64 value);

} // namespace TraceTsv
