// The final confirmation over the recording engine: which keys and buttons
// reach confirmClean and dismissPreview, and when none do.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QLineEdit>
#include <QTest>
#include <algorithm>

#include "AccessRecorder.hpp"
#include "CapsuleButton.hpp"
#include "ClampedLabel.hpp"
#include "CleanProgressView.hpp"
#include "ConfirmSheet.hpp"
#include "FocusRing.hpp"
#include "LivePill.hpp"
#include "PreviewLine.hpp"
#include "Settled.hpp"
#include "SheetHost.hpp"
#include "SheetKeys.hpp"
#include "SheetTesting.hpp"
#include "WindowHarness.hpp"

namespace virirado {
namespace {

using testing::tabWalk;
using testing::WindowHarness;

// Copies `id` into `r.id` before moving it into `r.label`; the other way round would leave the id
// empty. The path is then built from `r.label`, since `id` has been moved from.
PreviewRow row(std::string id, int64_t size, std::string safety = "safe",
               std::string action = "rm") {
    PreviewRow r;
    r.id = id;
    r.label = std::move(id);
    r.path = "/home/tester/.cache/" + r.label;
    r.realisticSize = size;
    r.safety = std::move(safety);
    r.action = std::move(action);
    return r;
}

// Two safe rows, one removed with "rm" and one sent to the Trash, with no "review" row, so no
// typed code is asked for. 120,000,000 + 80,000,000 bytes is the "Delete 200 MB" that the tests
// expect.
PreviewPayload small(std::string token = "t1") {
    PreviewPayload p;
    p.token = std::move(token);
    p.rows = {row("pip", 120'000'000), row("npm", 80'000'000, "safe", "trash")};
    return p;
}

// A check-first row: the typed code is asked for.
PreviewPayload guarded(std::string token = "t2") {
    // The "review" row is what makes the sheet ask for the code. It adds 3,000,000 bytes, so the
    // primary button reads "Delete 203 MB".
    PreviewPayload p = small(std::move(token));
    p.rows.push_back(row("sim", 3'000'000, "review", "trash"));
    return p;
}

QAccessibleInterface* element(QObject* object) {
    return QAccessible::queryAccessibleInterface(object);
}

// Yields an empty string when the object has no accessible interface, so a missing element fails
// as a text mismatch rather than a crash.
QString spoken(QObject* object) {
    QAccessibleInterface* e = element(object);
    return e != nullptr ? e->text(QAccessible::Name) : QString();
}

// Counts exact matches among the call names the recording engine logged, such as "confirm" or
// "dismiss".
long count(const WindowHarness& h, const std::string& call) {
    return std::count(h.engine.calls.begin(), h.engine.calls.end(), call);
}

// Publishes a preview through the recording engine and settles the window, then takes whatever
// sheet is current. Failures are only recorded, so each test asserts `sheet` is non-null before
// going on.
struct Sheet {
    WindowHarness& h;
    ConfirmSheet* sheet = nullptr;

