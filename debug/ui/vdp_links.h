#pragma once

#include <QString>
#include <QtGlobal>

struct TileEntry;
struct VdpView;

// An anchor to domain/offset (decimal) reading "label 0xOFFSET" (at least
// four hex digits); the label is HTML-escaped.
QString memoryLink(quint32 domain, quint32 offset, const QString& label);
// memoryLink to the palette's first CRAM byte.
QString cramLink(const VdpView& view, quint32 palette);
// "H", "V" and "P" for the set flags, joined by spaces; empty for none.
QString tileFlagsText(const TileEntry& entry);
