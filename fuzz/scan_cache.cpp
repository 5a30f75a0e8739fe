// A scan meeting a crafted cache file. The target builds a small fixed tree and scans it once
// without a cache. An input is the tree part of a cache file for it: the target puts the header
// the scan expects in front (its root, settings key and the present time), seals it, and scans
// again with the cache. Device and inode numbers differ from run to run, and allocated sizes from
// one file system to another, so an input names them by markers (see `Placeholders`) that the
// target turns into this run's numbers.
//
// Checked: the cache is used exactly when it decodes; where the crafted tree tells the truth
// about every folder the walk would reuse (a folder whose device, inode and change time match is
// believed without being listed, by design), the scan counts exactly what the fresh scan counts;
// and the result, saved and scanned once more, stays as it is.
//
// VIRIRADO_FUZZ_WRITE_SEED=FILE makes the target write the real tree part for its fixture, with
// markers in place of those numbers, as a seed.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "bincode.hpp"
#include "check.hpp"
#include "fixture.hpp"
#include "scan.hpp"

namespace {

using bwcore::Node;
namespace bincode = bwcore::bincode;

constexpr int64_t FIXED_MTIME = 1700000000;

// The fixed tree: folders several levels deep, a priority folder, a dev/build folder, a hard
// link, a symbolic link, an empty file and files on both sides of the big-file limit.
void build(bwtest::Fixture& fx) {
    const std::vector<std::string> dirs = {"r",
                                           "r/a",
                                           "r/a/b",
                                           "r/a/b/c",
                                           "r/Downloads",
                                           "r/Downloads/x",
                                           "r/proj",
                                           "r/proj/target",
                                           "r/Library",
                                           "r/Library/Caches",
                                           "r/Library/Caches/app",
                                           "cache"};
    bool ok = true;
    for (const std::string& d : dirs)
        ok = ok && fx.make_dir(d);
    ok = ok && fx.write_file("r/a/one.txt", 5000) && fx.write_file("r/a/b/big.bin", 70000) &&
         fx.write_file("r/a/b/c/small", 10) && fx.write_file("r/Downloads/x/movie.mp4", 20000) &&
         fx.write_file("r/proj/Cargo.toml", 100) && fx.write_file("r/proj/target/out.rlib", 8000) &&
         fx.write_file("r/hard1", 6000) && fx.hard_link("r/hard1", "r/a/hard2") &&
         fx.symlink("a", "r/link") && fx.write_file("r/empty", 0) &&
         fx.write_file("r/Library/Caches/app/data", 4096);
    fuzz::require(ok, "the fixed tree could not be built");
    for (const char* rel :
         {"r/a/one.txt", "r/a/b/big.bin", "r/a/b/c/small", "r/Downloads/x/movie.mp4",
          "r/proj/Cargo.toml", "r/proj/target/out.rlib", "r/hard1", "r/link", "r/empty",
          "r/Library/Caches/app/data"})
        fuzz::require(fx.set_mtime(rel, FIXED_MTIME, 0), "cannot fix a time");
    for (auto it = dirs.rbegin(); it != dirs.rend(); ++it)
        fuzz::require(fx.set_mtime(*it, FIXED_MTIME, 0), "cannot fix a time");
}

// The numbers of the fixed tree that differ from run to run (device and inode numbers) or from
// one file system to another (allocated sizes, a folder's own size), and the markers an input
// names them by: "VIR" in the top bytes, then which number it is, of which folder (in path
// order) and of which record (in name order).
class Placeholders {
public:
    explicit Placeholders(const Node& fresh) : m_marked(fresh) {
        std::vector<std::pair<std::string, Node*>> folders;
        bwcore::tree::visit(m_marked, "",
                            [&](const std::string& p, Node& n) { folders.emplace_back(p, &n); });
        std::sort(folders.begin(), folders.end());
        for (uint64_t k = 0; k < folders.size(); ++k)
            mark_folder(*folders[k].second, k);
    }
    // The fresh tree with markers in place of the numbers.
    const Node& marked() const { return m_marked; }
    // Every marker in `bytes`, at any offset, becomes its number.
    std::string to_numbers(std::string_view bytes) const {
        std::string out(bytes);
        for (std::size_t i = 0; i + 8 <= out.size(); ++i) {
            uint64_t v;
            std::memcpy(&v, out.data() + i, 8);
            if (v >> 40 != TAG) continue;
            auto it = m_numbers.find(v);
            if (it == m_numbers.end()) continue;
            std::memcpy(out.data() + i, &it->second, 8);
            i += 7;
        }
        return out;
    }

private:
    static constexpr uint64_t TAG = 0x564952;  // "VIR"
    enum Kind : uint64_t {
        DEV = 1,
        INO,
        SELF_ALLOC,
        SELF_LOGICAL,
        OWN_ALLOC,
        FILE_ALLOC,
        FILE_INO,
        LINK_ALLOC,
        LINK_INO
    };

