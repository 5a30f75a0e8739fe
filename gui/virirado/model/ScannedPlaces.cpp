#include "ScannedPlaces.hpp"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "DeleteGuard.hpp"

namespace virirado {

namespace {

namespace guard = durozizo::DeleteGuard;

// Places handed to a thread at once.
constexpr std::size_t kLooksAtOnce = 512;

// Why a row's place could not be checked, beside the mount table's.
constexpr const char* kRowNotLookedAt = "it could not be looked at";
constexpr const char* kMountNotLookedAt = "a folder mounted inside it could not be looked at";
constexpr const char* kMountNotScanned = "a folder mounted inside it is not in the scan";
constexpr const char* kOwnNotScanned = "its folder is mounted from one not in the scan";
// The guards' word for a place that is not the user's.
constexpr std::string_view kOutside = "outside your home";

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

// Why the guards refuse the place `path` names, "outside your home" aside:
// wherever a file system is mounted a second time, outside the home, every
// folder of it has a name there.
std::optional<std::string> protectedAt(const std::string& path, const guard::Homes& home) {
    auto reason = guard::reasonAgainstBothHomes(path, home);
    if (reason && *reason == kOutside) return std::nullopt;
    return reason;
}

// Why the guards refuse the folder a mount shows, by the places where the
// whole of it can be reached (`shown`): one of them protected, or every one
// of them outside the home.
std::optional<std::string> refusedFolder(const std::vector<mountpoints::Shown>& shown,
                                         const guard::Homes& home) {
    bool any = false;
    bool allOutside = true;
    for (const mountpoints::Shown& s : shown) {
        if (!s.whole) continue;
        any = true;
        const auto reason = guard::reasonAgainstBothHomes(s.path, home);
        if (reason && *reason != kOutside) return reason;
        allOutside = allOutside && reason.has_value();
    }
    if (any && allOutside) return std::string(kOutside);
    return std::nullopt;
}

}  // namespace

ScannedPlaces::ScannedPlaces(const AsScanned& scanned, const mountpoints::Reader& readTable)
    : m_byPath(&scanned.byPath()), m_table(mountpoints::read(readTable)), m_homes(scanned.home()) {
    std::vector<Ahead> ahead = lookedAhead(scanned);
    m_own.m_places.reserve(ahead.size());
    // The records that really lie at another path, in path order.
    std::vector<std::pair<const std::string*, std::string>> resolved;
    Above above;
    // In path order a folder comes before what lies in it, so its members find
    // it resolved already.
    auto lookAhead = ahead.begin();
    for (const auto& [path, listing] : scanned.byPath()) {
        if (!usable(path)) continue;
        folderhandles::Look lookedAt = std::move(lookAhead->look);
        ++lookAhead;
        const folderhandles::Resolver::Resolved real = m_own.m_folders.location(path);
        if (!real.path) continue;
        if (*real.path != path) resolved.emplace_back(&path, *real.path);
        // The look ahead was at the record's own path: where it really lies
        // elsewhere, that place is looked at now.
        auto [known, fresh] = m_own.m_places.try_emplace(*real.path);
        if (fresh)
            known->second =
                *real.path == path ? std::move(lookedAt) : folderhandles::lookAt(*real.path);
        const folderhandles::Look& look = known->second;
        if (!look.looked) continue;
        add(*real.path, placeIn(*look.looked), listing, above);
        // A folder that is no link is, resolved, its real location.
        if (look.looked->folder && m_own.m_folders.learn(path, *real.path)) ++m_learnt;
    }
    if (resolved.empty()) return;
    // Those are found by their real paths too, folded in the same order.
    auto next = resolved.begin();
    for (const auto& [path, listing] : scanned.byPath()) {
        m_resolvedByPath[path].fold(listing);
        if (next == resolved.end() || next->first != &path) continue;
        m_resolvedByPath[next->second].fold(listing);
        ++next;
    }
    m_byPath = &m_resolvedByPath;
}

std::vector<ScannedPlaces::Ahead> ScannedPlaces::lookedAhead(const AsScanned& scanned) {
    std::vector<Ahead> ahead;
    ahead.reserve(scanned.byPath().size());
    for (const auto& [path, listing] : scanned.byPath()) {
        if (usable(path)) ahead.push_back({&path, {}});
    }
    // Each look is a system call of its own, and most of the time the records'
    // places take: they are shared out among the threads, each record's own.
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, ahead.size(), kLooksAtOnce),
                      [&ahead](const tbb::blocked_range<std::size_t>& range) {
                          for (std::size_t i = range.begin(); i != range.end(); ++i)
                              ahead[i].look = folderhandles::lookAt(*ahead[i].path);
                      });
    return ahead;
}

std::size_t ScannedPlaces::lookups() const {
    return m_own.m_places.size() + m_own.m_folders.size() - m_learnt;
}

