// The cache decoder. An input is a cache file without its tag and checksum: the target seals it
// as a save does, so a change reaches the decoder and the consistency check instead of failing
// the checksum. Checked: the three ways a file is read (whole and split side by side, whole in
// one piece, streamed from a descriptor) accept the same files and give the same tree, and an
// accepted file encodes back to itself.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "bincode.hpp"
#include "check.hpp"

namespace {

using bwcore::CacheBody;
namespace bincode = bwcore::bincode;

std::string sealed(std::string_view body) {
    bincode::Writer w;
    w.raw(body.data(), body.size());
    w.seal();
    return std::move(w.buffer());
}

bool same(const CacheBody& a, const CacheBody& b) {
    return a.root == b.root && a.key == b.key && a.saved_at == b.saved_at &&
           a.event_id == b.event_id && a.volume_uuid == b.volume_uuid && a.node == b.node;
}

// The header, then the tree in one piece from memory (no subtree decoded on its own).
std::optional<CacheBody> whole(std::string_view file) {
    bincode::Reader r(file);
    CacheBody body;
    if (!bincode::read_header(r, body) ||
        !bincode::read_rest(file, body, std::numeric_limits<uint64_t>::max()))
        return std::nullopt;
    return body;
}

// As a large cache file is read: through a descriptor, in buffered pieces.
std::optional<CacheBody> streamed(std::string_view file) {
    static const int fd = ::memfd_create("cache-file", MFD_CLOEXEC);
    fuzz::require(
        fd >= 0 && ::ftruncate(fd, 0) == 0 &&
            ::pwrite(fd, file.data(), file.size(), 0) == static_cast<ssize_t>(file.size()) &&
            ::lseek(fd, 0, SEEK_SET) == 0,
        "no memory file for the streamed read");
    bincode::Reader r(fd, file.size());
    CacheBody body;
    if (!bincode::read_header(r, body) || !bincode::read_node(r, body.node) || !r.sealed())
        return std::nullopt;
    return body;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string file = sealed(std::string_view(reinterpret_cast<const char*>(data), size));
    const std::optional<CacheBody> split = bincode::decode(file);
    const std::optional<CacheBody> one = whole(file);
    const std::optional<CacheBody> stream = streamed(file);
    fuzz::require(split.has_value() == one.has_value(), "split and whole decoding disagree");
    fuzz::require(split.has_value() == stream.has_value(), "memory and streamed decoding disagree");
    if (!split) return 0;
    fuzz::require(same(*split, *one) && same(*split, *stream), "the decoders give other trees");
    const std::string again = bincode::encode(*split);
    fuzz::require(file.compare(0, again.size(), again) == 0,
                  "an accepted cache does not encode back to itself");
    return 0;
}