    void mark(uint64_t& field, Kind kind, uint64_t folder, uint64_t record) {
        const uint64_t m = TAG << 40 | uint64_t{kind} << 32 | folder << 16 | record;
        m_numbers.emplace(m, field);
        field = m;
    }
    template <class T>
    static std::vector<T*> by_name(std::vector<T>& list) {
        std::vector<T*> out;
        for (T& r : list)
            out.push_back(&r);
        std::sort(out.begin(), out.end(), [](T* a, T* b) { return a->name < b->name; });
        return out;
    }
    void mark_folder(Node& n, uint64_t k) {
        mark(n.dev, DEV, 0, 0);
        mark(n.ino, INO, k, 0);
        mark(n.self_alloc, SELF_ALLOC, k, 0);
        mark(n.self_logical, SELF_LOGICAL, k, 0);
        mark(n.own.alloc, OWN_ALLOC, k, 0);
        const auto files = by_name(n.files);
        for (uint64_t j = 0; j < files.size(); ++j) {
            mark(files[j]->alloc, FILE_ALLOC, k, j);
            mark(files[j]->ino, FILE_INO, k, j);
        }
        const auto links = by_name(n.links);
        for (uint64_t j = 0; j < links.size(); ++j) {
            mark(links[j]->dev, DEV, 0, 0);
            mark(links[j]->alloc, LINK_ALLOC, k, j);
            mark(links[j]->ino, LINK_INO, k, j);
        }
    }

    Node m_marked;
    std::unordered_map<uint64_t, uint64_t> m_numbers;  // marker to number
};

bwcore::ScanResult scan(const bwcore::ScanOptions& o) {
    bwcore::walk::Counters counters;
    auto r = bwcore::scan::scan(o, counters, [](std::string_view, const nlohmann::json&) {});
    fuzz::require(r.ok(), "the scan of the fixed tree failed");
    return std::move(r).value();
}

// The fixed tree, its fresh scan and the numbers an input names by markers; the tree is removed
// when the process ends.
struct World {
    bwtest::Fixture fx;
    bwcore::scan::ThreadControls threads = bwcore::scan::init_threads(8);
    bwcore::ScanOptions options{fx.path("r")};
    Node fresh;
    std::unique_ptr<Placeholders> numbers;
    std::string cache_file;