const folderhandles::Look& ScannedPlaces::placeOf(const std::string& real, Looks& looks) {
    if (looks.m_shared != nullptr) {
        const auto& shared = looks.m_shared->m_places;
        if (const auto found = shared.find(real); found != shared.end()) return found->second;
    }
    auto [known, fresh] = looks.m_places.try_emplace(real);
    if (fresh) known->second = folderhandles::lookAt(real);
    return known->second;
}

void ScannedPlaces::add(const std::string& real, const Place& own,
                        const AsScanned::Listing& listing, Above& above) {
    m_within[own].fold(listing);
    // Every folder above it holds it, however the engine names that folder. The
    // folders of a real location are links no more, so each is itself.
    auto folder = folderAbove(real);
    if (!folder) return;
    if (above.folder != folder) {
        above.within.clear();
        for (auto up = folder; up; up = folderAbove(*up)) {
            const folderhandles::Look& look = placeOf(*up, m_own);
            // Elements of an unordered map stay where they are as it grows.
            if (look.looked) above.within.push_back(&m_within[placeIn(*look.looked)]);
        }
        above.folder = std::move(folder);
    }
    for (AsScanned::Listing* within : above.within)
        within->fold(listing);
}

AsScanned::Listing ScannedPlaces::within(const Place& place) const {
    const auto found = m_within.find(place);
    return found == m_within.end() ? AsScanned::Listing{} : found->second;
}

AsScanned::Listing ScannedPlaces::atOrBelow(const std::string& path) const {
    AsScanned::Listing listing;
    if (const auto at = m_byPath->find(path); at != m_byPath->end()) listing.fold(at->second);
    // Everything that continues the path with "/" sorts together, before the
    // first that continues it with "0".
    const std::string below = path == "/" ? "/" : path + "/";
    std::string past = below;
    past.back() = '0';
    for (auto it = m_byPath->lower_bound(below); it != m_byPath->end() && it->first < past; ++it)
        listing.fold(it->second);
    return listing;
}

AsScanned::Listing ScannedPlaces::holding(const std::string& path) const {
    for (std::optional<std::string> folder = path; folder; folder = folderAbove(*folder)) {
        if (const auto at = m_byPath->find(*folder); at != m_byPath->end()) return at->second;
    }
    return {};
}

std::optional<std::string> ScannedPlaces::judgeMount(const mountpoints::Mount& mount,
                                                     const std::string& rowPoint,
                                                     AsScanned::Listing& listing,
                                                     std::optional<std::string>& refused,
                                                     Looks& looks) const {
    // The table says where else its file system shows the folder: there its
    // records are found by path, even when the folder's own path now shows
    // another file system mounted over it.
    const std::vector<mountpoints::Shown> elsewhere = mountpoints::shownElsewhere(m_table, mount);
    bool named = false;
    bool held = false;
    for (const mountpoints::Shown& shown : elsewhere) {
        listing.fold(atOrBelow(shown.path));
        if (!shown.whole) continue;
        // The folder belongs to the record that holds it.
        const AsScanned::Listing holder = holding(shown.path);
        named = true;
        held = held || holder.any;
        listing.fold(holder);
    }
    refused = refusedFolder(elsewhere, m_homes);
    // A mount point shows the root of what is mounted there: for a bind mount,
    // the device and inode of the folder it was made from.
    const folderhandles::Look& root = placeOf(mount.point, looks);
    if (!root.looked) return kMountNotLookedAt;
    listing.fold(within(placeIn(*root.looked)));
    // A folder with a name elsewhere that no record holds is one the scan never
    // judged (records inside it speak for themselves only): what it holds is
    // known to nobody. So is the row's own folder: its record judged the path
    // the engine named, not the folder it shows.
    if (!named || held || refused) return std::nullopt;
    return mount.point == rowPoint ? kOwnNotScanned : kMountNotScanned;
}

AsScanned::Found ScannedPlaces::atOrInside(const std::string& path, Looks& looks) const {
    AsScanned::Found found;
    const std::string normal = guard::normalized(path);
    const folderhandles::Resolver::Resolved real =
        usable(normal) ? looks.m_folders.location(normal) : folderhandles::Resolver::Resolved{};
    const folderhandles::Look* look = real.path ? &placeOf(*real.path, looks) : nullptr;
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
        for (const mountpoints::Shown& shown : mountpoints::shownAt(m_table, mount->device, root)) {
            found.listing.fold(atOrBelow(shown.path));
            // Its own path the guards have judged already.
            if (shown.whole && shown.path != *real.path && !found.refused)
                found.refused = protectedAt(shown.path, m_homes);
        }
    }
    for (const mountpoints::Mount* mount : mountpoints::atOrInside(m_table, *real.path)) {
        std::optional<std::string> refused;
        auto why = judgeMount(*mount, *real.path, found.listing, refused, looks);
        if (why && !found.notChecked) found.notChecked = std::move(why);
        if (refused && !found.refused) {
            found.refused = mount->point == *real.path ? *refused : *refused + " mounted inside it";
        }
    }
    return found;
}

}  // namespace virirado
