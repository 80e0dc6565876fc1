/*
 * Calls the libarchive read and seek callbacks directly over a 70000-byte temporary file, without
 * opening an archive. The fixture supplies an open client and a bare libarchive handle, which is
 * where a refused seek leaves its error. The file is slightly longer than one read chunk, so a
 * full read, a short read and the end follow in turn.
 */
#include "media/archive_read_client.h"

#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <limits>

namespace {

class ArchiveReadClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_source.open());
        ASSERT_EQ(m_source.write(QByteArray(70000, 'r')), 70000);
        // The client opens the same path through its own handle, so bytes still in this file's
        // write buffer would be missing from its reads.
        m_source.flush();
        m_client.file.setFileName(m_source.fileName());
        ASSERT_TRUE(m_client.file.open(QIODevice::ReadOnly));
        m_reader = archive_read_new();
        ASSERT_NE(m_reader, nullptr);
    }

    void TearDown() override { archive_read_free(m_reader); }

    QTemporaryFile m_source;
    ArchiveReadClient m_client;
    archive* m_reader = nullptr;
};

TEST_F(ArchiveReadClientTest, ReadsInChunksOf64KiB)
{
    const void* buffer = nullptr;
    EXPECT_EQ(archiveReadCallback(m_reader, &m_client, &buffer), 65536);
    EXPECT_EQ(buffer, m_client.buffer.data());
    EXPECT_EQ(archiveReadCallback(m_reader, &m_client, &buffer), 70000 - 65536);
    EXPECT_EQ(archiveReadCallback(m_reader, &m_client, &buffer), 0);
}

TEST_F(ArchiveReadClientTest, SeeksOnlyWithinTheFile)
{
    // 500 + kMax does not fit in a signed 64-bit value, so the range check must refuse it without
    // relying on the sum.
    constexpr la_int64_t kMax = std::numeric_limits<la_int64_t>::max();
    struct Case {
        la_int64_t start;
        la_int64_t offset;
        int whence;
        la_int64_t expected;
    };
    const Case cases[] = {
        {500, 0, SEEK_SET, 0},         {500, 70000, SEEK_SET, 70000}, {500, 70001, SEEK_SET, -1},
        {500, -1, SEEK_SET, -1},       {500, 0, SEEK_CUR, 500},       {500, -500, SEEK_CUR, 0},
        {500, -501, SEEK_CUR, -1},     {500, 69500, SEEK_CUR, 70000}, {500, 69501, SEEK_CUR, -1},
        {500, kMax, SEEK_CUR, -1},     {500, -kMax, SEEK_CUR, -1},    {500, 0, SEEK_END, 70000},
        {500, -70000, SEEK_END, 0},    {500, -70001, SEEK_END, -1},   {500, 1, SEEK_END, -1},
        {500, kMax, SEEK_END, -1},
    };
    for (const Case& c : cases) {
        // An accepted seek moves the file, so each case sets its own start.
        ASSERT_TRUE(m_client.file.seek(c.start));
        archive_clear_error(m_reader);
        EXPECT_EQ(archiveSeekCallback(m_reader, &m_client, c.offset, c.whence), c.expected)
            << c.offset << " whence " << c.whence;
        if (c.expected < 0) {
            EXPECT_EQ(archive_errno(m_reader), EIO);
            EXPECT_STREQ(archive_error_string(m_reader), "Invalid archive seek");
        } else {
            EXPECT_EQ(m_client.file.pos(), c.expected);
        }
    }
    archive_clear_error(m_reader);
    // An unknown whence also gives -1, but leaves no error text, unlike an out-of-range target.
    EXPECT_EQ(archiveSeekCallback(m_reader, &m_client, 0, 7), -1);
    EXPECT_EQ(archive_error_string(m_reader), nullptr);
}

} // namespace
