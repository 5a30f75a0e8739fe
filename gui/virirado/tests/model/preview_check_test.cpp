// A preview of thousands of rows, its rows judged side by side on the
// processor's threads: each row is judged as it would be alone, held rows come
// in the rows' order with their own reasons, and what one row's look at the
// disk found never answers for another's.
#include <filesystem>
#include <fstream>

#include "AsScanned.hpp"
#include "MountPoints.hpp"
#include "PreviewCheck.hpp"
#include "client_fixture.hpp"

using namespace virirado;
using virirado::testing::TempHome;
namespace fs = std::filesystem;

namespace {

constexpr int kRows = 3000;

// A scan of many files in thirty folders, one of them listed through a link
// to it, every 97th listed "review"; its preview names each, some gone since
// and some replaced by a file the scan never listed.
struct ManyRows : ::testing::Test {
    TempHome home;
    std::string h = home.path.string();
    std::vector<ItemRecord> records;
    PreviewPayload payload;
    // The held rows the check must give, in the rows' order.
    std::vector<std::pair<std::string, std::string>> expectedHeld;

    static bool listedReview(int i) { return i % 97 == 5; }
    static bool goneSince(int i) { return i % 211 == 7; }
    static bool notListed(int i) { return i % 307 == 11; }

    void SetUp() override {
        fs::create_directories(h + "/.cache/pc");
        fs::create_directory_symlink(h + "/.cache/pc/3", h + "/.cache/pcl");
        payload.token = "t";
        for (int i = 0; i < kRows; ++i) {
            const std::string n = std::to_string(i);
            const int folder = i % 30;
            const std::string real = h + "/.cache/pc/" + std::to_string(folder) + "/f" + n;
            fs::create_directories(fs::path(real).parent_path());
            std::ofstream(real) << 'x';
            const std::string named = folder == 3 ? h + "/.cache/pcl/f" + n : real;
            ItemRecord r;
            r.id = "c" + n;
            r.label = r.id;
            r.path = named;
            r.safety = listedReview(i) ? "review" : "safe";
            r.action = "trash";
            records.push_back(r);
            PreviewRow row;
            row.id = r.id;
            row.label = r.id;
            row.path = named;
            row.realisticSize = 4096;
            row.safety = "safe";
            row.action = "trash";
            if (goneSince(i)) {
                fs::remove(real);
                expectedHeld.emplace_back(row.id, "gone since the scan");
            } else if (notListed(i)) {
                row.path = real + "-other";
                std::ofstream(*row.path) << 'x';
                expectedHeld.emplace_back(row.id, "not in this scan");
            }
            payload.rows.push_back(row);
        }
    }

    std::vector<std::pair<std::string, std::string>> idsOf(const std::vector<HeldRow>& held) {
        std::vector<std::pair<std::string, std::string>> ids;
        for (const HeldRow& r : held)
            ids.emplace_back(r.first.id, r.second);
        return ids;
    }
};

TEST_F(ManyRows, EachRowIsJudgedAsAloneAndHeldInOrder) {
    const AsScanned scanned(records, h);
    const CheckedPreview checked = previewCheck(payload, scanned, h, mountpoints::readOwnTable);
    EXPECT_EQ(idsOf(checked.held), expectedHeld);
    EXPECT_EQ(checked.payload.notChecked, std::nullopt);
    ASSERT_EQ(checked.payload.rows.size(), payload.rows.size());
    int review = 0;
    for (int i = 0; i < kRows; ++i) {
        const PreviewRow& row = checked.payload.rows[static_cast<std::size_t>(i)];
        EXPECT_EQ(row.id, "c" + std::to_string(i));
        // A row over a review record reads so, through the link too.
        const bool judgedReview = listedReview(i) && !notListed(i);
        EXPECT_EQ(row.safety, judgedReview ? "review" : "safe") << row.id;
        review += row.safety == "review";
        // The same row judged alone.
        if (i % 150 == 0 || judgedReview) {
            PreviewPayload one = payload;
            one.rows = {payload.rows[static_cast<std::size_t>(i)]};
            const CheckedPreview alone = previewCheck(one, scanned, h, mountpoints::readOwnTable);
            EXPECT_EQ(alone.payload.rows.front(), row);
        }
    }
    EXPECT_GT(review, 20);

    // At the confirmation the same rows are held, for the same reasons.
    EXPECT_EQ(idsOf(recheck(checked.payload, scanned, h, mountpoints::readOwnTable)), expectedHeld);
}

TEST_F(ManyRows, AnUnreadableMountTableAsksTheCodeOnceForAll) {
    const AsScanned scanned(records, h);
    const CheckedPreview checked =
        previewCheck(payload, scanned, h, [] { return std::optional<std::string>(); });
    EXPECT_EQ(idsOf(checked.held), expectedHeld);
    EXPECT_EQ(checked.payload.notChecked, std::string(mountpoints::kUnreadable));
    // The code the sheet asks covers them: the re-check holds no more.
    EXPECT_EQ(
        idsOf(recheck(checked.payload, scanned, h, [] { return std::optional<std::string>(); })),
        expectedHeld);
}

}  // namespace
