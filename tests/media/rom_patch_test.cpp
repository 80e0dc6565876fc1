/*
 * Applies IPS and BPS patches, put together in memory by IpsBuilder and BpsBuilder, to a patterned
 * image and checks the result or the exact error text. patch() returns both as one value. A
 * refused patch must yield an empty result, not a half-patched image. The expected images are made
 * with plain byte array operations, independently of the patch code.
 */
#include "media/rom_patch.h"

#include "patch_fixtures.h"
#include "qt_printers.h"

#include <gtest/gtest.h>

namespace {

// Bytes run 3, 10, 17 and so on and repeat after 256. The images made here are at most 64 bytes,
// so no value occurs twice and a copy from a wrong offset shows.
QByteArray sampleImage(qsizetype size)
{
    QByteArray image(size, '\0');
    for (qsizetype k = 0; k < size; ++k)
        image[k] = char(k * 7 + 3);
    return image;
}

struct PatchOutcome {
    QByteArray result;
    QString error;
};

PatchOutcome patch(const QByteArray& image, const QByteArray& patchBytes)
{
    PatchOutcome outcome;
    outcome.result = applyRomPatch(image, patchBytes, &outcome.error);
    return outcome;
}

TEST(RomPatch, RefusesBadImagesAndUnknownFormats)
{
    // A valid patch without records, so the refusals below can only come from the image.
    const QByteArray ips = IpsBuilder().end();
    EXPECT_EQ(patch({}, ips).error, "The source ROM has an invalid size.");
    // 128 MiB plus one byte.
    EXPECT_EQ(patch(QByteArray(134217729, '\0'), ips).error, "The source ROM has an invalid size.");
    const PatchOutcome unknown = patch(sampleImage(16), "UPS1xxxxxxxxxxxxxxxxxxxxxxx");
    EXPECT_TRUE(unknown.result.isEmpty());
    EXPECT_EQ(unknown.error, "Unrecognized ROM patch format.");
}

TEST(IpsPatch, AppliesRecordsAndRuns)
{
    const QByteArray image = sampleImage(64);
    // The run stores one byte and a count, so it writes "zzzz" at offset 10.
    const PatchOutcome outcome = patch(image, IpsBuilder().record(2, "abc").run(10, 4, 'z').end());
    QByteArray expected = image;
    expected.replace(2, 3, "abc");
    expected.replace(10, 4, "zzzz");
    EXPECT_EQ(outcome.error, "");
    EXPECT_EQ(outcome.result, expected);
}

// The image ends at 16 and the record starts at 20, so bytes 16 to 19 must become zeros and the
// result is 22 bytes long.
TEST(IpsPatch, RecordBeyondTheEndGrowsTheImageWithZeros)
{
    const QByteArray image = sampleImage(16);
    const PatchOutcome outcome = patch(image, IpsBuilder().record(20, "xy").end());
    EXPECT_EQ(outcome.result, image + QByteArray(4, '\0') + "xy");
}

// The size after the end record is the final length, applied after the records: "A" replaces byte
// 0, then the image is cut to 8 bytes. A final size of 0 is an error, not an empty ROM.
TEST(IpsPatch, TruncationExtensionCutsOrExtends)
{
    const QByteArray image = sampleImage(32);
    EXPECT_EQ(patch(image, IpsBuilder().record(0, "A").endWithSize(8)).result, "A" + image.mid(1, 7));
    EXPECT_EQ(patch(image, IpsBuilder().endWithSize(40)).result, image + QByteArray(8, '\0'));
    const PatchOutcome zero = patch(image, IpsBuilder().endWithSize(0));
    EXPECT_TRUE(zero.result.isEmpty());
    EXPECT_EQ(zero.error, "The patched ROM has an invalid size.");
}

TEST(IpsPatch, MalformedPatchesFail)
{
    const QByteArray records = IpsBuilder().record(1, "abc").bytes();
    // Literals with zero bytes need an explicit length, because the conversion from a C string
    // stops at the first zero. "ab" is a separate literal since a and b are hex digits and would
    // otherwise join the \x05 escape.
    const QByteArray cases[] = {
        "PATCHEO",                                  // shorter than header plus end record
        records,                                    // no end record
        records + "EO",                             // cut inside the end record
        records + "EOF" + "\x01",                   // neither nothing nor a size after the end
        records + "EOF" + QByteArray("\x00\x00\x10\x00", 4), // four bytes after the end
        IpsBuilder().run(0, 0, 'x').end(),          // run of zero bytes
        QByteArray("PATCH\x00\x00\x01\x00\x05" "ab", 12), // data shorter than its length
        QByteArray("PATCH\x00\x00\x01\x00", 9),     // length cut off
    };
    for (const QByteArray& bytes : cases) {
        const PatchOutcome outcome = patch(sampleImage(16), bytes);
        EXPECT_TRUE(outcome.result.isEmpty()) << bytes.toHex().constData();
        EXPECT_EQ(outcome.error, "The IPS patch is malformed or incomplete.") << bytes.toHex().constData();
    }
}

// 8193 * 65535 is 536928255, above the limit of 536870912, while 8192 runs would stay below it.
// The runs all write to offset 0 and the output would be just 65535 bytes, so the limit counts the
// bytes written and not the image size.
TEST(IpsPatch, RefusesWritingMoreThan512MiB)
{
    IpsBuilder builder;
    // 8193 runs of 65535 bytes write just over 512 MiB.
    for (int k = 0; k < 8193; ++k)
        builder.run(0, 65535, 'r');
    const PatchOutcome outcome = patch(sampleImage(16), builder.end());
    EXPECT_TRUE(outcome.result.isEmpty());
    EXPECT_EQ(outcome.error, "The IPS patch writes too much data.");
}

// The copy commands move a cursor that starts at 0, one for the source and one for the output, so
// 20 leads to source byte 20 and 0 to the first output byte. The lengths 8 + 3 + 5 + 5 give the 21
// bytes that the header announces.
TEST(BpsPatch, AppliesAllFourCommands)
{
    const QByteArray source = sampleImage(32);
    // 0..7 from the same place, "NEW", source bytes 20..24, then 5 bytes
    // copied from the start of the output.
    QByteArray target = source.left(8) + "NEW" + source.mid(20, 5);
    target += target.left(5);
    const QByteArray bps = BpsBuilder(32, quint64(target.size()))
                               .sourceRead(8)
                               .targetRead("NEW")
                               .sourceCopy(5, 20)
                               .targetCopy(5, 0)
                               .finish(source, target);
    const PatchOutcome outcome = patch(source, bps);
    EXPECT_EQ(outcome.error, "");
    EXPECT_EQ(outcome.result, target);
}

// The copy reads bytes that it has written itself, so it must go forward byte by byte; a block
// copy would read output that is not there yet. With "pqrs" and cursor 1 the distance is 3, which
// gives qrs, qrs, q.
TEST(BpsPatch, OverlappingTargetCopyRepeatsTheLastBytes)
{
    const QByteArray source = sampleImage(16);
    struct Case {
        QByteArray written;
        qint64 relative;
        quint64 length;
        QByteArray expected;
    };
    const Case cases[] = {
        {"ab", 1, 9, "ab" + QByteArray(9, 'b')},         // distance 1 repeats the last byte
        {"xyz", 0, 10, "xyz" + QByteArray("xyzxyzxyzx")}, // distance 3 repeats the last three
        {"pqrs", 1, 7, "pqrs" + QByteArray("qrsqrsq")},
    };
    for (const Case& c : cases) {
        const QByteArray bps = BpsBuilder(16, quint64(c.expected.size()))
                                   .targetRead(c.written)
                                   .targetCopy(c.length, c.relative)
                                   .finish(source, c.expected);
        const PatchOutcome outcome = patch(source, bps);
        EXPECT_EQ(outcome.error, "") << c.expected.constData();
        EXPECT_EQ(outcome.result, c.expected);
    }
}

TEST(BpsPatch, ChecksumsAndSourceAreVerified)
{
    const QByteArray source = sampleImage(64);
    QByteArray target = source;
    target[3] = 'Q';
    // The commands cover 3 + 1 + 60 = 64 bytes. The builder is kept because finish() is called
    // again below with other checksums.
    const BpsBuilder builder = BpsBuilder(64, 64).sourceRead(3).targetRead("Q").sourceRead(60);
    const QByteArray good = builder.finish(source, target);
    ASSERT_EQ(patch(source, good).result, target);

    QByteArray damaged = good;
    // The patch ends with its own checksum, so one flipped bit there leaves sizes and commands
    // intact.
    damaged[damaged.size() - 1] = char(damaged[damaged.size() - 1] ^ 1);
    EXPECT_EQ(patch(source, damaged).error, "The BPS patch checksum is invalid.");

    QByteArray otherRevision = source;
    // Same length as the source with one byte changed, so only the source checksum can tell them
    // apart. The shorter image below fails by its size.
    otherRevision[40] = 'R';
    const PatchOutcome mismatch = patch(otherRevision, good);
    EXPECT_TRUE(mismatch.result.isEmpty());
    EXPECT_EQ(mismatch.error, "The BPS patch does not match the source ROM.");
    EXPECT_EQ(patch(source.left(63), good).error, "The BPS patch does not match the source ROM.");

    // Gives the source's checksum as that of the target. The patch applies, but byte 3 is now Q,
    // so the check of the finished output must fail.
    EXPECT_EQ(patch(source, builder.finish(crc32Of(source), crc32Of(source))).error,
              "The patched ROM checksum is invalid.");
}

// The size in the header is refused for itself: without commands the output would be short too,
// but that has a different message.
TEST(BpsPatch, TargetSizeOutOfRangeFails)
{
    const QByteArray source = sampleImage(16);
    for (quint64 size : {quint64(0), quint64(134217729)}) {
        const QByteArray bps = BpsBuilder(16, size).finish(source, {});
        EXPECT_EQ(patch(source, bps).error, "The patched ROM has an invalid size.") << size;
    }
}

TEST(BpsPatch, MalformedCommandsFail)
{
    const QByteArray source = sampleImage(16);
    const auto target = [&](int size) { return QByteArray(size, 'T'); };
    // The first case is 7 + 11 = 18 bytes. A BPS number ends at a byte with the high bit set, so
    // ten 0x7f bytes already carry 70 bits. 0x85 is a target read of two bytes with no data behind
    // it. In sourceCopy(4, 14) the copy would end at 18 in a 16-byte source.
    const QByteArray cases[] = {
        QByteArray("BPS1\x80\x80\x80", 7) + QByteArray(11, '\0'),                 // shorter than 19 bytes
        BpsBuilder(16, 8).targetRead("T").finish(source, target(8)),              // output left short
        BpsBuilder(16, 4).targetRead("TTTTT").finish(source, target(4)),          // writes past the target
        BpsBuilder(16, 20).sourceRead(20).finish(source, target(20)),             // source read past the image
        BpsBuilder(16, 4).sourceCopy(4, 14).finish(source, target(4)),            // source copy past the image
        BpsBuilder(16, 4).sourceCopy(4, -1).finish(source, target(4)),            // source cursor below 0
        BpsBuilder(16, 4).targetCopy(4, 0).finish(source, target(4)),             // target copy of nothing yet
        BpsBuilder(16, 4).targetRead("T").targetCopy(3, 1).finish(source, target(4)), // cursor at the output end
        BpsBuilder(16, 4).raw(QByteArray(10, '\x7f') + '\x80').finish(source, target(4)), // number over 64 bits
        BpsBuilder(16, 4).raw("\x85").finish(source, target(4)),                  // target read past the commands
        BpsBuilder(16, 4).raw(QByteArray("\x7f", 1)).finish(source, target(4)),   // number runs into the footer
    };
    for (const QByteArray& bytes : cases) {
        const PatchOutcome outcome = patch(source, bytes);
        EXPECT_TRUE(outcome.result.isEmpty()) << bytes.toHex().constData();
        EXPECT_EQ(outcome.error, "The BPS patch is malformed or incomplete.") << bytes.toHex().constData();
    }
}

TEST(BpsPatch, MetadataIsSkipped)
{
    const QByteArray source = sampleImage(16);
    const QByteArray target = "meta";
    EXPECT_EQ(patch(source, BpsBuilder(16, 4, "<xml/>").targetRead(target).finish(source, target)).result, target);
    // Metadata longer than the command area.
    QByteArray bps = BpsBuilder(16, 4).finish(source, target);
    // Byte 6 is the metadata length: four bytes of magic come first, then the sizes 16 and 4 in
    // one byte each. The high bit marks the end of the number, so this announces 100 bytes.
    bps[6] = char(0x80 | 100);
    // The patch checksum is replaced to match the edited byte. Otherwise the patch would be
    // refused for its checksum and the length would not be tested.
    bps = bps.left(bps.size() - 4);
    appendLe32(&bps, crc32Of(bps));
    EXPECT_EQ(patch(source, bps).error, "The BPS patch is malformed or incomplete.");
}

} // namespace
