// Feeds arbitrary inspection snapshots to every VDP decoder: the record's
// header, registers and state fields, and the sizes and bytes of the VRAM,
// CRAM, 32X frame buffer and palette domains. Each domain's bytes live in a
// buffer of exactly the domain's size, so that the address sanitizer sees any
// read outside a domain; decoders must never crash, and a raster span must
// lie inside VRAM.
#include "fuzz_input.h"

#include "debug/ui/vdp_colors.h"
#include "debug/ui/vdp_links.h"
#include "debug/ui/vdp_name_table.h"
#include "debug/ui/vdp_raster.h"
#include "debug/ui/vdp_sprites.h"
#include "debug/ui/vdp_tiles.h"
#include "debug/ui/vdp_view.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// The state fields the decoders look up, and a few near misses.
constexpr const char* kGroups[] = {"VDP", "32X VDP", "VD", "VDP "};
constexpr const char* kNames[] = {"Active lines", "Name table mask", "Plane A table", "Plane B table",
    "Window table", "Sprite table", "Sprite table mask", "Mode", "Pixel shift", "Height",
    "Displayed framebuffer", "", "Mode "};

// Sizes at the decoders' edges; anything else is taken from the input.
constexpr quint32 kSizes[] = {0, 1, 2, 31, 32, 63, 64, 128, 510, 512, 0x4000, 0x10000, 0x1FFFF, 0x20000};
// The position of a domain here is its bit in the byte that says which domains are present, so
// reordering the entries changes what a stored input means.
constexpr quint32 kDomains[] = {VdpDomain::Vram, VdpDomain::Cram, VdpDomain::Frame32x0, VdpDomain::Frame32x1,
    VdpDomain::Palette32x};
constexpr quint32 kMaxDomainBytes = 0x20000;

// A pick below 28 takes one of the 14 edge sizes, for instance 15 gives kSizes[1], one byte. A
// higher pick reads four more bytes, and the added one in the divisor keeps the full 0x20000
// reachable.
quint32 domainSize(FuzzInput& input)
{
    const quint8 pick = input.byte();
    if (pick < 2 * std::size(kSizes))
        return kSizes[pick % std::size(kSizes)];
    return input.u32() % (kMaxDomainBytes + 1);
}

void fillField(FuzzInput& input, InspectStateField& field)
{
    const quint8 pick = input.byte();
    field.groups = input.byte();
    field.digits = input.byte();
    field.value = quint64(input.u32()) << 32 | input.u32();
    if (pick & 0x80) {
        // Raw bytes: unterminated names included.
        const QByteArray device = input.take(sizeof field.device);
        const QByteArray name = input.take(sizeof field.name);
        std::memcpy(field.device, device.constData(), size_t(device.size()));
        std::memcpy(field.name, name.constData(), size_t(name.size()));
        return;
    }
    // The low two bits pick the group and the bits above them the name: 29 gives "32X VDP" and
    // "Mode". strncpy fills the rest of the field with zeros.
    std::strncpy(field.device, kGroups[pick % std::size(kGroups)], sizeof field.device);
    std::strncpy(field.name, kNames[(pick >> 2) % std::size(kNames)], sizeof field.name);
}

// The four high bits of the flags byte each swap one plausible value for a raw 32-bit one: the
// version, systemValues[2], systemValues[3] and the field count. With them clear the record
// carries the current version and a count that matches its fields.
std::shared_ptr<InspectInfoRecord> record(FuzzInput& input)
{
    auto info = std::make_shared<InspectInfoRecord>();
    const quint8 flags = input.byte();
    info->version = (flags & 0x80) ? input.u32() : InspectInfoRecord::kVersion;
    info->size = InspectInfoRecord::kSize;
    info->systemValues[0] = input.byte();
    info->systemValues[1] = input.byte() % 6;
    static constexpr quint32 kWidths[] = {256, 320, 288, 0};
    info->systemValues[2] = (flags & 0x40) ? input.u32() : kWidths[flags & 3];
    info->systemValues[3] = (flags & 0x20) ? input.u32() : input.byte();
    const QByteArray registers = input.take(sizeof info->videoRegisters);
    std::memcpy(info->videoRegisters, registers.constData(), size_t(registers.size()));
    const quint32 fields = input.byte() % 12;
    for (quint32 i = 0; i < fields; ++i)
        fillField(input, info->fields[i]);
    // The raw count may be far above the fields filled in, so code that walks the fields cannot
    // rely on it as a bound.
    info->fieldCount = (flags & 0x10) ? input.u32() : fields;
    return info;
}

// Domain bytes in buffers of their exact size, kept for one input.
struct DomainBuffers {
    // Growing the vector moves the pointers and not the bytes, so arrays handed out earlier stay
    // valid.
    std::vector<std::unique_ptr<char[]>> buffers;

    QByteArray add(FuzzInput& input, quint32 size)
    {
        // The caller still inserts the empty array, so a domain that is present with no bytes
        // differs from one that is absent.
        if (size == 0)
            return QByteArray();
        auto buffer = std::make_unique<char[]>(size);
        const QByteArray given = input.take(qsizetype(size));
        std::memcpy(buffer.get(), given.constData(), size_t(given.size()));
        // Bytes the input does not supply get a fixed pattern, so a run can be repeated. i * 7
        // repeats every 256 bytes and i >> 9 shifts it by one every 512: byte 0 is 0, byte 512 is
        // 3585, stored as 1.
        for (quint32 i = quint32(given.size()); i < size; ++i)
            buffer[i] = char(i * 7 + (i >> 9));
        // A copying constructor would put the bytes in a new allocation with a terminator after
        // them, and a read one past the end would go unnoticed.
        const QByteArray bytes = QByteArray::fromRawData(buffer.get(), qsizetype(size));
        buffers.push_back(std::move(buffer));
        return bytes;
    }
};

