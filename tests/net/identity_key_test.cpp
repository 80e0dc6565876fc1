// Identity key files, public keys, fingerprints and proofs.
#include "net/identity_key.h"

#include "support/file_bytes.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

using namespace vimo::net;

// Follows an identity key from its 32-byte seed to the file that holds it. The first tests turn a
// seed into a public key, a fingerprint and a signature, and verify that signature against
// messages that differ in one part. The file tests then hand a path to loadOrCreateIdentityKey,
// which returns the key, or an empty one with a text in error. They work in a temporary folder of
// their own, so no state passes from one test to the next.
SecretBytes fromHex(const char* hex)
{
    // takeFrom empties the array it is given, so the decoded bytes need a named, writable
    // variable.
    QByteArray bytes = QByteArray::fromHex(hex);
    return SecretBytes::takeFrom(bytes);
}

TEST(IdentityKey, DerivesRfc8032TestOne)
{
    const SecretBytes seed = fromHex("9d68b2611d09c6f951f6cec145ff2f35cd9047342d34e1508eb9f3485dc22c1f");
    EXPECT_EQ(publicKeyFromSeed(seed).toHex(), QByteArray("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a"));
    // The message of this RFC 8032 vector is empty, so it is signed directly instead of through
    // identityProofMessage.
    EXPECT_EQ(signIdentityProof(seed, QByteArray()).toHex(),
              QByteArray("e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b"));
    const QString fingerprint = identityFingerprint(publicKeyFromSeed(seed));
    // No fixed fingerprint is compared: the test pins its length, its lower case and that the same
    // key gives the same text again.
    EXPECT_EQ(fingerprint.size(), 64);
    EXPECT_EQ(fingerprint, fingerprint.toLower());
    EXPECT_EQ(fingerprint, identityFingerprint(publicKeyFromSeed(seed)));
}

TEST(IdentityKey, RefusesSeedsOfOtherLengths)
{
    for (const int size : {0, 31, 33})
        EXPECT_TRUE(publicKeyFromSeed(SecretBytes(size)).isEmpty()) << size;
    EXPECT_EQ(publicKeyFromSeed(SecretBytes(32)).size(), 32);
}

TEST(IdentityKey, ProofsHoldOnlyForTheirNonceKeyAndBinding)
{
    const SecretBytes seed = fromHex("4cc0bbe6d2fb48242cf0f6ae9e468999c0b87fd57e9eccb90b6ea340e32da108");
    const QByteArray key = publicKeyFromSeed(seed);
    const QByteArray nonce(32, 'n');
    const QByteArray message = identityProofMessage(nonce);
    // A 32-byte nonce gives 63 bytes, so the message carries 31 bytes besides the nonce.
    ASSERT_EQ(message.size(), 63);
    const QByteArray signature = signIdentityProof(seed, message);
    ASSERT_EQ(signature.size(), 64);
    EXPECT_TRUE(verifyIdentityProof(key, message, signature));
    EXPECT_FALSE(verifyIdentityProof(key, identityProofMessage(QByteArray(32, 'm')), signature));
    // The length must be exactly 64: a signature one byte short and one with a byte appended both
    // fail.
    EXPECT_FALSE(verifyIdentityProof(key, message, signature.left(63)));
    EXPECT_FALSE(verifyIdentityProof(key, message, signature + 'x'));
    EXPECT_FALSE(verifyIdentityProof(publicKeyFromSeed(SecretBytes(32)), message, signature));

    const QByteArray bound = identityProofMessage(nonce, QByteArray(32, 'c'), QByteArray(32, 'h'));
    // The two 32-byte binding values add exactly 64 bytes to the unbound 63.
    ASSERT_EQ(bound.size(), 127);
    const QByteArray boundSignature = signIdentityProof(seed, bound);
    EXPECT_TRUE(verifyIdentityProof(key, bound, boundSignature));
    EXPECT_FALSE(verifyIdentityProof(key, identityProofMessage(nonce, QByteArray(32, 'c'), QByteArray(32, 'i')), boundSignature));
    // The nonce and key are the same here, so a signature made with a binding does not pass for
    // the message without one.
    EXPECT_FALSE(verifyIdentityProof(key, message, boundSignature));
}