    World() {
        fuzz::require(fx.ok(), "no temporary folder");
        build(fx);
        options.home = fx.path("r");
        options.cache_dir = fx.path("cache");
        options.fsevents = false;
        options.threads = 2;
        options.big_min = 4096;
        options.use_cache = false;
        fresh = scan(options).node;
        numbers = std::make_unique<Placeholders>(fresh);
        cache_file = fx.path("cache/" + bwcore::cache::file_name(options.root));
        if (const char* seed = std::getenv("VIRIRADO_FUZZ_WRITE_SEED")) write_seed(seed);
        options.use_cache = true;
    }
    void write_seed(const char* seed) const {
        bincode::Writer out;
        bincode::write_file(out, "", 0, 0, 0, {}, numbers->marked());
        const std::string& all = out.buffer();
        const std::size_t head = bincode::header_size(bwcore::CacheBody{});
        std::ofstream(seed, std::ios::binary)
            << all.substr(head, all.size() - head - bwcore::cache_check::TRAILER_SIZE);
    }
};

World& world() {
    static World w;
    return w;
}

template <class T>
std::vector<T> by_name(std::vector<T> v) {
    std::sort(v.begin(), v.end(), [](const T& a, const T& b) { return a.name < b.name; });
    return v;
}

// The tree with its record lists in name order: a folder lists its files in the order the file
// system gives them, which reusing a folder keeps.
Node canonical(Node n) {
    bwcore::tree::visit(n, "", [](const std::string&, Node& m) {
        m.files = by_name(std::move(m.files));
        m.all_files = by_name(std::move(m.all_files));
        m.links = by_name(std::move(m.links));
    });
    return n;
}

// Whether a reused folder's stored records are what listing it gives, and its stored subfolders
// name at least those it has.
bool same_records(const Node& c, const Node& f) {
    if (c.self_alloc != f.self_alloc || c.self_logical != f.self_logical || c.own != f.own ||
        c.markers != f.markers || c.dev_kind != f.dev_kind || c.marker != f.marker ||
        c.skipped != f.skipped || by_name(c.files) != by_name(f.files) ||
        by_name(c.all_files) != by_name(f.all_files) || by_name(c.links) != by_name(f.links))
        return false;
    for (const Node& child : f.children)
        if (std::none_of(c.children.begin(), c.children.end(),
                         [&](const Node& k) { return k.name == child.name; }))
            return false;
    return true;
}

// Whether the crafted tree tells the truth about every folder the walk would reuse from it.
bool truthful(const Node& crafted, const Node& fresh) {
    std::vector<std::pair<const Node*, const Node*>> stack{{&crafted, &fresh}};
    while (!stack.empty()) {
        auto [c, f] = stack.back();
        stack.pop_back();
        const bool reused =
            f->mtime != 0 && c->dev == f->dev && c->ino == f->ino && c->mtime == f->mtime;
        if (reused && !same_records(*c, *f)) return false;
        for (const Node& child : c->children)
            for (const Node& real : f->children)
                if (real.name == child.name) stack.push_back({&child, &real});
    }
    return true;
}

std::string cache_file_for(const World& w, std::string_view tree_bytes) {
    bincode::Writer out;
    out.u32(bwcore::cache::VERSION);
    out.str(w.options.root);
    out.u64(bwcore::ScanOptions::cache_key(w.options));
    out.u64(static_cast<uint64_t>(std::time(nullptr)));
    out.u64(0);
    const bwcore::VolumeUuid none{};
    out.raw(none.data(), none.size());
    const std::string tree = w.numbers->to_numbers(tree_bytes);
    out.raw(tree.data(), tree.size());
    out.seal();
    return std::move(out.buffer());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    world();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    World& w = world();
    const std::string file =
        cache_file_for(w, std::string_view(reinterpret_cast<const char*>(data), size));
    std::ofstream(w.cache_file, std::ios::binary | std::ios::trunc) << file;
    const std::optional<bwcore::CacheBody> crafted = bincode::decode(file);

    const bwcore::ScanResult first = scan(w.options);
    fuzz::require(first.cache_used == crafted.has_value(),
                  "the scan's use of the cache differs from its decoding");
    if (!crafted || truthful(crafted->node, w.fresh))
        fuzz::require(canonical(first.node) == canonical(w.fresh),
                      "a cache changed what the scan counts");

    fuzz::require(bwcore::scan::save_cache(w.options, first).ok(), "the result was not saved");
    const bwcore::ScanResult second = scan(w.options);
    fuzz::require(second.cache_used, "a saved result was not used");
    fuzz::require(canonical(second.node) == canonical(first.node),
                  "a saved result scans as another");
    return 0;
}
