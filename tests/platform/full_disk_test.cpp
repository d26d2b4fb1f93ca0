// Saving on a full file system: the save reports failure and the file from the last good save
// stays whole. Runs on a small tmpfs the test mounts itself (needs the right to mount).
#include "tests/support/luvo_test.h"

#include "platform/atomic_file.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>

#include <sys/mount.h>

namespace {

constexpr int kDiskBytes = 64 * 1024;

class FullDisk : public ::testing::Test {
protected:
    void SetUp() override
    {
        root_ = sandboxPath() + QStringLiteral("/small-disk");
        ASSERT_TRUE(QDir().mkpath(root_));
        const QByteArray options = "size=" + QByteArray::number(kDiskBytes);
        if (::mount("tmpfs", QFile::encodeName(root_).constData(), "tmpfs", 0, options.constData()) != 0)
            GTEST_SKIP() << "cannot mount a small tmpfs here (needs root): " << std::strerror(errno);
        mounted_ = true;
    }
    void TearDown() override
    {
        if (mounted_)
            ::umount2(QFile::encodeName(root_).constData(), MNT_DETACH);
    }

    // Takes all the space left but `spare` bytes.
    void fill(int spare = 0)
    {
        QFile filler(root_ + QStringLiteral("/filler"));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray block(4096, 'f');
        while (filler.write(block) == block.size()) {
        }
        filler.close();
        if (spare > 0) {
            ASSERT_TRUE(filler.resize(filler.size() - spare));
        }
    }

    static QByteArray read(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    QString root_;
    bool mounted_ = false;
};

TEST_F(FullDisk, AtomicWriteFailsAndKeepsTheOldFile)
{
    const QByteArray good(3000, 'g');
    for (const bool privateToUser : {false, true}) {
        SCOPED_TRACE(privateToUser ? "private" : "plain");
        const QString path = root_ + (privateToUser ? QStringLiteral("/secret") : QStringLiteral("/plain"));
        ASSERT_TRUE(writeFileAtomically(path, good, privateToUser));
        fill(1024); // room for a small file, not for a large one
        // Smaller than a write buffer: the error shows only when the buffer is flushed.
        EXPECT_FALSE(writeFileAtomically(path, QByteArray(8000, 'n'), privateToUser));
        EXPECT_EQ(read(path), good);
        EXPECT_EQ(QDir(root_).entryList(QDir::Files).size(), 2) << "temporary file left behind";
        QFile::remove(root_ + QStringLiteral("/filler"));
        QFile::remove(path);
    }
}

TEST_F(FullDisk, StoresReportTheFailedSaveAndReloadTheLastGoodOne)
{
    UserDefaults defaults(root_ + QStringLiteral("/defaults.json"));
    SecretStore secrets(root_ + QStringLiteral("/secrets.json"));
    defaults.setObjectForKey(QStringLiteral("kept"), QStringLiteral("name"));
    ASSERT_TRUE(defaults.synchronize());
    ASSERT_TRUE(secrets.setStringForKey(QStringLiteral("token-1"), QStringLiteral("token")));

    fill();
    const QString large(8000, QLatin1Char('x'));
    defaults.setObjectForKey(large, QStringLiteral("big"));
    EXPECT_FALSE(defaults.synchronize());
    EXPECT_FALSE(secrets.setStringForKey(large, QStringLiteral("big")));

    // A later start reads what the last good save left.
    UserDefaults reloaded(defaults.filePath());
    EXPECT_EQ(reloaded.stringForKey(QStringLiteral("name")), QStringLiteral("kept"));
    SecretStore reloadedSecrets(secrets.filePath());
    EXPECT_EQ(reloadedSecrets.stringForKey(QStringLiteral("token")), QStringLiteral("token-1"));
}

} // namespace