TEST(IdentityKeyFile, CreatesOnceWithOwnerOnlyPermissionsAndReadsAgain)
{
    QTemporaryDir folder;
    // The folders data and nested do not exist yet, so the call has to make them before it can
    // write the file.
    const QString path = folder.filePath(QStringLiteral("data/nested/netplay-identity.key"));
    QString error;
    const SecretBytes first = loadOrCreateIdentityKey(path, &error);
    ASSERT_EQ(first.size(), 32) << error.toStdString();
    // Qt gives the owner's rights in the top hex digit and the current user's in the next, so mode
    // 600 reads as 0x6600, with nothing for group and others.
    EXPECT_EQ(QFile::permissions(path) & 0x7777, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    EXPECT_EQ(fileBytes(path), first.view().toByteArray());
    // The second call must return the stored key; a freshly generated one would change the
    // player's identity.
    EXPECT_TRUE(loadOrCreateIdentityKey(path, &error).equals(first));
}

// A key that others could read or change is refused, and left as it is.
TEST(IdentityKeyFile, RefusesAKeyOpenToOtherUsers)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("netplay-identity.key"));
    QString error;
    const SecretBytes made = loadOrCreateIdentityKey(path, &error);
    ASSERT_EQ(made.size(), 32) << error.toStdString();
    const QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner;
    // Fewer rights than mode 600 are accepted, as read-only shows, but an added execute bit is
    // refused even for the owner.
    const std::pair<QFile::Permissions, bool> cases[] = {
        {ownerOnly, true},
        {QFile::ReadOwner, true},
        {ownerOnly | QFile::ReadOther, false},
        {ownerOnly | QFile::ReadGroup, false},
        {ownerOnly | QFile::WriteGroup, false},
        {ownerOnly | QFile::ExeOwner, false},
    };
    for (const auto& [permissions, accepted] : cases) {
        ASSERT_TRUE(QFile::setPermissions(path, permissions));
        // Cleared so that the check for an empty error speaks of this call and not of a refused
        // case before it.
        error.clear();
        const SecretBytes read = loadOrCreateIdentityKey(path, &error);
        EXPECT_EQ(read.equals(made), accepted) << int(permissions);
        EXPECT_EQ(error.isEmpty(), accepted) << int(permissions);
        if (!accepted) {
            EXPECT_EQ(error, QStringLiteral("Identity file is open to other users: allow only its owner (chmod 600)"));
        }
        // The mask drops the current user's digit, which Qt fills in by itself: 0x6600 becomes
        // 0x6000, the value that was set.
        EXPECT_EQ(QFile::permissions(path) & 0x7077, permissions) << "left as it was";
    }
}

TEST(IdentityKeyFile, LeavesFilesOfAnotherLengthAlone)
{
    QTemporaryDir folder;
    // An empty file counts as one of wrong length, not as a missing one, so no key is written into
    // it.
    for (const int size : {0, 31, 33, 4096}) {
        const QString path = folder.filePath(QStringLiteral("key-%1").arg(size));
        const QByteArray bytes(size, 'k');
        ASSERT_TRUE(writeBytes(path, bytes));
        QString error;
        EXPECT_TRUE(loadOrCreateIdentityKey(path, &error).isEmpty());
        EXPECT_EQ(error, QStringLiteral("Identity file has an invalid length")) << size;
        EXPECT_EQ(fileBytes(path), bytes);
    }
}

TEST(IdentityKeyFile, ReportsPathsThatCannotHoldIt)
{
    QTemporaryDir folder;
    // A regular file where the folder must be: refused even for root.
    const QString blocker = folder.filePath(QStringLiteral("blocker"));
    ASSERT_TRUE(writeBytes(blocker, "file"));
    QString error;
    EXPECT_TRUE(loadOrCreateIdentityKey(blocker + QStringLiteral("/netplay-identity.key"), &error).isEmpty());
    EXPECT_EQ(error, QStringLiteral("Cannot create identity directory"));
    EXPECT_TRUE(loadOrCreateIdentityKey(QString(), &error).isEmpty());
    EXPECT_EQ(error, QStringLiteral("Identity path is empty"));
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("folder")));
    EXPECT_TRUE(loadOrCreateIdentityKey(folder.filePath(QStringLiteral("folder")), &error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
}

} // namespace