void decodeTiles(const VdpView& view, FuzzInput& input)
{
    const int count = tileCount(view);
    require(count >= 0 && count <= 2048);
    // The sheet is only three by two tiles and the offsets below run from -23 to 23, so clipping
    // at each edge is reached.
    QImage sheet(3 * view.tileWidth(), 2 * view.tileHeight(), QImage::Format_RGB32);
    sheet.fill(0);
    for (int i = 0; i < 4; ++i) {
        TileEntry entry;
        entry.tile = qint32(input.u32());
        entry.palette = input.byte();
        const quint8 flags = input.byte();
        entry.hflip = flags & 1;
        entry.vflip = (flags >> 1) & 1;
        const int row = int(input.byte()) - 16;
        tilePatternAddress(view, entry.tile, row);
        // Partly outside the sheet now and then.
        drawTile(sheet, view, entry, int(qint8(input.byte())) % 24, int(qint8(input.byte())) % 24, row);
    }
}

void decodePlanes(const VdpView& view, FuzzInput& input)
{
    for (int plane = 0; plane < 3; ++plane) {
        const PlaneGeometry geometry = planeGeometry(view, plane);
        // Columns and rows run from 0 to 129, just past the edge of a plane 128 cells wide.
        const quint32 column = input.byte() % 130;
        const quint32 row = input.byte() % 130;
        const TileEntry cell = decodeNameCell(view, geometry, planeCellAddress(geometry, column, row));
        tileFlagsText(cell);
        cramLink(view, cell.palette);
    }
    decodeNameCell(view, planeGeometry(view, 0), input.u32());
}

void decodeSpriteTable(const VdpView& view)
{
    const QList<TileEntry> sprites = decodeSprites(view);
    require(sprites.size() <= 80);
    for (const TileEntry& sprite : sprites) {
        const QImage image = renderSprite(view, sprite);
        require(image.isNull() || image.width() == int(sprite.widthCells) * 8);
    }
}

void decodeColours(const VdpView& view, FuzzInput& input)
{
    for (bool palette32x : {false, true}) {
        const quint32 count = qMin<quint32>(paletteEntryCount(view, palette32x), 4096);
        for (quint32 i = 0; i < count; ++i)
            paletteColor(view, i);
    }
    paletteColor(view, input.u32());
    expandRgb(input.u32(), int(input.byte() % 20) - 2);
    yuvToRgb(int(qint32(input.u32())), int(qint32(input.u32())), int(qint32(input.u32())));
}

void decodeRasters(const DebugInspectionSnapshot& snapshot, const VdpView& view)
{
    const RasterSpan span = firecoreRaster(view);
    if (span.size != 0) {
        const quint8* begin = reinterpret_cast<const quint8*>(view.vram.constData());
        require(span.data >= begin && span.data + span.size <= begin + view.vram.size());
    }
    const QImage raster = renderFirecoreRaster(view);
    // The span and the image must agree: an empty span gives a null image, and a span with bytes
    // gives a picture.
    require(raster.isNull() == (span.size == 0));
    for (int buffer = -1; buffer <= 2; ++buffer) {
        Frame32xFailure failure = Frame32xFailure::None;
        const QImage frame = render32xFrame(snapshot, buffer, &failure);
        require(frame.isNull() == (failure != Frame32xFailure::None));
        require(frame.isNull() || (frame.width() == 320 && frame.height() >= 1 && frame.height() <= 256));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    DebugInspectionSnapshot snapshot;
    const std::shared_ptr<InspectInfoRecord> info = record(input);
    snapshot.info = QSharedPointer<const InspectInfoRecord>::create(*info);
    DomainBuffers buffers;
    const quint8 present = input.byte();
    for (size_t i = 0; i < std::size(kDomains); ++i) {
        // domainSize runs before add is entered, so the input holds a domain's size first and its
        // bytes after it.
        if (present & (1u << i))
            snapshot.domainCaptures.insert(kDomains[i], buffers.add(input, domainSize(input)));
    }
    const VdpView view = VdpView::fromSnapshot(snapshot);
    tilesViewable(view);
    decodeTiles(view, input);
    decodePlanes(view, input);
    decodeSpriteTable(view);
    decodeColours(view, input);
    decodeRasters(snapshot, view);
    memoryLink(input.u32(), input.u32(), QString::fromLatin1(input.take(8)));
    // The copy lacks VRAM, so the comparison meets a domain that only the first snapshot can hold.
    DebugInspectionSnapshot other = snapshot;
    other.domainCaptures.remove(VdpDomain::Vram);
    domainUnchanged(snapshot, other, VdpDomain::Vram);
    // The temporary byte arrays live until the end of the full expression, so the views stay valid
    // during the call.
    entryValue(snapshot, QByteArrayView(input.take(40)), QByteArrayView(input.take(50)), 0);
    return 0;
}
