#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class QFileInfo;

// The BIOS images the console serves to the core: recognising Sega CD and
// 32X dumps, finding them in a folder under any name, remembering verdicts
// per file (one cache per kind), the user's stored Sega CD choices and the
// imports. Free functions over process-wide state; safe from any thread.
namespace BiosManager {

inline constexpr qint64 kSegaCdBiosSize = 131072;
inline constexpr qint64 kMegaLdBiosSize = 131072;

// ---- Sega CD -------------------------------------------------------------------

struct SegaCdRegion {
    int id;               // 1 Japan, 2 USA, 3 Europe
    char code;            // the header's region letter
    const char* fileName; // standard file name in a BIOS folder
    const char* displayName; // source text for translateText
};

// The row of a region id, or null.
const SegaCdRegion* segaCdRegion(int id);

struct SegaCdBiosCandidate {
    QString path; // absolute
    QString text; // "<file name> · <label>"
    int region = 0;
};

QString segaCdDefaultPath(const QString& folder, const SegaCdRegion& region);
bool readSegaCdBiosFile(const QString& path, QByteArray* image, QString* error);
// The region of an image, or null with a lower-case reason in error.
const SegaCdRegion* recogniseSegaCdImage(const QByteArray& image, QString* error);
// The same for a file, served from the verification cache while the file's
// size and times are unchanged.
const SegaCdRegion* verifySegaCdFile(const QFileInfo& file, QString* error, QString* label = nullptr);
// Every recognised image below the folder, sorted by path case-insensitively.
QList<SegaCdBiosCandidate> listSegaCdImages(const QString& folder);
// The file for region 1, 2 or 3: the choice (relative to the folder, or
// absolute) when given, else the standard file or the first image of the
// region below the folder. Empty with a message in error otherwise.
QString resolveSegaCdBios(const QString& biosFolder, int region, QString* error, const QString& choice);
QString segaCdStatusText(const QString& biosFolder, int region);

// The stored choice of a region ("bios/segaCd%1" in settings.ini), or empty.
QString segaCdChoice(const QString& dataDirectory, int region);
QString segaCdBiosPath(const QString& dataDirectory, int region, QString* error);
bool hasSegaCdBios(const QString& dataDirectory, int region);
QString segaCdBiosStatusText(const QString& dataDirectory, int region);
// Stores (or with an empty choice clears) a region's choice; a choice must
// resolve first. A region other than 1..3 returns false, error untouched.
bool saveSegaCdChoice(const QString& dataDirectory, int region, const QString& choice, QString* error);

// Copies the recognised images of a folder tree that the BIOS folder does
// not hold yet, never replacing a file; returns their display texts and
// leaves every problem, one a line, in error.
QStringList importSegaCdBios(const QString& sourceFolder, const QString& dataDirectory, QString* error);

// ---- 32X -----------------------------------------------------------------------

struct Bios32xPart {
    int kind; // 0 68000, 1 master SH-2, 2 slave SH-2
    const char* fileName;
    const char* displayName;
    qint64 size;
    const char* sha256;
};

// The part whose size and digest the bytes match, or null.
const Bios32xPart* identify32xImage(const QByteArray& bytes);
bool read32xBiosFile(const QString& path, qint64 expectedSize, QByteArray* bytes, QString* error);
const Bios32xPart* cached32xIdentity(const QFileInfo& file);
// The canonical file of the part when it holds the part's image, else the
// first image of the part in the folder under any name.
QString resolve32xBios(const QString& biosFolder, int kind, QString* error);
QString installed32xBios(const QString& dataDirectory, int kind, QString* error);
QStringList import32xBios(const QString& sourceFolder, const QString& dataDirectory, QString* errors);
bool check32xBiosSet(const QString& dataDirectory, QString* errors);
QString bios32xStatusText(const QString& dataDirectory);
bool verify32xBiosFile(const QString& path, int kind, QString* error);
QString bios32xPartFileName(int kind);
QString partFilePath(const QString& folder, const Bios32xPart& part);

// ---- MegaLD --------------------------------------------------------------------

// One of the two PAC-S firmware images.
struct MegaLdBiosImage {
    int region;              // 1 Japan, 2 USA
    const char* fileName;    // canonical name in a BIOS folder
    const char* displayName; // shown as is
    const char* sha256;      // lower-case hex of the whole image
};

// The row the bytes are, or null.
const MegaLdBiosImage* identifyMegaLdImage(const QByteArray& bytes);
bool isMegaLdBiosImage(const QByteArray& image);
// Exactly 131072 bytes, the size unchanged by the read; no message.
bool readMegaLdBiosFile(const QString& path, QByteArray* bytes);
// Through the MegaLD verification cache; a failed read is remembered too.
const MegaLdBiosImage* cachedMegaLdIdentity(const QFileInfo& file);
// The verified image of region 1 or 2 in the folder: the canonical file,
// else the first recognised file by name. Empty with a message otherwise.
QString resolveMegaLdBios(const QString& biosFolder, int region, QString* error);
QString installedMegaLdBios(const QString& dataDirectory, int region, QString* error);
QString megaLdStatusText(const QString& dataDirectory, int region);
// Copies the recognised images of a folder whose region the BIOS folder
// lacks, under their canonical names, never replacing a file; returns the
// display names written, problems one a line in errors.
QStringList importMegaLdBios(const QString& sourceFolder, const QString& dataDirectory, QString* errors);

} // namespace BiosManager
