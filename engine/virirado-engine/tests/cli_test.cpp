// Black-box runs of the built engine: arguments, exit statuses, the scan command's outputs,
// sizes and the rules file. Every run points the cache at a temporary folder.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <regex>

#include "run_engine.hpp"

namespace virirado_engine::testing {
namespace {

using json = nlohmann::json;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Fixture with a fresh temporary tree for each test; tmp is declared first because cache and root
// are made from it.
class Cli : public ::testing::Test {
protected:
    TempDir tmp;
    std::string cache = tmp.dir("cache");
    std::string root = tmp.dir("root");

    // Points the cache variable and HOME into the temporary folder for every run.
    std::map<std::string, std::string> env() const {
        return {{"VIRIRADO_ENGINE_CACHE", cache}, {"HOME", tmp.dir("home")}};
    }
    // Scan of the fixture root with its own cache dir; extra arguments follow those.
    Outcome scan(std::vector<std::string> extra) const {
        std::vector<std::string> args{"scan", "--root", root, "--cache-dir", cache};
        args.insert(args.end(), extra.begin(), extra.end());
        return run_engine(args, env());
    }
};

// Every argument error means status 2, nothing on stdout, and stderr holding the message followed
// by the usage text.
void expect_usage(const Outcome& r, const std::string& message = "") {
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_THAT(r.err, StartsWith(message + "virirado-engine 0.1.0\nusage:\n"));
}

TEST_F(Cli, UsageOnEveryArgumentError) {
    // No command at all is a usage error, and so are help words and unknown names, which
    // run_command rejects with UsageError.
    expect_usage(run_engine({}));
    for (const char* cmd : {"help", "-h", "--help", "bogus"})
        expect_usage(run_engine({cmd}));
    expect_usage(run_engine({"scan", "--top"}), "--top needs a value\n");
    // Each is refused as a number: a negative, an empty value, a lone plus, 2^64 (one past the
    // uint64 maximum) and a leading space.
    for (const char* bad : {"-5", "", "+", "18446744073709551616", " 7"})
        expect_usage(run_engine({"scan", "--top", bad}),
                     std::string("--top: not a number: ") + bad + "\n");
    // A following option is not taken as the missing value.
    expect_usage(run_engine({"scan", "--threads", "--json"}), "--threads needs a value\n");
    // Only the first --json is consumed; the repeat is reported as left over.
    expect_usage(scan({"--json", "--json"}), "unknown arguments: [\"--json\"]\n");
    // sizes refuses an option-like argument it does not know, even after a path.
    expect_usage(run_engine({"sizes", "a", "--b"}));
    // The rules file is read where --config stands in the order, before later options.
    Outcome r = run_engine({"scan", "--config", tmp.sub("missing.json"), "--top", "x"});
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.err, StartsWith("--config " + tmp.sub("missing.json") + ": "));
    // Arguments that are not UTF-8 cannot be printed back; they are refused up front.
    expect_usage(run_engine({"scan", "--root", std::string("bad\xFF", 4)}),
                 "arguments must be valid UTF-8\n");
}

TEST_F(Cli, VersionIgnoresTheRest) {
    // The version check comes before any parsing, so trailing arguments are never examined.
    for (const char* v : {"--version", "-V"}) {
        Outcome r = run_engine({v, "extra", "--bogus"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "virirado-engine 0.1.0\n");
        EXPECT_EQ(r.err, "");
    }
}

TEST_F(Cli, JsonTwiceSecondFromCacheWithSameTotals) {
    // Three files in four folders: root, a, a/b and c.
    tmp.file("root/a/one", 3000000);
    tmp.file("root/a/b/two", 100);
    tmp.file("root/c/three", 5000);
    Outcome first = scan({"--json"});
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.err, "");
    json a = first.json();
    EXPECT_EQ(a["cache"]["used"], false);
    EXPECT_EQ(a["cache"]["validation"], "none");
    EXPECT_EQ(a["cache"]["saved"], true);
    EXPECT_EQ(a["total"]["files"], 3);
    EXPECT_EQ(a["total"]["dirs"], 4);
    EXPECT_EQ(a["engine"], "virirado-engine");
    EXPECT_FALSE(a.contains("v"));
    EXPECT_FALSE(a.contains("dirs"));
    for (const char* k : {"elapsed_ms", "first_results_ms"})
        EXPECT_TRUE(a[k].is_number_float()) << k;
    // Only the 3,000,000-byte file makes top_files.
    ASSERT_EQ(a["top_files"].size(), 1u);
    EXPECT_EQ(a["top_files"][0]["path"], root + "/a/one");

    // The second run reuses the first run's cache: checked by mtime, no folder listed again,
    // totals and top files unchanged.
    json b = scan({"--json"}).json();
    EXPECT_EQ(b["cache"]["used"], true);
    EXPECT_EQ(b["cache"]["validation"], "mtime");
    EXPECT_EQ(b["cache"]["listed_dirs"], 0);
    EXPECT_EQ(b["total"], a["total"]);
    EXPECT_EQ(b["top_files"], a["top_files"]);

    // --no-cache does not load, but still saves.
    json c = scan({"--json", "--no-cache"}).json();
    EXPECT_EQ(c["cache"]["used"], false);
    EXPECT_EQ(c["cache"]["saved"], true);
    EXPECT_EQ(c["total"], a["total"]);
}

TEST_F(Cli, JsonLinesRecordSequence) {
    tmp.file("root/f", 10);
    // With both flags the output is a stream of records, each with v 1 and a type.
    Outcome r = scan({"--jsonl", "--json", "--threads", "0"});
    ASSERT_EQ(r.status, 0) << r.err;
    auto lines = r.lines();
    ASSERT_GE(lines.size(), 3u);
    std::vector<std::string> types;
    for (const auto& l : lines) {
        json o = json::parse(l);
        EXPECT_EQ(o["v"], 1);
        types.push_back(o["type"]);
    }
    EXPECT_EQ(types.front(), "hello");
    EXPECT_EQ(types.back(), "done");
    EXPECT_EQ(std::count(types.begin(), types.end(), "first"), 1);
    json hello = json::parse(lines.front());
    EXPECT_EQ(hello["threads"], 0);  // the options' value as given
    EXPECT_EQ(hello["lister"], "getattrlistbulk");
    json done = json::parse(lines.back());
    EXPECT_EQ(done["threads"], 1);  // the pool always has a worker
    EXPECT_EQ(done["total"]["files"], 1);
}

// The result's "home" is the home as given (or taken from $HOME), not the rules' trimmed form;
// an empty or missing home is null.
TEST_F(Cli, ResultHomeAsGivenOrNull) {
    // A trailing slash is kept in the result.
    std::string home = tmp.dir("home") + "/";
    EXPECT_EQ(scan({"--json", "--home", home}).json()["home"], home);
    auto unset = env();
    unset["HOME"] = "\x01unset";
    std::vector<std::string> args{"scan", "--root", root, "--cache-dir", cache, "--json"};
    EXPECT_TRUE(run_engine(args, unset).json()["home"].is_null());
    // An empty --home counts as none.
    EXPECT_TRUE(scan({"--json", "--home", ""}).json()["home"].is_null());
    unset["HOME"] = home;
    // A HOME with a trailing slash also comes back unchanged.
    EXPECT_EQ(run_engine(args, unset).json()["home"], home);
}

TEST_F(Cli, FailingRootsInEveryMode) {
    // A root that does not exist, tried in each output mode.
    std::string missing = tmp.sub("nope");
    // JSON mode: the error is a record on stdout, with exit status 1.
    Outcome j = run_engine({"scan", "--root", missing, "--json", "--cache-dir", cache}, env());
    EXPECT_EQ(j.status, 1);
    json e = j.json();
    EXPECT_EQ(e["type"], "error");
    EXPECT_EQ(e["v"], 1);
    EXPECT_THAT(e["error"].get<std::string>(), StartsWith(missing + ": "));

    // Text mode: stdout stays empty and the message goes to stderr after the engine's name.
    Outcome t = run_engine({"scan", "--root", missing, "--cache-dir", cache}, env());
    EXPECT_EQ(t.status, 1);
    EXPECT_EQ(t.out, "");
    EXPECT_THAT(t.err, StartsWith("virirado-engine: " + missing + ": "));

    std::string link = tmp.sub("link");
    ASSERT_EQ(symlink(root.c_str(), link.c_str()), 0);
    // A symlink as root is refused rather than followed; jsonl still opens with hello before the
    // error.
    Outcome l = run_engine({"scan", "--root", link, "--jsonl", "--cache-dir", cache}, env());
    EXPECT_EQ(l.status, 1);
    auto lines = l.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(json::parse(lines[0])["type"], "hello");
    EXPECT_EQ(json::parse(lines[1])["error"], link + ": not a folder (Symlink)");
}

TEST_F(Cli, TextReportLayout) {
    // Files under root, big, target and target/debug make 3 files and 4 folders, all four listed
    // on this uncached run.
    tmp.file("root/big/file", 2 * 1024 * 1024);
    tmp.file("root/target/debug/x", 10);
    tmp.file("root/Cargo.toml", 10);
    Outcome r = scan({"--pretty"});
    ASSERT_EQ(r.status, 0) << r.err;
    auto lines = r.lines();
    ASSERT_GE(lines.size(), 7u);
    // Sizes and timings in the summary vary, so only their shape is matched.
    std::regex summary(
        "^" + root +
        "  [0-9.]+ (B|KiB|MiB)  3 files, 4 folders  in [0-9]+\\.[0-9]{2} s \\(first results "
        "[0-9]+\\.[0-9]{2} s, 4 listed, 0 from cache, [0-9]+ threads, getattrlistbulk\\)$");
    EXPECT_TRUE(std::regex_match(lines[0], summary)) << lines[0];
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[2], "Biggest folders:");
    EXPECT_THAT(r.out, HasSubstr("\nBiggest files:\n     2.0 MiB  " + root + "/big/file\n"));
    EXPECT_THAT(r.out, HasSubstr("\nDev/build folders (biggest first):\n"));
}

