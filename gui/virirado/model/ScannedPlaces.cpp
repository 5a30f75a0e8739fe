#include "ScannedPlaces.hpp"

#include "DeleteGuard.hpp"

namespace virirado {

namespace {

namespace guard = durozizo::DeleteGuard;

// Why a row's place could not be checked, beside the mount table's.
constexpr const char* kRowNotLookedAt = "it could not be looked at";
constexpr const char* kMountNotLookedAt = "a folder mounted inside it could not be looked at";

// The folder holding a path ("/" for a top-level one); none for "/".
std::optional<std::string> folderAbove(const std::string& path) {
    if (path == "/") return std::nullopt;
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return std::nullopt;
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// A path the system calls can take as it is: absolute, and no NUL byte (the
// calls would see only the text before it, and judge another place).
bool usable(const std::string& path) {
    return !path.empty() && path.front() == '/' && path.find('\0') == std::string::npos;
}

ScannedPlaces::Place placeIn(const folderhandles::Looked& looked) {
    return {looked.device, looked.inode};
}

}  // namespace

ScannedPlaces::ScannedPlaces(const AsScanned& scanned, const mountpoints::Reader& readTable)
    : m_table(mountpoints::read(readTable)) {
    // In path order a folder comes before what lies in it, so its members find
    // it resolved already.
    for (const auto& [path, listing] : scanned.byPath()) {
        m_byPath[path].fold(listing);
        if (!usable(path)) continue;
        const folderhandles::Resolver::Resolved real = m_folders.location(path);
        if (!real.path) continue;
        if (*real.path != path) m_byPath[*real.path].fold(listing);
        const folderhandles::Look& look = placeOf(*real.path);
        if (!look.looked) continue;
        add(*real.path, placeIn(*look.looked), listing);
        // A folder that is no link is, resolved, its real location.
        if (look.looked->folder && m_folders.learn(path, *real.path)) ++m_learnt;
    }
}

std::size_t ScannedPlaces::lookups() const {
    return m_places.size() + m_folders.size() - m_learnt;
}

const folderhandles::Look& ScannedPlaces::placeOf(const std::string& real) {
    auto [known, fresh] = m_places.try_emplace(real);
    if (fresh) known->second = folderhandles::lookAt(real);
    return known->second;
}

void ScannedPlaces::add(const std::string& real, const Place& own,
                        const AsScanned::Listing& listing) {
    m_within[own].fold(listing);
    // Every folder above it holds it, however the engine names that folder. The
    // folders of a real location are links no more, so each is itself.
    for (auto folder = folderAbove(real); folder; folder = folderAbove(*folder)) {
        const folderhandles::Look& look = placeOf(*folder);
        if (look.looked) m_within[placeIn(*look.looked)].fold(listing);
    }
}

AsScanned::Listing ScannedPlaces::within(const Place& place) const {
    const auto found = m_within.find(place);
    return found == m_within.end() ? AsScanned::Listing{} : found->second;
}

AsScanned::Listing ScannedPlaces::atOrBelow(const std::string& path) const {
    AsScanned::Listing listing;
    if (const auto at = m_byPath.find(path); at != m_byPath.end()) listing.fold(at->second);
    // Everything that continues the path with "/" sorts together, before the
    // first that continues it with "0".
    const std::string below = path == "/" ? "/" : path + "/";
    std::string past = below;
    past.back() = '0';
    for (auto it = m_byPath.lower_bound(below); it != m_byPath.end() && it->first < past; ++it)
        listing.fold(it->second);
    return listing;
}

AsScanned::Listing ScannedPlaces::holding(const std::string& path) const {
    for (std::optional<std::string> folder = path; folder; folder = folderAbove(*folder)) {
        if (const auto at = m_byPath.find(*folder); at != m_byPath.end()) return at->second;
    }
    return {};
}

std::optional<std::string> ScannedPlaces::judgeMount(const mountpoints::Mount& mount,
                                                     AsScanned::Listing& listing) {
    // The table says where else its file system shows the folder: there its
    // records are found by path, even when the folder's own path now shows
    // another file system mounted over it.
    for (const mountpoints::Shown& shown : mountpoints::shownElsewhere(m_table, mount)) {
        listing.fold(atOrBelow(shown.path));
        // The folder belongs to the record that holds it.
        if (shown.whole) listing.fold(holding(shown.path));
    }
    // A mount point shows the root of what is mounted there: for a bind mount,
    // the device and inode of the folder it was made from.
    const folderhandles::Look& root = placeOf(mount.point);
    if (!root.looked) return kMountNotLookedAt;
    listing.fold(within(placeIn(*root.looked)));
    return std::nullopt;
}

AsScanned::Found ScannedPlaces::atOrInside(const std::string& path) {
    AsScanned::Found found;
    const std::string normal = guard::normalized(path);
    const folderhandles::Resolver::Resolved real =
        usable(normal) ? m_folders.location(normal) : folderhandles::Resolver::Resolved{};
    const folderhandles::Look* look = real.path ? &placeOf(*real.path) : nullptr;
    if (look == nullptr || !look->looked) {
        found.notChecked = kRowNotLookedAt;
        return found;
    }
    found.listing = within(placeIn(*look->looked));
    if (m_table.problem) {
        found.notChecked = m_table.problem;
        return found;
    }
    // The folder itself may be reached by another path, through a mount of its
    // file system: what the records there say holds, even when the folder's
    // first path now shows another file system mounted over it.
    for (const auto& [mount, root] : mountpoints::above(m_table, *real.path)) {
        for (const mountpoints::Shown& shown : mountpoints::shownAt(m_table, mount->device, root))
            found.listing.fold(atOrBelow(shown.path));
    }
    for (const mountpoints::Mount* mount : mountpoints::atOrInside(m_table, *real.path)) {
        auto why = judgeMount(*mount, found.listing);
        if (why && !found.notChecked) found.notChecked = std::move(why);
    }
    return found;
}

}  // namespace virirado
