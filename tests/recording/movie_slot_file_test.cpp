// The movie save slot file: its fields, the preview and the refusals of
// damaged or oversized contents, and the script save wrapper.
#include "recording/movie_slot_file.h"

#include "core/frame_image.h"

#include <QCryptographicHash>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <sys/resource.h>
#include <zlib.h>

namespace {

const QString kDamaged = QStringLiteral("Сохранение записи повреждено или несовместимо.");
const QString kTooLarge = QStringLiteral("Кадр записи слишком велик.");

// Contents that pass all checks of the writer. An empty size leaves the preview null; otherwise
// each pixel gets its own shade at small sizes, so (3, 2) in the default picture is (120, 140,
// 200).
MovieSlotContents sample(QSize previewSize = QSize(4, 3))
{
    MovieSlotContents contents;
    contents.state = QByteArray("state-bytes");
    contents.checkpoint = QByteArray("checkpoint");
    contents.aspect = 4.0 / 3.0;
    if (!previewSize.isEmpty()) {
        QImage image(previewSize, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(x, y, qRgb(x * 40, y * 70, 200));
        // Differs from the 4 by 3 pixels of the picture, so the reader can get it only from the
        // file.
        setImageNativeSize(image, QSize(320, 224));
        contents.preview = image;
    }
    return contents;
}

// Rewrites a header field and the payload digest, as a careful forger would.
QByteArray withField(QByteArray file, qsizetype offset, const QByteArray& value)
{
    file.replace(offset, value.size(), value);
    // The digest occupies bytes 8 to 39 and covers everything from byte 40, so it is computed
    // after the field has changed. The new value must lie at offset 40 or later and keep the
    // field's length.
    file.replace(8, 32, QCryptographicHash::hash(QByteArrayView(file).sliced(40), QCryptographicHash::Sha256));
    return file;
}

QByteArray bigEndian(double value)
{
    QByteArray bytes(8, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

// The argument's type picks the overload and so the field width: 16.0 gives eight bytes, 10u gives
// four.
QByteArray bigEndian(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

TEST(MovieSlotFile, ContentsComeBackWithThePreviewAndItsNativeSize)
{
    const MovieSlotContents written = sample();
    QString error;
    const QByteArray file = encodeMovieSlotFile(written, error);
    ASSERT_FALSE(file.isEmpty()) << error.toStdString();
    EXPECT_TRUE(file.startsWith("VCMSLOT1"));
    MovieSlotContents read;
    ASSERT_TRUE(decodeMovieSlotFile(file, read, error)) << error.toStdString();
    EXPECT_EQ(read.state, written.state);
    EXPECT_EQ(read.checkpoint, written.checkpoint);
    EXPECT_EQ(read.aspect, written.aspect);
    EXPECT_EQ(read.preview, written.preview.convertToFormat(QImage::Format_RGB32));
    EXPECT_EQ(readImageNativeSize(read.preview), QSize(320, 224));

    // Without a picture: no preview, and the load still succeeds.
    const QByteArray bare = encodeMovieSlotFile(sample(QSize()), error);
    // read still holds the picture of the load before, so a null preview shows that the decoder
    // replaces it and does not merely leave it alone.
    ASSERT_TRUE(decodeMovieSlotFile(bare, read, error)) << error.toStdString();
    EXPECT_TRUE(read.preview.isNull());

    // Every byte after the digest is covered by it.
    for (qsizetype offset = 40; offset < file.size(); offset += 7) {
        QByteArray flipped = file;
        flipped[offset] = char(flipped[offset] ^ 0x10);
        EXPECT_FALSE(decodeMovieSlotFile(flipped, read, error)) << offset;
        EXPECT_EQ(error, kDamaged);
    }
}

TEST(MovieSlotFile, TheReaderRefusesFieldsOutOfRange)
{
    QString error;
    const QByteArray file = encodeMovieSlotFile(sample(), error);
    const QByteArray bare = encodeMovieSlotFile(sample(QSize()), error);
    MovieSlotContents read;
    // The field cases carry a fresh digest, so only the range checks can refuse them. The aspect
    // must be above 0 and at most 16, and NaN fails too. The last two cases test lengths: 75 bytes
    // is one short of the 76-byte header.
    const struct {
        const char* name;
        QByteArray bytes;
        bool accepted;
    } cases[] = {
        {"aspect NaN", withField(file, 68, bigEndian(std::numeric_limits<double>::quiet_NaN())), false},
        {"aspect 16.0001", withField(file, 68, bigEndian(16.0001)), false},
        {"aspect 16", withField(file, 68, bigEndian(16.0)), true},
        {"aspect 0", withField(file, 68, bigEndian(0.0)), false},
        {"aspect -1", withField(file, 68, bigEndian(-1.0)), false},
        {"width 0, height 10", withField(withField(bare, 52, bigEndian(0u)), 56, bigEndian(10u)), false},
        {"width 4097", withField(file, 52, bigEndian(4097u)), false},
        {"preview length without picture", withField(bare, 52, bigEndian(4u)), false},
        {"cut by one byte", file.chopped(1), false},
        {"75 bytes", file.first(75), false},
    };
    for (const auto& entry : cases) {
        EXPECT_EQ(decodeMovieSlotFile(entry.bytes, read, error), entry.accepted) << entry.name;
        if (!entry.accepted) {
            EXPECT_EQ(error, kDamaged) << entry.name;
        }
    }
}

// A zlib stream of zeros that inflates to inflated bytes (a multiple of
// 1 MiB), built from one compressed mebibyte repeated.
QByteArray zeroStream(qint64 inflated)
{
    const QByteArray mebibyte(1 << 20, '\0');
    z_stream stream {};
    EXPECT_EQ(deflateInit(&stream, 9), Z_OK);
    // Compresses one mebibyte and returns just the bytes produced. A full flush ends on a byte
    // boundary and forgets earlier data, so the output can be repeated in the stream.
    const auto squeeze = [&stream, &mebibyte](int flush, bool input) {
        QByteArray out(64 * 1024, '\0');
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(mebibyte.constData()));
        stream.avail_in = input ? uInt(mebibyte.size()) : 0;
        stream.next_out = reinterpret_cast<Bytef*>(out.data());
        stream.avail_out = uInt(out.size());
        EXPECT_NE(deflate(&stream, flush), Z_STREAM_ERROR);
        // No input left over shows that the 64 KiB output buffer was large enough.
        EXPECT_EQ(stream.avail_in, 0u);
        out.resize(out.size() - qsizetype(stream.avail_out));
        return out;
    };
    QByteArray result = squeeze(Z_FULL_FLUSH, true);
    // The first piece also carries the zlib header. This second one does not, so it is the one to
    // repeat.
    const QByteArray repeated = squeeze(Z_FULL_FLUSH, true);
    deflateEnd(&stream);
    // Starts at one mebibyte because result already holds the first; 1 GiB therefore takes 1023
    // more copies.
    for (qint64 done = 1 << 20; done < inflated; done += 1 << 20)
        result += repeated;
    const uLong one = adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>(mebibyte.constData()),
                              uInt(mebibyte.size()));
    uLong whole = one;
    // Combines the checksums arithmetically, so the whole inflated data never has to exist in
    // memory.
    for (qint64 done = 1 << 20; done < inflated; done += 1 << 20)
        whole = adler32_combine(whole, one, 1 << 20);
    // The stream is closed by hand with an empty final deflate block and the big-endian Adler-32
    // in which a zlib stream ends.
    result += QByteArray::fromHex("0300") + bigEndian(quint32(whole));
    return result;
}

// The peak of the whole process, which never falls, so only growth between two calls says
// something about the code between them. Linux reports it in KiB.
qint64 peakResidentKiB()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A preview whose stream inflates past its declared size is refused without
// inflating it whole: a 1 MB file once made the reader take 1 GiB.
TEST(MovieSlotFile, APreviewIsInflatedToItsDeclaredSizeAtMost)
{
    QString error;
    const QByteArray file = encodeMovieSlotFile(sample(QSize(2048, 2048)), error);
    ASSERT_FALSE(file.isEmpty()) << error.toStdString();
    // The preview follows the 76-byte header, the 11 bytes of "state-bytes" and the 10 of
    // "checkpoint", so it starts at byte 97.
    const qsizetype previewAt = 76 + 11 + 10;
    // The preview begins with its inflated size. Here it declares 2048 * 2048 * 4 bytes, or 16
    // MiB, in front of a stream that gives 1 GiB.
    const QByteArray bomb = bigEndian(quint32(2048 * 2048 * 4)) + zeroStream(qint64(1) << 30);
    ASSERT_LT(bomb.size(), 1'100'000);
    QByteArray forged = file.first(previewAt) + bomb;
    // Offset 48 holds the stored length of the preview. It must match the new bytes, or the file
    // would be refused before anything is inflated.
    forged = withField(forged, 48, bigEndian(quint32(bomb.size())));
    MovieSlotContents read;
    const qint64 before = peakResidentKiB();
    EXPECT_FALSE(decodeMovieSlotFile(forged, read, error));
    EXPECT_EQ(error, kDamaged);
    // 128 MiB leaves room for the declared 16 MiB and working copies, but not for the full
    // gibibyte.
    EXPECT_LT(peakResidentKiB() - before, 128 * 1024) << "KiB taken beyond the peak before";

    // The counterpart: the same construction with a stream of exactly 16 MiB is accepted, so the
    // refusal above is due to the excess and not to the way the file was put together.
    const QByteArray exact = file.first(previewAt) + bigEndian(quint32(2048 * 2048 * 4)) + zeroStream(16 << 20);
    ASSERT_TRUE(decodeMovieSlotFile(withField(exact, 48, bigEndian(quint32(exact.size() - previewAt))), read, error))
        << error.toStdString();
    EXPECT_EQ(read.preview.pixel(2047, 2047), qRgb(0, 0, 0));
}

TEST(MovieSlotFile, TheWriterRefusesWhatTheReaderWould)
{
    QString error;
    // 4096 is the largest accepted side; the loop below goes one past it in each direction.
    EXPECT_TRUE(encodeMovieSlotFile(sample(QSize(4096, 1)), error).size() > 0) << error.toStdString();
    for (const QSize size : {QSize(4097, 1), QSize(1, 4097)}) {
        EXPECT_TRUE(encodeMovieSlotFile(sample(size), error).isEmpty());
        EXPECT_EQ(error, kTooLarge);
    }
    // The same upper bound on the aspect as in the reader, so the writer does not produce a file
    // that could not be loaded.
    for (const double aspect : {std::numeric_limits<double>::quiet_NaN(), 16.0001}) {
        MovieSlotContents contents = sample();
        contents.aspect = aspect;
        EXPECT_TRUE(encodeMovieSlotFile(contents, error).isEmpty());
        EXPECT_EQ(error, kDamaged);
    }
    MovieSlotContents empty = sample();
    empty.checkpoint.clear();
    EXPECT_TRUE(encodeMovieSlotFile(empty, error).isEmpty());
    EXPECT_EQ(error, QStringLiteral("Состояние записи слишком велико или недоступно."));
}

TEST(MovieSlotFile, TheScriptWrapperSplitsOrIsRefused)
{
    // The layout is an eight-byte mark, the two lengths as big-endian 32-bit numbers, then the
    // state and the script.
    const auto wrapper = [](const QByteArray& inner, const QByteArray& script) {
        return QByteArray("VCSCPT01") + bigEndian(quint32(inner.size())) + bigEndian(quint32(script.size())) + inner
            + script;
    };
    QByteArray state;
    QByteArray script;
    // Bytes without the mark are taken whole as the state, with an empty script.
    ASSERT_TRUE(unwrapScriptSaveBlob(QByteArray("plain"), state, script));
    EXPECT_EQ(state, QByteArray("plain"));
    EXPECT_TRUE(script.isEmpty());
    const QByteArray largest(262'144, 's');
    ASSERT_TRUE(unwrapScriptSaveBlob(wrapper("inner", largest), state, script));
    EXPECT_EQ(state, QByteArray("inner"));
    EXPECT_EQ(script, largest);
    EXPECT_FALSE(unwrapScriptSaveBlob(QByteArray(), state, script));
    // One byte over the limit of 262144, then a wrapper with an empty state, then one whose
    // lengths add up to 16 + 5 + 1 = 22 bytes while only 21 are there.
    EXPECT_FALSE(unwrapScriptSaveBlob(wrapper("inner", largest + 's'), state, script));
    EXPECT_FALSE(unwrapScriptSaveBlob(wrapper("", "s"), state, script));
    EXPECT_FALSE(unwrapScriptSaveBlob(wrapper("inner", "s").chopped(1), state, script));
}

} // namespace