    Sheet(WindowHarness& harness, const PreviewPayload& p) : h(harness) {
        h.engine.value.preview = p;
        h.engine.announce();
        h.settle();
        // Null when no sheet is current or the current one is not a ConfirmSheet.
        sheet = qobject_cast<ConfirmSheet*>(h.content->sheets().current());
        if (sheet == nullptr) {
            ADD_FAILURE() << "no confirmation sheet";
            return;
        }
        // Keys are sent to the sheet's focus widget, so the sheet must be the active window before
        // any key test means anything.
        if (!virirado::testing::activateSheet(sheet)) ADD_FAILURE() << "sheet never active";
    }
    QLineEdit* field() const { return sheet->findChild<QLineEdit*>("codeField"); }
    CapsuleButton* primary() const { return sheet->findChild<CapsuleButton*>("primaryButton"); }
    QString text(const char* name) const {
        auto* label = sheet->findChild<ClampedLabel*>(name);
        return label != nullptr ? label->text() : QString();
    }
    // A key as the user presses it: to the sheet's focused field, else the sheet.
    void key(int k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        // A focus widget outside the sheet would swallow the key unseen; such keys go to the sheet
        // itself instead.
        QWidget* focus = QApplication::focusWidget();
        QWidget* target = focus != nullptr && sheet->isAncestorOf(focus) ? focus : sheet;
        QTest::keyClick(target, static_cast<Qt::Key>(k), mods);
    }
    void deleteChord() { key(Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier); }
    // Builds a 3-item, 300-byte run and advances it to `phase`: checking stays before
    // startDeleting, deleting calls it, and finished also calls finish with one deleted "pip" of
    // 100 bytes.
    void run(durozizo::CleanProgress::Phase phase) {
        durozizo::CleanProgress p(3, 300, false, durozizo::CleanProgress::Clock::now());
        if (phase != durozizo::CleanProgress::Phase::checking) p.startDeleting();
        if (phase == durozizo::CleanProgress::Phase::finished) p.finish({{"pip", 100, true, ""}});
        h.engine.value.cleanProgress = p;
        h.engine.announce();
        h.settle();
    }
};

TEST(ConfirmSheet, ReturnNeverDeletesOnlyTheChordWithTheRightCode) {
    WindowHarness h;
    h.show();
    Sheet s(h, guarded());
    ASSERT_NE(s.sheet, nullptr);
    EXPECT_EQ(s.text("title"), "Delete for real");
    ASSERT_NE(s.field(), nullptr);
    ASSERT_TRUE(s.field()->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), s.field());
    EXPECT_TRUE(s.field()->text().isEmpty());
    const QString code = QString::fromStdString(s.sheet->code());
    // The prompt and the wrong-code choice below rely on a code of exactly two characters.
    ASSERT_EQ(code.size(), 2);
    EXPECT_EQ(s.text("codePrompt"), "Type " + code + " to delete");
    EXPECT_FALSE(s.primary()->isEnabled());

