// takeUpdateFailureText reads the report beside this test program, which
// has a folder of its own.
#include "update/update_failure.h"

#include "platform/executable_path.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

QString programFolder()
{
    return QString::fromStdString(vc::platform::executableDirectory());
}

QString reportPath()
{
    return QDir(programFolder()).filePath(QStringLiteral(".vimo-update-error.txt"));
}

// True only if the whole contents were accepted. The file is closed, and so flushed, when the
// function returns, before a test reads it back.
bool writeFile(const QString& path, const QByteArray& contents)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(contents) == contents.size();
}

class UpdateFailureText : public ::testing::Test {
protected:
    // Runs after a failed assertion too, so no report leaks into the next test. remove() takes a
    // file or a link, removeRecursively() a directory; removing a link leaves its target, which is
    // deleted separately.
    void TearDown() override
    {
        QFile::remove(reportPath());
        QDir(reportPath()).removeRecursively();
        QFile::remove(target());
    }
    static QString target() { return QDir(programFolder()).filePath(QStringLiteral("report-target.txt")); }
};

TEST_F(UpdateFailureText, RegularFileIsDecodedAndRemoved)
{
    // Six bytes are left for the three Cyrillic letters, two bytes each in UTF-8: 65536 bytes in
    // all, but 65533 characters. The limit counts bytes.
    const QByteArray limit(65536 - 6, 'a');
    struct Case {
        const char* name;
        QByteArray contents;
        QString expected;
    };
    const Case cases[] = {
        {"UTF-8 text", QByteArray("Ошибка: нет места"), QStringLiteral("Ошибка: нет места")},
        {"exactly 64 KiB", limit + QByteArray("ошб"), QString::fromLatin1(limit) + QStringLiteral("ошб")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeFile(reportPath(), c.contents));
        EXPECT_EQ(takeUpdateFailureText(), c.expected);
        EXPECT_FALSE(QFile::exists(reportPath()));
        // The first call consumed the report, so a second has nothing to return.
        EXPECT_TRUE(takeUpdateFailureText().isEmpty());
    }
}

TEST_F(UpdateFailureText, UnusableReportsGiveNothing)
{
    // One byte over the accepted size.
    ASSERT_TRUE(writeFile(reportPath(), QByteArray(65537, 'a')));
    EXPECT_TRUE(takeUpdateFailureText().isEmpty());
    EXPECT_TRUE(QFile::exists(reportPath())) << "an oversized report stays in place";
    // QFile::link() fails where the name is already taken.
    ASSERT_TRUE(QFile::remove(reportPath()));

    ASSERT_TRUE(writeFile(target(), "linked"));
    // The target is short, readable text, so the link alone is the reason for refusal.
    ASSERT_TRUE(QFile::link(target(), reportPath()));
    EXPECT_TRUE(takeUpdateFailureText().isEmpty());
    // isSymLink() looks at the link, not at its target.
    EXPECT_TRUE(QFileInfo(reportPath()).isSymLink());
    ASSERT_TRUE(QFile::remove(reportPath()));

    ASSERT_TRUE(QDir().mkpath(reportPath()));
    EXPECT_TRUE(takeUpdateFailureText().isEmpty());
}

} // namespace
