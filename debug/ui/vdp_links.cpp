/*
 * Builds the HTML anchors and flag letters for the VDP views, with cramLink turning a palette
 * number into a byte offset for memoryLink.
 */
#include "debug/ui/vdp_links.h"

#include "debug/debug_hex_address.h"
#include "debug/ui/vdp_tiles.h"
#include "debug/ui/vdp_view.h"

#include <QStringList>

QString memoryLink(quint32 domain, quint32 offset, const QString& label)
{
    return QStringLiteral("<a href=\"%1/%2\">%3 0x%4</a>")
        .arg(domain)
        .arg(offset)
        .arg(label.toHtmlEscaped(), hexText(offset, 4));
}

QString cramLink(const VdpView& view, quint32 palette)
{
    // Sixteen one-byte entries by default: palette 2 starts at byte 32 here, at 64 with two-byte
    // entries and at 512 with Firecore's 64 four-byte entries.
    quint32 offset = palette * 16;
    if (view.videoKind == VdpKind::Tms)
        offset = 0;
    else if (view.firecore6bpp())
        offset = palette * 256;
    else if (view.videoKind == VdpKind::Mode5 || view.cram.size() == 64)
        offset = palette * 32;
    return memoryLink(VdpDomain::Cram, offset, QStringLiteral("CRAM"));
}

QString tileFlagsText(const TileEntry& entry)
{
    QStringList letters;
    if (entry.hflip)
        letters << QStringLiteral("H");
    if (entry.vflip)
        letters << QStringLiteral("V");
    if (entry.priority)
        letters << QStringLiteral("P");
    return letters.join(QLatin1Char(' '));
}
