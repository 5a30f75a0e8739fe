// Where the scanned records lie on disk, by the folder itself rather than by the
// text of its path: a record's real location (its parent resolved through links,
// as the delete guards resolve it) and the device and inode of it and of every
// folder above it. A row over such a folder (the same one, or one holding it) is
// judged by what the records there said, whatever name the engine gives it: a
// link to a parent, a link to the home, a bind mount (which no path resolution
// sees through, but which shows the same device and inode).
//
// A folder mounted at or inside a row's folder is a way from the row into the
// folder it shows. The mount table says which folder of which file system that
// is, and where else that file system is mounted, so the folder is found by
// its path even when its old path now shows something else (another file
// system mounted over it); its device and inode are looked at too. The row is
// judged by the records at or inside that folder and, when none is at it, by
// the nearest record that holds it: the folder is part of that item.
//
// Every look is made by directory handles, so no path is too long for it. What
// the check needs and cannot look at or read (the mount table, the row's own
// folder, a folder mounted inside it) is said, and the row then asks for the
// typed code.
//
// It reads the disk, so it is built and asked off the main thread. Each folder
// is looked at once, however many records lie in or below it.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "AsScanned.hpp"
#include "FolderHandles.hpp"
#include "MountPoints.hpp"

namespace virirado {

class ScannedPlaces {
public:
    // Looks up the place of every record path `scanned` names, and reads the
    // mount table `readTable` gives. A record that is gone from disk is left to
    // the text judgement.
    ScannedPlaces(const AsScanned& scanned, const mountpoints::Reader& readTable);

    // What the records at the place `path` names, or inside it, or reached
    // through a folder mounted there or inside it, said; and why the place
    // could not be checked, when it could not. `path` is absolute ("~" already
    // expanded); the item itself is never followed.
    AsScanned::Found atOrInside(const std::string& path);

    // Folders resolved and places looked at so far: what a check costs.
    std::size_t lookups() const;

    using Place = std::pair<dev_t, ino_t>;

private:
    struct PlaceHash {
        std::size_t operator()(const Place& p) const noexcept {
            return std::hash<dev_t>{}(p.first) * 31u ^ std::hash<ino_t>{}(p.second);
        }
    };

    // What lies at a real location, looked at once.
    const folderhandles::Look& placeOf(const std::string& real);
    // Folds what the records at `real` said into it and every folder above it.
    void add(const std::string& real, const Place& own, const AsScanned::Listing& listing);

    // What the records at `place`, or inside it, said.
    AsScanned::Listing within(const Place& place) const;
    // What the records whose path is `path`, or lies below it, said.
    AsScanned::Listing atOrBelow(const std::string& path) const;
    // What the records at `path` said, else the nearest ones whose path holds it.
    AsScanned::Listing holding(const std::string& path) const;
    // What the records where `mount`'s folder can be reached said, and why it
    // could not be looked at, when it could not.
    std::optional<std::string> judgeMount(const mountpoints::Mount& mount,
                                          AsScanned::Listing& listing);

    // What the records at each place, or inside it, said.
    std::unordered_map<Place, AsScanned::Listing, PlaceHash> m_within;
    // What the records at each path said, by their paths as given and as
    // resolved; ordered, so the records below a folder are one range of keys.
    std::map<std::string, AsScanned::Listing> m_byPath;
    mountpoints::Table m_table;
    std::unordered_map<std::string, folderhandles::Look> m_places;
    folderhandles::Resolver m_folders;
    // Folders taken as resolved from their own look, not resolved again.
    std::size_t m_learnt = 0;
};

}  // namespace virirado