    // A wrong code: neither key deletes.
    QTest::keyClicks(s.field(), code == "99" ? "98" : "99");
    // With a wrong code, Return, the chord and keypad Enter are each tried, and none reaches the
    // engine.
    s.key(Qt::Key_Return);
    s.deleteChord();
    s.key(Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(count(h, "confirm"), 0);

    // The right code: Return still does nothing, the chord confirms once.
    s.field()->clear();
    // Padding the code with spaces still enables the button, so surrounding whitespace is not part
    // of the comparison.
    QTest::keyClicks(s.field(), " " + code + " ");
    EXPECT_TRUE(s.primary()->isEnabled());
    s.key(Qt::Key_Return);
    s.key(Qt::Key_Enter);
    EXPECT_EQ(count(h, "confirm"), 0);
    s.deleteChord();
    s.deleteChord();  // a second press before the window has caught up
    // Exactly one confirm: the repeated chord must not send a second one.
    EXPECT_EQ(count(h, "confirm"), 1);
    EXPECT_EQ(count(h, "dismiss"), 0);

    // Escape from the code field backs out through the window.
    s.key(Qt::Key_Escape);
    // Escape reaches the engine as a dismiss even while the code field holds the focus.
    EXPECT_EQ(count(h, "dismiss"), 1);
}

// What a reader meets: the sheet named by its title, every text a label, each
// row with its size, where it goes and its badge, the code field named by the
// prompt that holds the code, and the real Delete with the chord it answers.
TEST(ConfirmSheet, ReadsAsWhatItShows) {
    WindowHarness h;
    h.show();
    Sheet s(h, guarded());
    ASSERT_NE(s.sheet, nullptr);
    EXPECT_EQ(element(s.sheet)->role(), QAccessible::Dialog);
    EXPECT_EQ(spoken(s.sheet), "Delete for real");
    for (const char* name : {"title", "headline", "split"}) {
        auto* label = s.sheet->findChild<ClampedLabel*>(name);
        EXPECT_EQ(element(label)->role(), QAccessible::StaticText) << name;
        EXPECT_EQ(spoken(label), label->text()) << name;
    }
    // The pill beside the title says that this build really deletes.
    auto* pill = s.sheet->findChild<LivePill*>();
    ASSERT_TRUE(pill != nullptr && pill->isVisible());
    EXPECT_EQ(element(pill)->role(), QAccessible::StaticText);
    EXPECT_EQ(spoken(pill), "LIVE");
    std::vector<std::string> rows;
    for (PreviewLine* line : s.sheet->findChildren<PreviewLine*>()) {
        // Only visible preview lines are read. The expected list shows the size format: "120 MB"
        // has no decimal, while "80.0 MB" and "3.0 MB" keep one.
        if (!line->isVisible()) continue;
        EXPECT_EQ(element(line)->role(), QAccessible::StaticText);
        rows.push_back(spoken(line).toStdString());
    }
    EXPECT_EQ(rows,
              (std::vector<std::string>{"pip, 120 MB, removed for good", "npm, 80.0 MB, to Trash",
                                        "sim, 3.0 MB, to Trash, Check first"}));

    const QString prompt = "Type " + QString::fromStdString(s.sheet->code()) + " to delete";
    EXPECT_EQ(spoken(s.field()), prompt);
    // The prompt label must point at the field through a Labelled relation, and at nothing else.
    const auto labelled =
        element(s.sheet->findChild<ClampedLabel*>("codePrompt"))->relations(QAccessible::Labelled);
    ASSERT_EQ(labelled.size(), 1);
    EXPECT_EQ(labelled[0].first, element(s.field()));

    QAccessibleActionInterface* press = element(s.primary())->actionInterface();
    ASSERT_NE(press, nullptr);
    EXPECT_EQ(element(s.primary())->role(), QAccessible::Button);
    // 120 + 80 + 3 MB from the guarded preview.
    EXPECT_EQ(spoken(s.primary()), "Delete 203 MB");
    EXPECT_EQ(press->keyBindingsForAction(QAccessibleActionInterface::pressAction()).last(),
              "Ctrl+Shift+D");
    // A tool's press is a click, with its checks: only once the code is typed.
    EXPECT_FALSE(press->actionNames().contains(QAccessibleActionInterface::pressAction()));
    QTest::keyClicks(s.field(), QString::fromStdString(s.sheet->code()));
    // Typing the code is what adds the press action, and pressing it then confirms once.
    ASSERT_TRUE(press->actionNames().contains(QAccessibleActionInterface::pressAction()));
    press->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(count(h, "confirm"), 1);
}

// The typed code is heard: once the delete button becomes usable, with its
// key; and once typing stops on a code that does not match.
TEST(ConfirmSheet, AReaderHearsWhetherTheTypedCodeMatches) {
    // AccessRecorder needs Qt's private headers to hear announcements; without them the test is
    // skipped.
    if (!testing::AccessRecorder::canListen()) GTEST_SKIP() << "built without Qt's private headers";
    WindowHarness h;
    h.show();
    Sheet s(h, guarded());
    ASSERT_NE(s.sheet, nullptr);
    testing::AccessRecorder tool;
    const std::string code = s.sheet->code();
    // The wrong code always differs from the real one, whichever of "10" or "11" the real code
    // would collide with.
    const std::string wrong = code == "10" ? "11" : "10";
    QTest::keyClicks(s.field(), QString::fromStdString(wrong));
    // The mismatch is announced only after typing stops, so the test waits up to kHangMs for it
    // rather than checking at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tool.announced().size() == 1u; }, testing::kHangMs));
    EXPECT_EQ(tool.announced().back(), "The code does not match.");
    EXPECT_FALSE(s.primary()->isEnabled());

    s.field()->clear();
    // Typed in two parts: the first character alone must not be announced as a mismatch. The
    // second announcement is the match, naming the button and its chord.
    QTest::keyClicks(s.field(), QString::fromStdString(code.substr(0, 1)));
    QTest::keyClicks(s.field(), QString::fromStdString(code.substr(1)));
    ASSERT_TRUE(s.primary()->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return tool.announced().size() == 2u; }, testing::kHangMs));
    EXPECT_EQ(tool.announced().back(), "The code matches. Delete 203 MB is ready: Ctrl+Shift+D.");
}

