/*
 * Recognises 32X and Pico cartridges from the bytes, size and suffix of an image. The 32X side
 * looks for fixed patterns at logical offsets, which layoutPosition turns into positions in the
 * stored image, so one pattern test serves all three layouts. The Pico side reads the bytes as
 * stored: it first looks for a known image by size and digest, then falls back on the suffix or
 * the system name. No state is kept between calls; the built-in table is constant, and callers may
 * pass another one.
 */
#include "media/cartridge_recognition.h"

#include <QCryptographicHash>

#include <algorithm>
#include <cstring>
#include <optional>

namespace {

constexpr qsizetype kSystemNameOffset = 0x100;
constexpr qsizetype kSystemNameLength = 16;
constexpr qsizetype kMinNamedImageSize = 512;
constexpr qsizetype kPicoDigestStart = 512;
// Logical offsets end where the first SMD block ends, so layoutPosition never has to work out a
// block number.
constexpr qsizetype kExaminedLength = 16384;

// The numbers after the digest are accessory, keyboard, mouseKind, bit11 and copera, in that
// order. Digests must be lower-case hex, since they are compared as text with the output of toHex.
// A row whose size differs from that of the image can never match, so size and digest have to be
// changed together.
constexpr KnownPicoCartridge kKnownPicoCartridges[] = {
    {"Soreike! Anpanman no Game de Asobou Anpanman (Japan)", 524288, "1e3e025a78894a06d839bd127c3e37dc6dccf53b03dc63309e1ee570fa15eb04", 0, 0, 0, 0, 0},
    {"Tails and the Music Maker (USA) (Beta) (1994-06-01)", 524288, "c47213e344b85587556d1d45ad9886db6d938061eb4f5d3d1d0c565f41b1fa20", 0, 0, 0, 0, 0},
    {"Tails and the Music Maker (USA) (Beta) (1994-06-08)", 524288, "26d3c22671e75b1474e7ddaf17b4a9e1f23fd4b45fe1799c1a069c471aa15980", 0, 0, 0, 0, 0},
    {"Yukai na Mori no Packet", 1048576, "9326fd371ff0853a97b8c18b5dc585b2e9e486a71f47f6a119eb439a75887977", 0, 0, 0, 1, 0},
    {"Anpanman no Hajimete Mouse Pico - Anpanman to PC Renshuu! (Japan)", 2097152, "ba9f474b2f898a8546bc25c4534eff8a56cfafe5984067fe7cce8b423ac55aa2", 0, 0, 1, 0, 0},
    {"Pet to Issho ni Tanoshiku Asobo - Pasokon Pico (Japan)", 2097152, "092b6d3ed50597192d46c4e2b6e09b8b1603ac49903793afdf26f673a6d4f0d6", 0, 1, 2, 0, 0},
    {"Keyboard Pico - Kantan Waku Waku Keyboard (Japan)", 1048576, "8034523c09dd55b92f42fdffb27f3ef38e1574fb95b61e24ef0a08e2fa20f626", 0, 1, 0, 0, 0},
    {"Kibodeu Piko (Korea)", 1048576, "81fd99ca137a8a6397c9797f1739d89c3d7ee1bf459cfd8a401a8369563329bd", 0, 1, 0, 0, 0},
    {"Keyboard Pico 2 - Sawattemiyou! Yoiko no Hajimete Keyboard (Japan)", 1048576, "91342c77b83d6ac7411d9b23b98db2c2633cb58581db889d4b00f7c0b47cb4d0", 0, 1, 0, 0, 0},
    {"Kitty to Minna no Keyboard Pico - Kitty to Minna no Hajimete no Keyboard! (Japan)", 2097152, "a050f9721ed3a4b9eb79e124718cdde5689cedd70d437d7cba2b30747db2182b", 0, 1, 0, 0, 0},
    {"Cooking Pico (Korea)", 2097152, "d5779b572002e6e3785b42932d064270379b54975202934258684f663e775fe2", 1, 0, 0, 0, 0},
    {"Cooking Pico - Minna to Issho ni Hajimete Cooking!", 2097152, "b1e9efbf94021543681c391020db9a694971135c0e7d33499879523492e5331f", 1, 0, 0, 0, 0},
    {"Dance Pico - Hashitte Odotte Chou Happy!", 2097152, "5683bd49461d3e1200ac2a6c79e6ab6b2255475b30182d9e1b3911937aa03640", 4, 0, 0, 0, 0},
    {"Drive Pico - Go Go! Car Navi Touring!", 2097152, "9506c2effcf37c9a492a7fe9087a8e9b4381b24bc051117913ccf2e54e3edb07", 3, 0, 0, 0, 0},
    {"Fishing Pico - Donald no Adventure Fishing", 2097152, "c4768d64dcdfdadce7a9bf69628ade9c6544d215d45fa748a7e4fbe62577baae", 1, 0, 0, 0, 0},
    {"Gabutcho Tsuri Gakkou - Yatta ne! Boku wa Tsuri Meijn", 1048576, "9c6b9b18bb302e0094cf947c74cc7d3e3c604682fd997aeea39e351b87242fcd", 1, 0, 0, 0, 0},
    {"Oryouri Daisuki! Kitchen Pico", 2097152, "2e3725d59647e7a6793de786ff10d091e1a42c431dd88ad233913fd33f296be1", 1, 0, 0, 0, 0},
    {"Plarail Pico - Plarail de Asobou!", 2097152, "e793c82b790bdace6062b3e05d8253c0b9fa130829bef4b7d04891f03a85259b", 1, 0, 0, 0, 0},
    {"Yasashiku Oteate Pico Clinic! - Kangofu-san Pico", 2097152, "6af6695f1165a1b0552632818b75991ea48010ddc7deee0937617338586dca1e", 2, 0, 0, 0, 0},
    {"Copera no Chikyuu Daisuki", 1048576, "682715376ff88a4d826368db980662b5e3e80dcfb70348bcd0babf6611f9e99d", 0, 0, 0, 0, 1},
    {"Copera no Kono Oto Naani", 1048576, "f02326ce3b659e404cce2f5afc6edd3a7ac3cf81eca94f2b557c660620c5748b", 0, 0, 0, 0, 1},
    {"Copera no Time Machine", 1048576, "42c78295fc1683cfe731bfe6c27bee844f8b955c8dd9b0cb80eec6ffc5918a82", 0, 0, 0, 0, 1},
    {"Do Re Mi Fa Densetsu", 1048576, "d1ba1fffd5086bceeb0580b94560d96ce0abf3ee1039ad117d0e3f2f59514161", 0, 0, 0, 0, 1},
    {"Melody Land", 1048576, "635d559224527124c7977c90b7a6f185c4270d8dace00e68b8b2bfad1449e476", 0, 0, 0, 0, 1},
    {"Mike to Asobou Tobidase Milky Way", 1048576, "1b6cc69e32117e37c306d9034324df7251d7dec5c9ae348300e279316917bb61", 0, 0, 0, 0, 1},
    {"Otto Katachitchi", 1048576, "e81107af0c37ce517d1d976e4b32ded443d08cbcd0ebec34d2baeb7e409b6397", 0, 0, 0, 0, 1},
    {"Outa no Canvas", 1048576, "da80498e127d82c18cab2ce41d3f3766a668979bd598700d02488c3f45a1c928", 0, 0, 0, 0, 1},
    {"Anpanman Pico - Waku Waku Pan Koujou", 1048576, "971d44a418043b011cdd768d024201ae9548a8bd9656ba68aeaa0d5ac830c070", 5, 0, 0, 0, 0},
    {"Doubutsu Pico - Hamster Land", 1048576, "e490cedc01fc431c85f9c5ab4d4329f97c8b37533e654f665f08d90989341fb2", 6, 0, 0, 0, 0},
    {"Shin Ultraman Pico - Ultra Fighting Base", 1048576, "ef5d21bdc135b1008cea413364c0a3ba2d0d01f35d4a9fcdd27a47b2fac8d3aa", 6, 0, 0, 0, 0},
    {"Oshare Pico - Suteki ni Henshin! Runa-chan no Oshare Hair Salon", 2097152, "347e427d6c30468c54c17e8c7b6e15a5371219c6f55c506d81a59d7ea264fc86", 7, 0, 0, 0, 0},
    {"Pocket Monsters Advance Generation - Minna de Pico - Pokemon Wai Wai Battle!", 2097152, "8d95e7d22bad378b9da88df6afeb43771fd391c00fadd773376486f477a6708f", 1, 0, 0, 0, 0},
    {"Issho ni Pico - Itsudemo Issho Doraemon", 2097152, "604916746909ecb27216772e2f0f0258f74c94c957fb020270f2bb29864a4196", 8, 0, 0, 0, 0},
    {"Tomica Pico - Bokura no Machi Tomica Town de Asobou!", 2097152, "395b2aecfa5bf45a1b2c66f52b9427dd77bf9c013fd076fd7db41169e2dbe94c", 9, 0, 0, 0, 0},
    {"Tomica Pico Rescue Parking - Kinkyuu Shutsudou! Hataraku Norimono", 2097152, "ff59ead1aa84acaf87e147a28a525d0b73eb21e8b0e44f70afd0694c766b47d2", 10, 0, 0, 0, 0},
    {"Moshi Moshi Pico - Dare ga Deru kana Moshi Moshi Pico de TV to Oshaberi!", 1048576, "0767aca06da6d1149668526ec34f732b2361d904d3de4c331a5c53257115593b", 11, 0, 0, 0, 0},
    {"Soreike! Anpanman - Anpanman to Denwa de Asobou!", 2097152, "1192065ea546aebff0ffba3a3d8896cd027b3f7042a64042f711d9ff60ded0a3", 11, 0, 0, 0, 0},
    {"Rhythm Pico - Pippi-chan to Rhythm Asobi", 2097152, "31c8e103899ba2f63ec3bfeaf45fd9353fd782f8ca2347d560a789df1768ca8d", 12, 0, 0, 0, 0},
};

// The image position of logical offset i, or nothing beyond the image.
std::optional<qsizetype> layoutPosition(qsizetype imageSize, RomLayout layout, qsizetype i)
{
    qsizetype position = i;
    switch (layout) {
    case RomLayout::Plain:
        break;
    case RomLayout::ByteSwapped:
        // Flipping the lowest bit swaps the two bytes of a word: logical 0x100 is stored at 0x101
        // and the other way round.
        position = i ^ 1;
        break;
    case RomLayout::SmdInterleaved:
        // Odd bytes start right after the 512-byte header and even bytes 8192 further on, at 8704.
        // Logical 0x100 is therefore read from 128 + 8704 = 8832, and 0x101 from 128 + 512 = 640.
        position = (i & 1) ? (i >> 1) + 512 : (i >> 1) + 8704;
        break;
    }
    // The position is tested as well as the offset, because a remapped byte can lie beyond a short
    // image although its logical offset does not.
    if (i >= kExaminedLength || position >= imageSize)
        return std::nullopt;
    return position;
}

// Compares through the layout byte by byte, as neighbouring logical bytes need not be neighbours
// in the image. A pattern that runs past the image or the examined length counts as absent. The
// length is passed in because some patterns contain zero bytes.
bool logicalBytesAt(const QByteArray& image, RomLayout layout, qsizetype offset, const char* expected,
                    qsizetype length)
{
    for (qsizetype k = 0; k < length; ++k) {
        const std::optional<qsizetype> position = layoutPosition(image.size(), layout, offset + k);
        if (!position || image[*position] != expected[k])
            return false;
    }
    return true;
}

bool isWordEnd(char c)
{
    return c == ' ' || c == '\0';
}

// Whether the 16-byte system name holds "PICO" as a word.
bool systemNameHoldsPico(const char* name)
{
    // The last start tried is 12, so the four compared bytes stay within the 16 of the name.
    for (qsizetype p = 0; p <= kSystemNameLength - 4; ++p) {
        // A word starts at the beginning of the name or after a space: "SEGA PICO" matches at 5,
        // while "XPICO" does not match at 1.
        if (p > 0 && name[p - 1] != ' ')
            continue;
        if (std::memcmp(name + p, "PICO", 4) != 0)
            continue;
        // The end of the name also ends the word. Testing that first keeps name[16], which is no
        // longer part of the name, from being read.
        if (p + 4 == kSystemNameLength || isWordEnd(name[p + 4]))
            return true;
    }
    return false;
}

bool hasPicoSystemName(const QByteArray& image)
{
    // The name is read through a raw pointer, so this size check is what keeps offsets 0x100 to
    // 0x10F inside the image.
    if (image.size() < kMinNamedImageSize)
        return false;
    const char* name = image.constData() + kSystemNameOffset;
    return systemNameHoldsPico(name) || std::memcmp(name, "IMA IKUNOJYUKU  ", size_t(kSystemNameLength)) == 0;
}

// Returns a pointer into the caller's table, or null; it is valid only as long as that table is.
// With several matching rows the first one wins.
const KnownPicoCartridge* findKnownCartridge(const QByteArray& image,
                                             std::span<const KnownPicoCartridge> knownCartridges)
{
    const auto sameSize = [&](const KnownPicoCartridge& row) { return row.size == image.size(); };
    // Hashing a whole image is the costly step, so it is skipped unless some row has the same
    // size. The minimum size also keeps sliced() within its precondition; an empty table ends here
    // as well.
    if (image.size() < kPicoDigestStart || std::none_of(knownCartridges.begin(), knownCartridges.end(), sameSize))
        return nullptr;
    const QByteArray hex
        = QCryptographicHash::hash(QByteArrayView(image).sliced(kPicoDigestStart), QCryptographicHash::Sha256).toHex();
    // The size is compared again for each row, since the earlier test only showed that some row
    // has it.
    const auto match = std::find_if(knownCartridges.begin(), knownCartridges.end(),
                                    [&](const KnownPicoCartridge& row) { return sameSize(row) && hex == row.sha256Hex; });
    return match == knownCartridges.end() ? nullptr : &*match;
}

} // namespace

