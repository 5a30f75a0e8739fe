// The event store's journal and a device's UUID file, as another process or a damaged disk may
// leave them. An input is the journal's bytes; its first 40 bytes are also written as a UUID
// file. Checked: the records read back are in id order and are exactly the journal's start,
// encoded again (the whole journal when it reads as intact); a window of ids gives the records
// inside it; the current id without a counter file is the last record's; an event appended to
// an intact journal reads back after the others; and a device always gets a well-formed UUID
// that its file then holds.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "check.hpp"
#include "fixture.hpp"
#include "fsevents_store.hpp"

namespace {

namespace store = bwplatform::event_store;
using store::Record;

const std::string& folder() {
    static bwtest::Fixture fx;
    fuzz::require(fx.ok(), "no temporary folder");
    return fx.root();
}

void put(const std::string& name, std::string_view bytes) {
    const std::string path = folder() + "/" + name;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    fuzz::require(
        fd >= 0 && ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()),
        "cannot write the store's file");
    ::close(fd);
}

std::string read_all(const std::string& name) {
    std::string out;
    if (FILE* f = std::fopen((folder() + "/" + name).c_str(), "rb")) {
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
            out.append(buf, n);
        std::fclose(f);
    }
    return out;
}

std::string encoded(const std::vector<Record>& records) {
    std::string out = "VRVJRNL1";
    auto le = [&out](uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out.push_back(static_cast<char>(v >> (8 * i)));
    };
    for (const Record& r : records) {
        le(r.id, 8);
        le(r.flags, 4);
        le(r.path.size(), 4);
        out += r.path;
    }
    return out;
}

void check_records(std::string_view journal, const std::vector<Record>& all, bool intact) {
    for (std::size_t i = 1; i < all.size(); ++i)
        fuzz::require(all[i - 1].id < all[i].id, "records out of id order");
    if (journal.empty()) {
        fuzz::require(all.empty() && intact, "an empty journal read otherwise");
        return;
    }
    const std::string again = encoded(all);
    if (journal.substr(0, 8) != again.substr(0, 8)) {
        fuzz::require(all.empty() && !intact, "a journal without its header read as one");
        return;
    }
    fuzz::require(journal.substr(0, again.size()) == again, "records that are not the journal's");
    fuzz::require(intact == (again.size() == journal.size()),
                  "a journal read in part said to be intact, or whole said to be damaged");
}

void check_window(const std::vector<Record>& all) {
    if (all.size() < 2) return;
    const uint64_t since = all[all.size() / 3].id, until = all[2 * all.size() / 3].id;
    bool intact = true;
    const auto some = store::read(folder(), since, until, intact);
    std::vector<Record> want;
    for (const Record& r : all)
        if (r.id > since && r.id <= until) want.push_back(r);
    fuzz::require(some.size() == want.size(), "a window of ids gives other records");
    for (std::size_t i = 0; i < want.size(); ++i)
        fuzz::require(some[i].id == want[i].id && some[i].path == want[i].path,
                      "a window of ids gives other records");
}

void check_append(const std::vector<Record>& all) {
    std::vector<Record> one{Record{0, bwplatform::kFSEventStreamEventFlagItemIsFile, "/a/b"}};
    fuzz::require(store::append(folder(), one) == 0, "an append failed");
    const uint64_t last = all.empty() ? 0 : all.back().id;
    fuzz::require(one[0].id == last + 1, "an appended event got an id out of turn");
    bool intact = true;
    const auto after = store::read(folder(), 0, ~0ull, intact);
    fuzz::require(intact && after.size() == all.size() + 1 && after.back().id == one[0].id &&
                      after.back().path == "/a/b",
                  "an appended event does not read back");
}

void check_uuid(std::string_view bytes) {
    put("uuid-7", bytes.substr(0, 40));
    const auto uuid = store::device_uuid(folder(), 7);
    fuzz::require(uuid.has_value(), "a device got no UUID");
    std::string hex;
    for (uint8_t b : *uuid) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", b);
        hex += two;
    }
    fuzz::require(read_all("uuid-7") == hex + "\n", "the UUID file holds another UUID");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view journal(reinterpret_cast<const char*>(data), size);
    ::unlink((folder() + "/counter").c_str());
    put("journal", journal);
    bool intact = true;
    const std::vector<Record> all = store::read(folder(), 0, ~0ull, intact);
    check_records(journal, all, intact);
    check_window(all);
    fuzz::require(store::current_id(folder()) == (all.empty() ? 0 : all.back().id),
                  "the current id is not the last record's");
    if (intact) check_append(all);
    check_uuid(journal);
    return 0;
}