// Tab and Shift+Tab walk the sheet in reading order; Space presses the focused
// button as a click does, so the real Delete still wants the code, and Return
// never deletes.
TEST(ConfirmSheet, TabWalksTheSheetAndSpacePressesAsAClickDoes) {
    WindowHarness h;
    h.show();
    Sheet s(h, guarded());
    ASSERT_NE(s.sheet, nullptr);
    // The sheet puts the keys on the code field when the code is required.
    ASSERT_EQ(QApplication::focusWidget(), s.field());
    // The program brought the keys here: no ring shows.
    EXPECT_FALSE(showsFocusRing(s.field()));
    // Without the code the real Delete cannot be reached, nor pressed.
    EXPECT_EQ(tabWalk(), (std::vector<std::string>{"codeField", "cancelButton"}));
    QTest::keyClick(s.primary(), Qt::Key_Space);
    // Space on the disabled button does not even press it down.
    EXPECT_FALSE(s.primary()->isDown());
    EXPECT_EQ(count(h, "confirm"), 0);

    QTest::keyClicks(s.field(), QString::fromStdString(s.sheet->code()));
    EXPECT_EQ(tabWalk(), (std::vector<std::string>{"codeField", "cancelButton", "primaryButton"}));
    EXPECT_EQ(tabWalk(Qt::Key_Backtab),
              (std::vector<std::string>{"codeField", "primaryButton", "cancelButton"}));
    // Backtab from the code field wraps to the primary button, which now draws a ring because the
    // user moved the keys there.
    QTest::keyClick(s.field(), Qt::Key_Backtab);
    ASSERT_EQ(QApplication::focusWidget(), s.primary());
    EXPECT_TRUE(showsFocusRing(s.primary()));
    // Return and Enter on the focused Delete still do nothing; only Space presses it.
    s.key(Qt::Key_Return);
    s.key(Qt::Key_Enter);
    EXPECT_EQ(count(h, "confirm"), 0);
    s.key(Qt::Key_Space);
    EXPECT_EQ(count(h, "confirm"), 1);
    EXPECT_EQ(count(h, "dismiss"), 0);
}

TEST(ConfirmSheet, ASmallCleanNeedsNoCodeButStillNotReturn) {
    WindowHarness h;
    h.show();
    Sheet s(h, small());
    ASSERT_NE(s.sheet, nullptr);
    // With no row needing review, the code row is hidden and the button is enabled at once.
    EXPECT_FALSE(s.sheet->findChild<QWidget*>("codeRow")->isVisible());
    // With no code to type the keys come in on Cancel, the step back.
    EXPECT_EQ(QApplication::focusWidget(), s.sheet->findChild<QWidget*>("cancelButton"));
    EXPECT_TRUE(s.primary()->isEnabled());
    EXPECT_EQ(s.primary()->spokenText(), "Delete 200 MB");
    s.key(Qt::Key_Return);
    EXPECT_EQ(count(h, "confirm"), 0);
    // A mouse click confirms, while Return did not.
    QTest::mouseClick(s.primary(), Qt::LeftButton);
    EXPECT_EQ(count(h, "confirm"), 1);
}

TEST(ConfirmSheet, QuickDeleteAlwaysAsksForTheCode) {
    WindowHarness h;
    h.show();
    PreviewPayload quick = small();
    // The flag on the preview itself, not the engine's mode, decides the quick-delete title and
    // the code.
    quick.quickDelete = true;
    Sheet s(h, quick);
    ASSERT_NE(s.sheet, nullptr);
    // The engine client's mode moved on (a later "Clean the tank"): the sheet
    // follows its own preview, not the client's last request.
    h.engine.value.quickDeleteMode = false;
    h.engine.announce();
    h.settle();
    EXPECT_EQ(s.text("title"), "Quick Delete \u00B7 Final confirmation (2 of 2)");
    EXPECT_TRUE(s.field()->isVisible());
    s.deleteChord();
    // Neither the chord nor a click confirms until the code is typed.
    QTest::mouseClick(s.primary(), Qt::LeftButton);
    EXPECT_EQ(count(h, "confirm"), 0);
    QTest::keyClicks(s.field(), QString::fromStdString(s.sheet->code()));
    s.deleteChord();
    EXPECT_EQ(count(h, "confirm"), 1);
}

TEST(ConfirmSheet, ATankPreviewNeverTakesTheQuickDeleteTitle) {
    WindowHarness h;
    h.show();
    // This is the reverse case: the engine is in quick-delete mode but the preview lacks the flag,
    // so the plain title shows and no code is asked for.
    h.engine.value.quickDeleteMode = true;
    Sheet s(h, small());
    ASSERT_NE(s.sheet, nullptr);
    EXPECT_EQ(s.text("title"), "Delete for real");
    EXPECT_FALSE(s.field()->isVisible());
}

TEST(ConfirmSheet, NothingWhileTheRecheckRuns) {
    WindowHarness h;
    h.show();
    Sheet s(h, small());
    ASSERT_NE(s.sheet, nullptr);
    // While the recheck runs the primary shows "Checking…", is disabled, and Escape is ignored as
    // well.
    h.engine.value.verifying = true;
    h.engine.announce();
    h.settle();
    EXPECT_EQ(s.primary()->spokenText(), "Checking\u2026");
    EXPECT_FALSE(s.primary()->isEnabled());
    s.deleteChord();
    s.key(Qt::Key_Escape);
    EXPECT_EQ(count(h, "confirm"), 0);
    EXPECT_EQ(count(h, "dismiss"), 0);
}