// A newline in a name must not add a line of its own to the report, nor an escape sequence
// reach the terminal; the JSON output keeps the names exactly.
TEST_F(Cli, NamesCannotForgeTheTextReport) {
    const std::string forged = "x\n     9.0 TiB  /etc/forged";
    const std::string painted = "esc\x1b[2J\x1b]0;title\x07";
    // The name is cut at the slash, leaving "x\n     9.0 TiB  " as one file name with a newline
    // inside.
    tmp.file("root/" + forged.substr(0, forged.find('/')), 3 * 1024 * 1024);
    tmp.file("root/" + painted, 2 * 1024 * 1024);
    Outcome r = scan({});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
    EXPECT_EQ(r.out.find('\x07'), std::string::npos);
    // In the text report a newline shows as \n, ESC as \033 and BEL as \a, so each name stays on
    // one line.
    EXPECT_THAT(r.out, HasSubstr("\nBiggest files:\n     3.0 MiB  " + root +
                                 "/x\\n     9.0 TiB  \n     2.0 MiB  " + root +
                                 "/esc\\033[2J\\033]0;title\\a\n\nDev/build"));

    json o = scan({"--json"}).json();
    std::vector<std::string> paths;
    for (const json& f : o["top_files"])
        paths.push_back(f["path"]);
    // JSON keeps both names byte for byte.
    EXPECT_THAT(paths, ElementsAre(root + "/x\n     9.0 TiB  ", root + "/" + painted));

    // The root line too.
    std::string odd = tmp.dir("odd\nroot\x1b[0m");
    Outcome r2 = run_engine({"scan", "--root", odd, "--cache-dir", cache}, env());
    ASSERT_EQ(r2.status, 0) << r2.err;
    // The root line is escaped the same way.
    EXPECT_THAT(r2.out, StartsWith(tmp.path() + "/odd\\nroot\\033[0m  "));
}

