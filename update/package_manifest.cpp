/*
 * Reads the list of shipped files with their checksums and computes the same kind of checksum for
 * files on disk. readPackageManifest limits the read and hands the bytes to parsePackageManifest,
 * which refuses the whole manifest at the first bad member. Both sides use 64 lower-case hex
 * digits, so a digest from fileSha256Hex can be compared with a manifest entry as plain text.
 */
#include "update/package_manifest.h"

#include "update/core/bounded_file.h"
#include "update/core/update_paths.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QString>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kDigestFileLimit = 512ull * 1024 * 1024;

bool isDigestText(const QString& text)
{
    if (text.size() != 64)
        return false;
    for (const QChar digit : text) {
        // Upper-case digits are refused because they could never equal the text that fileSha256Hex
        // produces.
        if (!((digit >= u'0' && digit <= u'9') || (digit >= u'a' && digit <= u'f')))
            return false;
    }
    return true;
}

// Lets unique_ptr free the context on every return path.
struct DigestContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

} // namespace

const std::string* PackageManifest::digestOf(const std::string& path) const
{
    // The result points into members and is valid until that vector changes. An exact match is
    // needed, although parsing refuses names that differ in case alone.
    for (const auto& [name, digest] : members) {
        if (name == path)
            return &digest;
    }
    return nullptr;
}

bool parsePackageManifest(const std::string& bytes, bool linuxLayout, PackageManifest& manifest, std::string& error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(bytes), &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()
        || document.object().size() > qsizetype(kManifestMemberLimit)) {
        error = "Invalid update package manifest.";
        return false;
    }
    const QJsonObject object = document.object();
    QSet<QString> folded;
    manifest.members.clear();
    for (auto member = object.begin(); member != object.end(); ++member) {
        const std::string name = member.key().toStdString();
        // Folding makes "Lib/A" and "lib/a" collide, as they would on a file system that ignores
        // case. The manifest may not list itself, since it cannot contain its own digest.
        const QString foldedName = member.key().toCaseFolded();
        if (name == "vimo-package.json" || !vc::update::isManagedPath(name, linuxLayout) || !member.value().isString()
            || !isDigestText(member.value().toString()) || folded.contains(foldedName)) {
            error = "Manifest contains an unsafe path or checksum.";
            manifest.members.clear();
            return false;
        }
        folded.insert(foldedName);
        manifest.members.emplace_back(name, member.value().toString().toStdString());
    }
    return true;
}

bool readPackageManifest(const fs::path& path, bool linuxLayout, PackageManifest& manifest, std::string& error)
{
    std::string bytes;
    if (vc::update::readBoundedFile(path, kManifestFileLimit, bytes) != vc::update::BoundedRead::Read) {
        error = "Cannot read bounded package manifest: " + path.string();
        return false;
    }
    return parsePackageManifest(bytes, linuxLayout, manifest, error);
}

std::string fileSha256Hex(const fs::path& path)
{
    // O_NONBLOCK keeps a FIFO from blocking the open; the regular-file test below then refuses it.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0)
        return {};
    std::unique_ptr<EVP_MD_CTX, DigestContextFree> context(EVP_MD_CTX_new());
    struct stat info {};
    // The first step that fails leaves ok false, which skips the loop and still reaches the close.
    bool ok = context && ::fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode)
        && EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) == 1;
    std::vector<unsigned char> block(65536);
    std::uint64_t total = 0;
    while (ok) {
        const ssize_t count = ::read(descriptor, block.data(), block.size());
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            // A count of 0 is the end of the file and a success; a negative one is a read error.
            ok = count == 0;
            break;
        }
        total += std::uint64_t(count);
        // The limit applies to the bytes really read, not to the size from fstat, so a file that
        // keeps growing is stopped too.
        ok = total <= kDigestFileLimit && EVP_DigestUpdate(context.get(), block.data(), std::size_t(count)) == 1;
    }
    ::close(descriptor);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!ok || EVP_DigestFinal_ex(context.get(), digest, &length) != 1)
        return {};
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    for (unsigned int k = 0; k < length; ++k) {
        // The high four bits come first: the byte 0xa7 gives "a" and then "7", and the 32 bytes of
        // SHA-256 give 64 digits.
        text.push_back(kHex[digest[k] >> 4]);
        text.push_back(kHex[digest[k] & 15]);
    }
    return text;
}
