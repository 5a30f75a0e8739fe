// A message of a megabyte from the scripted engine, in the real window: shown
// cut to a paragraph and kept whole in the traffic log, and no way out waits
// for it. Before, laying it out held the window for almost two minutes, and a
// quit or a logout asked meanwhile went unanswered.
#include <gtest/gtest.h>
#include <signal.h>

#include <QTest>

#include "ClampedLabel.hpp"
#include "ConfirmSheet.hpp"
#include "HostileWindow.hpp"
#include "OneRowClean.hpp"
#include "QuitSignals.hpp"
#include "WaysOut.hpp"
#include "client_fixture.hpp"

namespace virirado {
namespace {

using namespace testing::hostile;
using testing::codePoints;
using testing::kHangMs;

constexpr std::size_t kMegabyte = 1'000'000;

// The engine's line with a message of a megabyte, written by the script's "fill".
std::string longError() {
    return "fill " + std::to_string(kMegabyte) +
           " {\"event\":\"error\",\"message\":\"{fill} at its end\"}\n";
}

std::string trafficLog(const HostileWindow& w) {
    return readFile(w.home / "Library/Logs/Virirado/gui-engine.log");
}

// The banner's text, as its label holds it, once the message arrived.
std::string shownBanner(HostileWindow& w) {
    if (!w.waitFor([&] { return w.state().banner.has_value(); }, kHangMs)) return {};
    w.refresh();
    const auto* label = w.content->findChild<ClampedLabel*>("bannerText");
    return label != nullptr ? label->text().toStdString() : std::string();
}

TEST(LongWords, AMegabyteMessageIsShownCutAndLoggedWhole) {
    HostileWindow w(longError());
    const std::string shown = shownBanner(w);
    EXPECT_EQ(codePoints(shown), kShownCharacters);
    EXPECT_TRUE(shown.starts_with("xxx"));
    EXPECT_TRUE(shown.ends_with("xxx\u2026"));
    const auto* label = w.content->findChild<ClampedLabel*>("bannerText");
    ASSERT_NE(label, nullptr);
    // Two lines as laid out, the second cut; the tip and what a reader hears
    // hold no more than the label.
    const QStringList lines = label->lines(label->width());
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines.back().endsWith(QChar(0x2026)));
    EXPECT_LE(label->toolTip().size(), 2 * static_cast<qsizetype>(kShownCharacters));
    EXPECT_EQ(label->accessibleName().toStdString(), shown);

    // The traffic log has the whole line, once its writer wrote it.
    const std::string whole =
        "<< {\"event\":\"error\",\"message\":\"" + std::string(kMegabyte, 'x') + " at its end\"}\n";
    EXPECT_TRUE(w.waitFor([&] { return trafficLog(w).find(whole) != std::string::npos; },
                          kHangMs));  // not printed: 1 MB
}

// An engine that ignores SIGTERM and has a helper holding its output, in a
// clean that never ends, sends the message; then `wayOut` is taken.
void expectAnsweredDuringALongMessage(const char* name,
                                      const std::function<void(HostileWindow&)>& wayOut) {
    ScratchRow d(name);
    HostileWindow w("ignore-term\nspawn-child\n" + hungCleanOf(d) + longError());
    ConfirmSheet* sheet = startClean(w);
    ASSERT_NE(sheet, nullptr) << w.state().banner.value_or("no banner");
    EXPECT_EQ(codePoints(shownBanner(w)), kShownCharacters);
    wayOut(w);
}

TEST(LongWords, AQuitDuringALongMessagesCleanIsAnswered) {
    expectAnsweredDuringALongMessage("vlongquit", [](HostileWindow& w) {
        ConfirmSheet* sheet = w.confirmSheet();
        ASSERT_NE(sheet, nullptr);
        QTest::keyClick(sheet, Qt::Key_Q, Qt::ControlModifier);
        ASSERT_TRUE(
            w.waitFor([&] { return stopLineOf(sheet).toStdString() == kWaitLine; }, kHangMs))
            << stopLineOf(sheet).toStdString();
        expectWayOutEndsAtOnce(w, [&] { QTest::keyClick(sheet, Qt::Key_Q, Qt::ControlModifier); });
    });
}

TEST(LongWords, ALogoutDuringALongMessagesCleanIsAnswered) {
    expectAnsweredDuringALongMessage("vlonglogout", [](HostileWindow& w) {
        QuitSignals quit([&] { w.content->endNow(); });
        ASSERT_TRUE(quit.catching());
        expectWayOutEndsAtOnce(w, [] { ASSERT_EQ(::raise(SIGTERM), 0); });
    });
}

}  // namespace
}  // namespace virirado
