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
// the nearest record that holds it: the folder is part of that item. With no
// record holding it, what it holds is known to no record, and the row asks
// for the typed code.
//
// A place the guards never let go (the home, ~/Documents, another user's
// folder) is refused under every name a mount gives it: a row whose folder is
// such a place by another name, or that holds a folder mounted from one, is
// held back, code or no code.
//
// Every look is made by directory handles, so no path is too long for it. What
// the check needs and cannot look at or read (the mount table, the row's own
// folder, a folder mounted inside it) is said, and the row then asks for the
// typed code.
//
// It reads the disk, so it is built and asked off the main thread. Each folder
// is looked at once, however many records lie in or below it. Rows may be
// judged on several threads at once, each with its own `Looks`: what the
// constructor found is then only read.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "AsScanned.hpp"
#include "DeleteGuard.hpp"
#include "FolderHandles.hpp"
#include "MountPoints.hpp"

namespace virirado {

// Places looked at and folders resolved, over those of another `PlaceLooks`
// that no thread changes any more. One thread's at a time.
class PlaceLooks {
public:
    PlaceLooks() = default;

private:
    friend class ScannedPlaces;
    explicit PlaceLooks(const PlaceLooks* shared)
        : m_shared(shared), m_folders(&shared->m_folders) {}

    const PlaceLooks* m_shared = nullptr;
    std::unordered_map<std::string, folderhandles::Look> m_places;
    folderhandles::Resolver m_folders;
};

class ScannedPlaces {
public:
    using Looks = PlaceLooks;

    // Looks up the place of every record path `scanned` names, and reads the
    // mount table `readTable` gives. A record that is gone from disk is left to
    // the text judgement. `scanned` is read while this lives.
    ScannedPlaces(const AsScanned& scanned, const mountpoints::Reader& readTable);
    ScannedPlaces(AsScanned&& scanned, const mountpoints::Reader& readTable) = delete;

    // What the records at the place `path` names, or inside it, or reached
    // through a folder mounted there or inside it, said; and why the place
    // could not be checked, when it could not. `path` is absolute ("~" already
    // expanded); the item itself is never followed.
    AsScanned::Found atOrInside(const std::string& path) { return atOrInside(path, m_own); }
    // The same with the looks `looks` (from `looks()`) for those not made yet,
    // this object only read: threads may ask side by side, each with its own.
    AsScanned::Found atOrInside(const std::string& path, Looks& looks) const;
    // Looks of one thread's own, over those made so far.
    Looks looks() const { return Looks(&m_own); }

    // Folders resolved and places looked at so far: what a check costs.
    std::size_t lookups() const;

    using Place = std::pair<dev_t, ino_t>;

private:
    struct PlaceHash {
        std::size_t operator()(const Place& p) const noexcept {
            return std::hash<dev_t>{}(p.first) * 31u ^ std::hash<ino_t>{}(p.second);
        }
    };

    // What lies at a real location, looked at once in `looks`.
    static const folderhandles::Look& placeOf(const std::string& real, Looks& looks);
    // What lies at a record's own path, looked at ahead of its turn.
    struct Ahead {
        const std::string* path;
        folderhandles::Look look;
    };
    // Those of every record the system calls can take, in path order.
    static std::vector<Ahead> lookedAhead(const AsScanned& scanned);

    // What the folders above a record hold, kept while the records of one
    // folder follow each other.
    struct Above {
        std::optional<std::string> folder;
        std::vector<AsScanned::Listing*> within;
    };
    // Folds what the records at `real` said into it and every folder above it.
    void add(const std::string& real, const Place& own, const AsScanned::Listing& listing,
             Above& above);

    // What the records at `place`, or inside it, said.
    AsScanned::Listing within(const Place& place) const;
    // What the records whose path is `path`, or lies below it, said.
    AsScanned::Listing atOrBelow(const std::string& path) const;
    // What the records at `path` said, else the nearest ones whose path holds it.
    AsScanned::Listing holding(const std::string& path) const;
    // What the records where `mount`'s folder can be reached said, and why it
    // could not be judged, when it could not (no look at it, or no record
    // holds it). `refused`: why the guards refuse that folder, when they do.
    // `rowPoint`: the real location of the row's own folder.
    std::optional<std::string> judgeMount(const mountpoints::Mount& mount,
                                          const std::string& rowPoint, AsScanned::Listing& listing,
                                          std::optional<std::string>& refused, Looks& looks) const;

    // What the records at each place, or inside it, said.
    std::unordered_map<Place, AsScanned::Listing, PlaceHash> m_within;
    // What the records at each path said, by their paths as given and as
    // resolved; ordered, so the records below a folder are one range of keys.
    // The scan's own when every record lies where its path says.
    const std::map<std::string, AsScanned::Listing>* m_byPath;
    std::map<std::string, AsScanned::Listing> m_resolvedByPath;
    mountpoints::Table m_table;
    durozizo::DeleteGuard::Homes m_homes;
    // The looks the constructor made, and those of `atOrInside` without its own.
    Looks m_own;
    // Folders taken as resolved from their own look, not resolved again.
    std::size_t m_learnt = 0;
};

}  // namespace virirado