TEST(ConfirmSheet, EscapeDismissesExceptWhileACleanRuns) {
    WindowHarness h;
    h.show();
    Sheet s(h, small());
    ASSERT_NE(s.sheet, nullptr);
    // The dismiss count builds up over this test: 1 here, unchanged while running, 2 after Return
    // on Done, 3 after Escape.
    s.key(Qt::Key_Escape);
    EXPECT_EQ(count(h, "dismiss"), 1);

    for (auto phase :
         {durozizo::CleanProgress::Phase::checking, durozizo::CleanProgress::Phase::deleting}) {
        // During checking and deleting the progress view replaces the confirm page, and no key may
        // dismiss or confirm.
        s.run(phase);
        EXPECT_TRUE(s.sheet->progressView()->isVisible());
        EXPECT_FALSE(s.sheet->findChild<QWidget*>("confirmPage")->isVisible());
        s.key(Qt::Key_Escape);
        s.key(Qt::Key_Return);
        s.deleteChord();
        // Settles after the keys so any queued reaction would have reached the engine before the
        // counts are read.
        h.settle();
        EXPECT_EQ(count(h, "dismiss"), 1);
        EXPECT_EQ(count(h, "confirm"), 0);
        EXPECT_TRUE(s.sheet->isVisible());
    }

    // Once finished, Done answers Return, and Escape closes as well.
    s.run(durozizo::CleanProgress::Phase::finished);
    s.key(Qt::Key_Return);
    EXPECT_EQ(count(h, "dismiss"), 2);
    s.key(Qt::Key_Escape);
    EXPECT_EQ(count(h, "dismiss"), 3);
    EXPECT_EQ(count(h, "confirm"), 0);
}

TEST(ConfirmSheet, ANewPreviewIsANewSheetWithAnEmptyField) {
    WindowHarness h;
    h.show();
    // Distinct tokens "a" and "b" make the second preview a new one.
    Sheet first(h, guarded("a"));
    ASSERT_NE(first.sheet, nullptr);
    QTest::keyClicks(first.field(), QString::fromStdString(first.sheet->code()));
    QPointer<ConfirmSheet> old = first.sheet;

    Sheet second(h, guarded("b"));
    ASSERT_NE(second.sheet, nullptr);
    // The old sheet is removed by deferred deletion, so posted DeferredDelete events are flushed
    // before the QPointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(old.isNull());
    EXPECT_TRUE(second.field()->text().isEmpty());
    EXPECT_FALSE(second.primary()->isEnabled());
    // A typed code does not carry over: the chord on the new sheet confirms nothing.
    second.deleteChord();
    EXPECT_EQ(count(h, "confirm"), 0);
}

TEST(ConfirmSheet, DryRunAnswersReturnAndNeverTheChord) {
    // With this snapshot prefix the sheet comes up as a dry run, as the title check shows.
    WindowHarness h([](WindowServices& s) { s.snapshotPrefix = "/nonexistent/shot"; });
    h.show();
    Sheet s(h, guarded());
    ASSERT_NE(s.sheet, nullptr);
    EXPECT_EQ(s.text("title"), "Dry run");
    EXPECT_FALSE(s.sheet->findChild<QWidget*>("codeRow")->isVisible());
    QWidget* page = s.sheet->findChild<QWidget*>("confirmPage");
    EXPECT_FALSE(page->findChild<QWidget*>("livePill")->isVisible());
    // A code still exists, yet its row is hidden and the chord is refused; Return is the bound key
    // and confirms.
    EXPECT_EQ(s.sheet->code(), "42");
    EXPECT_EQ(s.primary()->spokenText(), "Run the dry run");
    EXPECT_EQ(element(s.primary())
                  ->actionInterface()
                  ->keyBindingsForAction(QAccessibleActionInterface::pressAction())
                  .last(),
              "Return");
    s.deleteChord();
    EXPECT_EQ(count(h, "confirm"), 0);
    s.key(Qt::Key_Return);
    EXPECT_EQ(count(h, "confirm"), 1);
}