TEST_F(Cli, HugeThreadCountRunsClamped) {
    tmp.file("root/f", 1);
    // 2^64 - 1 threads is accepted, clamped to 256, with no warning on stderr.
    Outcome r = scan({"--json", "--threads", "18446744073709551615"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.json()["threads"], 256);
}

TEST_F(Cli, NamesThatAreNotUtf8StillGiveValidJson) {
    // A 0xFF byte never occurs in valid UTF-8, so the file is skipped with reason "error" and the
    // output still parses.
    tmp.file(std::string("root/bad\xFFname", 12), 2000000);
    Outcome r = scan({"--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    json o = r.json();  // parses: the output is valid UTF-8
    EXPECT_EQ(o["total"]["skipped"], 1);
    EXPECT_EQ(o["skipped_samples"][0][1], "error");
}

TEST_F(Cli, ClosedPipeEndsQuietlyAndTheCacheStaysWhole) {
    // Three thousand folders give enough --dirs output that head -1 closes the pipe while the
    // engine is still writing.
    for (int i = 0; i < 3000; ++i)
        tmp.dir("root/d" + std::to_string(i));
    // The script receives its arguments as $0 to $3, and PIPESTATUS[0] is the engine's own exit
    // status.
    std::string cmd =
        "HOME=\"$3\" \"$0\" scan --jsonl --dirs --min-dir-bytes 0 --root \"$1\" "
        "--cache-dir \"$2\" | head -1 >/dev/null; echo ${PIPESTATUS[0]}";
    std::string line;
    {
        std::string full = "bash -c '" + cmd + "' " + std::string(VIRIRADO_ENGINE_BIN) + " " +
                           root + " " + cache + " " + env().at("HOME");
        FILE* p = popen(full.c_str(), "r");
        ASSERT_NE(p, nullptr);
        char buf[64] = {};
        if (fgets(buf, sizeof buf, p)) line = buf;
        pclose(p);
    }
    // 141 is the shell's status for death by SIGPIPE (128 + 13); main ignores that signal.
    EXPECT_NE(line, "141\n");  // not killed by SIGPIPE
    json again = scan({"--json"}).json();
    EXPECT_EQ(again["cache"]["used"], true);
    // The next scan loads the cache and sees all 3001 folders (the 3000 plus root), so the save
    // was not cut short.
    EXPECT_EQ(again["total"]["dirs"], 3001);
}

TEST_F(Cli, SizesRows) {
    std::string file = tmp.file("root/f", 5000);
    std::string dir = tmp.dir("root/d");
    tmp.file("root/d/x", 100);
    // y is a hard link to x: one file under two names.
    ASSERT_EQ(link(tmp.sub("root/d/x").c_str(), tmp.sub("root/d/y").c_str()), 0);
    std::string sym = tmp.sub("root/s");
    ASSERT_EQ(symlink(dir.c_str(), sym.c_str()), 0);
    // Five rows in argument order: a file, a folder, a symlink to it, a missing path, and "-"
    // taken as a plain path.
    Outcome r = run_engine({"sizes", file, dir, sym, tmp.sub("missing"), "-"}, env());
    ASSERT_EQ(r.status, 0) << r.err;
    json o = r.json();
    EXPECT_EQ(o["v"], 1);
    EXPECT_FALSE(o.contains("type"));
    const json& rows = o["sizes"];
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0]["files"], 1);
    EXPECT_EQ(rows[0]["dirs"], 0);
    EXPECT_EQ(rows[0]["logical"], 5000);
    EXPECT_EQ(rows[0]["root_blocked"], "");
    EXPECT_EQ(rows[1]["dirs"], 1);
    EXPECT_EQ(rows[1]["files"], 1);  // two names of one file count once
    struct stat st {};
    ASSERT_EQ(stat(dir.c_str(), &st), 0);
    // A folder's logical size includes its own st_size: here the 100 bytes of x plus that.
    EXPECT_EQ(rows[1]["logical"], 100 + static_cast<uint64_t>(st.st_size));
    // The symlink is not followed and has nothing skipped.
    EXPECT_EQ(rows[2]["root_blocked"], "symlink");
    EXPECT_EQ(rows[2]["skipped"], json::array());
    EXPECT_EQ(rows[3]["root_blocked"], "No such file or directory");
    EXPECT_EQ(rows[3]["skipped"],
              json::array({json::array({tmp.sub("missing"), "No such file or directory"})}));
    EXPECT_EQ(rows[4]["path"], "-");
    for (const auto& row : rows)
        EXPECT_EQ(row["partial"], false);
    // No paths gives an empty sizes list, not an error.
    EXPECT_EQ(run_engine({"sizes"}, env()).json()["sizes"], json::array());
}

// A folder below the one asked for that is never listed (too deep to walk into) is a skip
// like any other: the row is still whole.
TEST_F(Cli, SizesRowWithAnUnlistedFolderInsideIsNotPartial) {
    // tmp.chain builds 2100 nested folders under root/d; the walk stops short of the bottom with a
    // single "too deep" skip.
    std::string top = tmp.chain("root/d", 2100);
    Outcome r = run_engine({"sizes", top}, env());
    ASSERT_EQ(r.status, 0) << r.err;
    json row = r.json()["sizes"][0];
    EXPECT_EQ(row["partial"], false);
    EXPECT_EQ(row["root_blocked"], "");
    EXPECT_EQ(row["skipped_count"], 1);
    ASSERT_EQ(row["skipped"].size(), 1u);
    EXPECT_EQ(row["skipped"][0][1], "too deep");
}

TEST_F(Cli, SizesSamplesAtMostFiftyAndRulesNeedAHome) {
    std::string home = tmp.dir("home");
    // Each folder keeps four samples; twenty folders of three make sixty.
    for (int i = 0; i < 60; ++i)
        tmp.file("root/many/d" + std::to_string(i / 3) + "/x\xFF" + std::to_string(i), 1);
    // Sixty names holding a 0xFF byte, three to a folder across twenty folders, are each skipped.
    Outcome r = run_engine({"sizes", tmp.sub("root/many")}, env());
    json row = r.json()["sizes"][0];
    EXPECT_EQ(row["skipped_count"], 60);
    // All 60 skips are counted, but only 50 samples are kept.
    EXPECT_EQ(row["skipped"].size(), 50u);

    std::string mail = tmp.dir("home/Library/Mail");
    // With --home, a Library/Mail folder under that home is blocked as a root.
    Outcome denied = run_engine({"sizes", "--home", home, mail}, env());
    EXPECT_EQ(denied.json()["sizes"][0]["root_blocked"], "inside Library/Mail");
    // Without --home the same folder is not blocked, even though HOME in the environment points at
    // that home.
    Outcome free = run_engine({"sizes", mail}, env());
    EXPECT_EQ(free.json()["sizes"][0]["root_blocked"], "");
}

TEST_F(Cli, RulesRoundTripAndRulesFileErrors) {
    // rules --ignored prints the built-in rules as indented JSON.
    Outcome rules = run_engine({"rules", "--ignored"});
    ASSERT_EQ(rules.status, 0);
    EXPECT_THAT(rules.out,
                StartsWith("{\n  \"forbidden_components\": [\n    \".Spotlight-V100\",\n"));
    auto write = [&](const std::string& name, const std::string& text) {
        std::ofstream(tmp.sub(name)) << text;
        return tmp.sub(name);
    };
    tmp.file("root/f", 1);
    // The printed rules are the built-in rules: a scan with them reuses the cache of one without.
    ASSERT_EQ(scan({"--json"}).status, 0);
    // Reading the printed rules back gives the same rules, so the cache from the run without
    // --config is reused.
    Outcome same = scan({"--json", "--config", write("rules.json", rules.out)});
    ASSERT_EQ(same.status, 0) << same.err;
    EXPECT_EQ(same.json()["cache"]["used"], true);
    // A file holding only a "comment" key is accepted and leaves the rules as they are.
    EXPECT_EQ(scan({"--json", "--config", write("empty.json", "{\"comment\": [1]}")})
                  .json()["cache"]["used"],
              true);

    std::string deep(200, '[');
    // Each file is refused with status 2 and an empty stdout: a repeated key, a non-object, a
    // wrongly shaped entry, trailing text, a bare array of seven, and 200 unclosed brackets.
    for (const auto& [name, text] : std::vector<std::pair<std::string, std::string>>{
             {"dup.json", R"({"deny_prefixes": [], "deny_prefixes": []})"},
             {"type.json", "true"},
             {"shape.json", R"({"report_only": [["a", "b", "c"]]})"},
             {"trail.json", "{} x"},
             {"seven.json", "[[],[],[],[],[],[],[]]"},
             {"deep.json", deep}}) {
        Outcome r = scan({"--json", "--config", write(name, text)});
        EXPECT_EQ(r.status, 2) << name;
        EXPECT_EQ(r.out, "") << name;
        EXPECT_THAT(r.err, StartsWith("--config " + tmp.sub(name) + ": ")) << name;
    }
    // The message for a repeated key names the field.
    EXPECT_THAT(
        scan({"--config", write("dup2.json", R"({"deny_prefixes": [], "deny_prefixes": []})")}).err,
        HasSubstr("duplicate field `deny_prefixes`"));
    // A folder given as --config is refused too.
    Outcome folder = scan({"--config", tmp.path()});
    EXPECT_EQ(folder.status, 2);
}

// Rules that cannot all take effect are refused, never cut short in silence: marker names past
// the 64 a marker set holds (the built-in ones included), and dev/build entries past the kind
// numbers. Up to the limits every rule works, the built-in wrangler markers too.
TEST_F(Cli, RulesFilesPastTheLimitsAreRefused) {
    std::string home = tmp.dir("home");
    tmp.file("home/rust/Cargo.toml", 10);
    tmp.file("home/rust/target/debug/x", 5000);
    tmp.file("home/site/wrangler.toml", 10);
    tmp.file("home/site/.wrangler/state", 5000);
    // Writes entries-1 made-up entries with one marker each, then target with Cargo.toml last, so
    // the name that crosses the limit is Cargo.toml of the last entry.
    auto markers_file = [&](int entries) {
        json list = json::array();
        for (int i = 1; i < entries; ++i)
            list.push_back(json::array(
                {"out" + std::to_string(i), json::array({"m" + std::to_string(i) + ".conf"})}));
        list.push_back(json::array({"target", json::array({"Cargo.toml"})}));
        std::string name = "markers" + std::to_string(entries) + ".json";
        std::ofstream(tmp.sub(name)) << json{{"devbuild_markers", list}}.dump();
        return tmp.sub(name);
    };
    // Scans the temporary home, using it as both root and home.
    auto scan_home = [&](const std::string& config) {
        return run_engine({"scan", "--root", home, "--home", home, "--cache-dir", cache, "--json",
                           "--config", config},
                          env());
    };
    // 59 names of the entries and the five built-in ones: exactly 64.
    Outcome fits = scan_home(markers_file(59));
    ASSERT_EQ(fits.status, 0) << fits.err;
    std::vector<std::string> found;
    json devbuilds = fits.json()["devbuilds"];
    for (const json& d : devbuilds)
        found.push_back(d["path"]);
    // At exactly 64 names both the file's target entry and the built-in .wrangler marker still
    // take effect.
    EXPECT_THAT(found,
                ::testing::UnorderedElementsAre(home + "/rust/target", home + "/site/.wrangler"));

    // One more entry makes 65 names, refused with nothing on stdout and the exact message below.
    std::string over = markers_file(60);
    Outcome refused = scan_home(over);
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, "--config " + over +
                               ": too many marker names: at most 64, the 5 built-in ones "
                               "included; \"Cargo.toml\" of devbuild_markers entry 60 "
                               "(\"target\") is past the limit\n");

    // 999 entries without markers fit the kind numbers; the 1000th is refused and named in the
    // message.
    json kinds = json::array();
    for (int i = 0; i < 999; ++i)
        kinds.push_back(json::array({"v" + std::to_string(i), json::array()}));
    std::ofstream(tmp.sub("kinds.json")) << json{{"devbuild_markers", kinds}}.dump();
    EXPECT_EQ(scan_home(tmp.sub("kinds.json")).status, 0);
    kinds.push_back(json::array({"v999", json::array()}));
    std::ofstream(tmp.sub("kinds.json")) << json{{"devbuild_markers", kinds}}.dump();
    Outcome past = scan_home(tmp.sub("kinds.json"));
    EXPECT_EQ(past.status, 2);
    EXPECT_THAT(past.err, HasSubstr(": too many devbuild_markers entries: at most 999 have a kind "
                                    "number; devbuild_markers entry 1000 (\"v999\") is past the "
                                    "limit\n"));
}

}  // namespace
}  // namespace virirado_engine::testing
