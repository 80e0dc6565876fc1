/*
 * Writes a list of items to an archive file in one pass and reports success as a single yes or no.
 * An ArchiveItem holds what goes into the entry's header and data and is taken as it stands, so a
 * test can also describe entries no proper package would have. minimalPackage gives a ready list
 * to pass to writeArchive or to add to.
 */
#pragma once

// Update archives written by the tests through libarchive's writer: ZIP or
// gzip-compressed tar, with any entry names, kinds and modes.
#include <archive.h>
#include <archive_entry.h>

#include <filesystem>
#include <string>
#include <vector>

struct ArchiveItem {
    enum class Kind { File, Folder, Symlink, Hardlink };
    ArchiveItem(std::string itemName, std::string itemData = {}, unsigned itemMode = 0644, Kind itemKind = Kind::File,
                std::string target = {})
        : name(std::move(itemName))
        , data(std::move(itemData))
        , mode(itemMode)
        , kind(itemKind)
        , linkTarget(std::move(target))
    {
    }
    std::string name;
    std::string data;
    unsigned mode;
    Kind kind;
    // Used for the two link kinds alone, as data is for files alone.
    std::string linkTarget;
};

enum class ArchiveFormat { Zip, TarGz };

inline bool writeArchive(const std::filesystem::path& path, ArchiveFormat format, const std::vector<ArchiveItem>& items)
{
    struct archive* writer = archive_write_new();
    if (format == ArchiveFormat::Zip) {
        archive_write_set_format_zip(writer);
    } else {
        // Restricted pax stays with plain tar headers where an entry fits them and adds extended
        // ones where it does not.
        archive_write_set_format_pax_restricted(writer);
        archive_write_add_filter_gzip(writer);
    }
    // A failure is kept in ok instead of being returned at once, so that the writer is closed and
    // freed below in either case.
    bool ok = archive_write_open_filename(writer, path.c_str()) == ARCHIVE_OK;
    for (const ArchiveItem& item : items) {
        struct archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, item.name.c_str());
        archive_entry_set_perm(entry, item.mode);
        switch (item.kind) {
        case ArchiveItem::Kind::File:
            archive_entry_set_filetype(entry, AE_IFREG);
            // Has to be set before the header is written, because tar stores the size ahead of the
            // data.
            archive_entry_set_size(entry, la_int64_t(item.data.size()));
            break;
        case ArchiveItem::Kind::Folder:
            archive_entry_set_filetype(entry, AE_IFDIR);
            archive_entry_set_size(entry, 0);
            break;
        case ArchiveItem::Kind::Symlink:
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_symlink(entry, item.linkTarget.c_str());
            break;
        case ArchiveItem::Kind::Hardlink:
            // A hard link has no file type of its own: the entry is a regular file whose link
            // target makes it a link.
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_hardlink(entry, item.linkTarget.c_str());
            break;
        }
        // The call stands to the left of ok, so it runs even after an earlier failure, and a false
        // result stays false.
        ok = archive_write_header(writer, entry) == ARCHIVE_OK && ok;
        if (item.kind == ArchiveItem::Kind::File && !item.data.empty())
            ok = archive_write_data(writer, item.data.data(), item.data.size()) == la_ssize_t(item.data.size()) && ok;
        archive_entry_free(entry);
    }
    // Closing writes the end of the archive, so a failure here counts as well.
    ok = archive_write_close(writer) == ARCHIVE_OK && ok;
    archive_write_free(writer);
    return ok;
}

// The smallest Linux package: the program, its launcher and the core.
inline std::vector<ArchiveItem> minimalPackage(const std::string& prefix = {})
{
    // The prefix goes directly before each name and needs its own slash: "pkg/" gives
    // "pkg/run.sh". The three modes differ, so a mode lost or mixed up can be noticed.
    return {
        {prefix + "VimoCorvisio", "program", 0744},
        {prefix + "run.sh", "#!/bin/sh\n", 0755},
        {prefix + "cores/genesis_plus_gx_libretro.so", "core", 0640},
    };
}