quint32 KnownPicoCartridge::profile() const
{
    // The fields must not overlap: mouseKind has two bits, so a value above 3 would spill into bit
    // 11. A row with keyboard set and mouseKind 2 gives 0x80000000 + 0x100 + 0x400 = 0x80000500.
    return kPicoGameProfile | accessory | quint32(keyboard) << 8 | quint32(mouseKind) << 9 | quint32(bit11) << 11
        | quint32(copera) << 12;
}

bool is32xRom(const QByteArray& image, RomLayout layout)
{
    if (logicalBytesAt(image, layout, 0x100, "SEGA 32X", 8))
        return true;
    // Both patterns have to be present; either one alone does not make a 32X image.
    return logicalBytesAt(image, layout, 4, "\x00\x00\x03\xF0", 4)
        && logicalBytesAt(image, layout, 0x40C, "\x0C\xAD\x4D\x41\x52\x53\x30\xEC", 8);
}

bool hasSmdLayoutHint(qint64 imageSize)
{
    // The smallest size accepted is 16896, a header and one block. Without the lower bound a bare
    // 512-byte header would pass, as 0 is a multiple of 16384 too.
    return imageSize > 16895 && (imageSize - 512) % 16384 == 0;
}

bool is32xCartridge(const QString& suffix, const QByteArray& image)
{
    // The suffix alone is enough; the image is not looked at then and may be empty.
    if (suffix.compare(QLatin1String("32x"), Qt::CaseInsensitive) == 0)
        return true;
    if (is32xRom(image, RomLayout::Plain) || is32xRom(image, RomLayout::ByteSwapped))
        return true;
    // The SMD layout is tried last and only for a fitting size, so that bytes of other images are
    // not read as interleaved by chance.
    return hasSmdLayoutHint(image.size()) && is32xRom(image, RomLayout::SmdInterleaved);
}

std::span<const KnownPicoCartridge> knownPicoCartridges()
{
    // The span refers to a constant with static lifetime, so it and pointers to its rows stay
    // valid for the whole run.
    return kKnownPicoCartridges;
}

quint32 picoCartridgeProfile(const QString& suffix, const QByteArray& image)
{
    return picoCartridgeProfileAmong(suffix, image, knownPicoCartridges());
}

quint32 picoCartridgeProfileAmong(const QString& suffix, const QByteArray& image,
                                  std::span<const KnownPicoCartridge> knownCartridges)
{
    // The table comes before the suffix and the name: a known game named .pco would otherwise get
    // the bare profile and lose its accessory bits.
    if (const KnownPicoCartridge* row = findKnownCartridge(image, knownCartridges))
        return row->profile();
    if (suffix.compare(QLatin1String("pco"), Qt::CaseInsensitive) == 0 || hasPicoSystemName(image))
        return kPicoGameProfile;
    // 0 is distinct from any Pico result, because profile() always sets bit 31.
    return 0;
}