TEST(ConfirmSheet, NoDeletableRowsCannotBeConfirmed) {
    WindowHarness h([](WindowServices& s) { s.snapshotPrefix = "/nonexistent/shot"; });
    h.show();
    PreviewPayload p;
    p.token = "t";
    // An "info" row alone leaves nothing to delete, so the button stays disabled for both Return
    // and a click.
    p.rows = {row("info", 100, "info")};
    Sheet s(h, p);
    ASSERT_NE(s.sheet, nullptr);
    EXPECT_FALSE(s.primary()->isEnabled());
    s.key(Qt::Key_Return);
    QTest::mouseClick(s.primary(), Qt::LeftButton);
    EXPECT_EQ(count(h, "confirm"), 0);
}

TEST(ConfirmSheet, PanelLinesAndTheirColours) {
    WindowHarness h;
    h.show();
    PreviewPayload p = small();
    // Five small "rm" rows are added to the two from `small`. Seven rows make the split 1 to the
    // Trash and 6 removed for good; the total of 200,005,010 bytes still rounds to "200 MB".
    for (int i = 0; i < 5; ++i)
        p.rows.push_back(row("r" + std::to_string(i), 1000 + i));
    p.blockedCount = 2;
    Sheet s(h, p);
    ASSERT_NE(s.sheet, nullptr);
    EXPECT_EQ(s.text("headline"), "7 items \u00B7 200 MB");
    EXPECT_EQ(s.text("split"), "1 to Trash \u00B7 6 removed for good");
    // Seven rows with "+ 2 more" means five are listed.
    EXPECT_EQ(s.text("more"), "+ 2 more");
    EXPECT_EQ(s.text("heldBack"), "2 held back by guards");
    EXPECT_EQ(s.sheet->width(), 460);
    EXPECT_GE(s.sheet->height(), 300);

    // Pixel (3, 3) samples the sheet background. The probe point 6 pixels into the primary button
    // at half its height samples the button fill, expected in the live red.
    const QImage light = s.sheet->grab().toImage();
    EXPECT_EQ(light.pixelColor(3, 3).name(), "#ffffff");
    QWidget* button = s.primary();
    const QPoint inside = button->mapTo(s.sheet, QPoint(6, button->height() / 2));
    EXPECT_EQ(light.pixelColor(inside).name(), LivePill::red().name());

    // After switching to dark, the same corner pixel is sampled again.
    h.content->setDark(true);
    h.settle();
    const QImage dark = s.sheet->grab().toImage();
    EXPECT_EQ(dark.pixelColor(3, 3).name(), "#12304b");
}

// The real sheet with the code asked for: Delete stands at 0.4 until the code
// is typed, then at full strength.
TEST(ConfirmSheet, RealSheetInBothSchemes) {
    testing::useAppFonts();
    for (bool dark : {false, true}) {
        WindowHarness h([dark](WindowServices& s) { s.dark = dark; });
        h.show();
        PreviewPayload p = guarded();
        // Four large Trash rows and a long label holding markup characters fill the sheet for the
        // saved picture.
        for (int i = 0; i < 4; ++i)
            p.rows.push_back(
                row("Xcode_15." + std::to_string(i) + ".xip", 900'000'000 + i, "safe", "trash"));
        p.rows[0].label = "A & B <b>not bold</b> with a very long name that does not fit";
        p.blockedCount = 1;
        Sheet s(h, p);
        ASSERT_NE(s.sheet, nullptr);
        EXPECT_EQ(s.text("title"), "Delete for real");
        EXPECT_TRUE(s.sheet->findChild<QWidget*>("confirmPage")
                        ->findChild<QWidget*>("livePill")
                        ->isVisible());
        QWidget* button = s.primary();
        auto probe = [&] {
            const QImage picture = s.sheet->grab().toImage();
            return picture.pixelColor(button->mapTo(s.sheet, QPoint(6, button->height() / 2)));
        };
        // Before the code is typed the button samples as red at 0.4 over the window colour at 0.6.
        // Only the red channel is checked, within 0.02.
        const QColor faint = probe();
        const QColor red = LivePill::red();
        EXPECT_NEAR(faint.redF(),
                    0.4 * red.redF() + 0.6 * s.sheet->palette().window().color().redF(), 0.02);
        testing::savePicture(s.sheet, "confirm-real", dark);
        QTest::keyClicks(s.field(), QString::fromStdString(s.sheet->code()));
        // Once the code is typed the same point is the full red.
        EXPECT_EQ(probe().name(), red.name());
    }
}

}  // namespace
}  // namespace virirado
