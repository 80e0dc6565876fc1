#pragma once

#include "netplay/prepared_media.h"

#include "media/cue_file_line.h"
#include "media/rom_archive.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <optional>

// Turns the open game's media into a flat set of shared files with fixed
// transfer names: a cartridge and its soundtrack, a disc with the tracks its
// CUE sheet names, or a playlist of up to four discs. CUE sheets and
// playlists are rewritten to the new names; nothing outside the selected
// media's folder or behind a symbolic link is shared. Every step refuses
// with an English message; a failed preparation yields nothing.
class MediaPreparation {
public:
    MediaPreparation(const QString& root, const std::atomic<bool>* cancelled) : m_cancelled(cancelled)
    {
        m_media.root = root;
    }

    bool addMediaFile(const QString& name, const QString& path, QString* error);
    // A rewritten sheet or playlist, 1 to 64 KiB.
    bool addGeneratedFile(const QString& name, const QByteArray& bytes, QString* error);
    // A cartridge image from an archive or an override, 1 byte to 128 MiB.
    bool addCartridgeImage(const QString& name, const QByteArray& bytes, QString* error);
    // One disc of a playlist (index 0..3) or the single disc (-1).
    bool addDiscImage(const QString& path, int discIndex, QString* entryName, QString* error);
    bool addPlaylist(const QString& path, QString* error);
    bool addPapriumSoundtrack(const QString& cartridgePath, QString* error);
    bool addCartridgeSoundtrack(const QString& cartridgePath, QString* error);

    // Fills the manifest from the shared files and validates it.
    std::optional<PreparedMedia> finish(const QString& entry, QString* error);
    bool isCancelled() const { return m_cancelled && m_cancelled->load(); }

private:
    bool addInMemory(const QString& name, const QByteArray& bytes, qint64 limit, QString* error);
    bool rewriteCueSheet(const QString& path, const QString& base, QByteArray* sheet, QString* error);
    // Shares the file of one FILE line as track number `track` and writes
    // the line that names it.
    bool addCueTrack(const CueFileLine& file, const QString& folder, const QString& base, int track,
                     QByteArray* line, QString* error);

    PreparedMedia m_media;
    const std::atomic<bool>* m_cancelled;
};

// The text after the last dot, lower-cased, when it is 1 to 8 of [a-z0-9]; else "bin".
QString safeMediaSuffix(const QString& path);

// A reference inside a playlist or CUE sheet, resolved against base and kept inside root.
bool resolveMediaReference(const QString& root, const QString& baseFolder, const QString& reference,
                           QString* resolved, QString* error);

// Prepares the selected media; entry is the archive entry for a ZIP or 7z
// file, effectiveRom the media override's cartridge image (when not empty).
std::optional<PreparedMedia> prepareMedia(const QString& sourcePath, const std::optional<ArchiveRomEntry>& entry,
                                          QString* error, const std::atomic<bool>* cancelled,
                                          const QByteArray& effectiveRom);
