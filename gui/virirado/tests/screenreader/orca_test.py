"""The window as a person who uses Debian's screen reader hears it: Orca reads
the real program on the test's own desktop, the keys do everything, and what
Orca speaks is judged, not what the accessibility bus carries.

The desktop is desktop.py's (an X server, a session bus with the accessibility
bus, a temporary home) with a window manager on it; Orca runs on that bus and
display from Debian's launcher (orca_launch.py: it neither looks for nor is
seen by the readers of the machine) and logs every utterance to its debug file.
The walk: the scan at launch, Tab through the scopes (one choice among eight)
to the cleanup list, the arrows, Home, End and Page Down through its lines
(each with its place in the tree), a search told by its count and left with
Escape, a tick with Space, a group folded and opened, a "Check first" item
ticked through its sheet, the clean opened with Return, its rows and its code
heard, a wrong code and then the right one told, Tab to Delete, Ctrl+Shift+D,
the result heard with Done; Done, and the rescan's result heard whole; then the
home shows that exactly the ticked items went.

With --big-home the home holds 5,000 things to clean (orca_big_home.py).

Each key takes a mark in Orca's log first; the step waits for the words it
expects among the utterances after the mark. Key echoes ("tab ", a typed digit)
are not words. A wait is bounded only against a hang. Exits 77, with the
reason, where Orca, the window manager or the desktop's pieces are missing.

    orca_test.py --app build/bin/Virirado [--big-home]
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import time

# The source tree stays as it is: no compiled modules beside these.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import desktop  # noqa: E402
from orca_speech import (STEP_BOUND_S, POLL_S, NeverHeard, Speech, Keys,  # noqa: E402
                         heard, heard_all, named)

SKIP = 77
HERE = os.path.dirname(os.path.abspath(__file__))

# How many Tabs or arrows a step may take to reach what it looks for.
MOST_MOVES = 30

LIST = "Cleanup list by kind, biggest first"
SIZE = r"\d[\d.,]* (?:B|KB|MB|GB|TB)"


def missing_tools():
    reasons = desktop.missing_tools()
    if shutil.which("openbox") is None:
        reasons.append("openbox is missing (Debian package openbox)")
    if not os.path.exists("/usr/bin/orca"):
        reasons.append("/usr/bin/orca is missing (Debian package orca)")
    try:
        import gi
        gi.require_version("Atspi", "2.0")
        from gi.repository import Atspi  # noqa: F401
    except (ImportError, ValueError) as e:
        reasons.append(f"libatspi cannot be loaded ({e}; Debian package gir1.2-atspi-2.0)")
    return reasons


# -- what a line says ------------------------------------------------------------


def row_words(name, tick="Keep it check box not checked"):
    """A row's line as Orca says it when the keys reach it: the row's name,
    what it gives back, its tick's words, its role and state."""
    return rf"^{re.escape(name)}, gets back ({SIZE}), {tick}\.$"


def group_words(title):
    """A group's line: its title, count, what it gives back, open or closed."""
    return rf"^{re.escape(title)}, (\d+) items, gets back ({SIZE}), (?:open|closed)\.$"


def place_words(first, position, count, level):
    """What follows a line's words: a row's badge or a group's tick words, then
    its place in the tree, as a tree's item says it."""
    return rf"^{first}, {position} of {count}, level {level}\.$"


ANY_LINE = rf"^[^,]+, (?:\d+ items, )?gets back (?:{SIZE}|—), "
TICKED = "Clean it check box checked"


class Steps:
    """Keys pressed and the words awaited after each."""

    def __init__(self, home, speech, keys):
        self.home = home
        self.speech = speech
        self.keys = keys

    def say(self, step, words):
        print(f"{step}: {' | '.join(words) if isinstance(words, list) else words}")

    def press(self, combo, what, check):
        mark = self.keys.press(combo)
        found = self.speech.await_(f"{what} (after {combo})", check, mark)
        self.say(combo, self.speech.words(mark))
        return found

    def type(self, text, what, check):
        mark = self.keys.type(text)
        found = self.speech.await_(f"{what} (after typing {text!r})", check, mark)
        self.say(f"typed {text!r}", self.speech.words(mark))
        return found

    def move_until(self, combo, what, check, each=heard(ANY_LINE)):
        """Presses `combo` until `check` hears what it looks for; each press
        must be answered by words `each` accepts. Returns the last words."""
        for _ in range(MOST_MOVES):
            mark = self.keys.press(combo)
            self.speech.await_(f"words for the place {combo} reached", each, mark)
            words = self.speech.words(mark)
            self.say(combo, words)
            if check(words):
                return words
        raise NeverHeard(f"{MOST_MOVES} presses of {combo} never reached {what}")

    def launch(self, **env):
        """The app, scanning at launch; returns once the window is heard with
        the keys in the search field and the scan's "done" reached the app."""
        mark = self.speech.mark()
        self.home.launch_app(dry_run=False, env_extra=env)
        self.speech.await_("the window as it becomes active, the keys in the search field",
                           heard_all(r"\bVirirado UI\b", r"^Search text\.$"), mark)
        self.say("launch", self.speech.words(mark))
        deadline = time.monotonic() + STEP_BOUND_S
        while '"event":"done"' not in self.home.traffic_log().replace(" ", ""):
            if time.monotonic() > deadline:
                raise NeverHeard("the scan at launch never ended")
            time.sleep(POLL_S)

    def into_the_list(self):
        """Tab on to the cleanup list; every stop on the way is spoken with
        words. Returns what the list said."""
        return self.move_until("Tab", f'the list "{LIST}"', heard(rf"^{re.escape(LIST)} tree$"),
                               each=named)

    def heard_whole(self, words):
        """After a key pressed since `words` were said: nothing but that key
        cut them off."""
        assert not self.speech.cut_off(words), \
            f"cut off before it was heard whole: {words!r}\n  {self.speech.stream[-12:]!r}"


class Walk(Steps):
    def __init__(self, home, speech, keys):
        super().__init__(home, speech, keys)
        # What the walk heard on the way: the rows' sizes, the typed code.
        self.sizes = {}
        self.code = None

    def steps(self):
        self.launch()
        self.scopes()
        self.walk_the_list(self.into_the_list())
        self.search()
        self.tick_a_row()
        self.fold_and_open()
        self.tick_a_review_item()
        self.open_the_clean()
        self.type_the_code()
        self.delete()
        self.done_and_rescan()
        self.quick_delete_reads_the_path()
        self.exactly_the_ticked_went()

    def scopes(self):
        """The scopes are one choice among eight: each is heard with its name,
        whether it is chosen, and its place; Space chooses one ("selected")."""
        self.press("Tab", 'the scope "Everything", chosen, first of eight',
                   heard_all(r"^Everything [\d.]+\.$", r"^selected radio button$", r"^1 of 8\.$"))
        self.press("Tab", 'the scope "Biggest files", not chosen, second of eight',
                   heard_all(r"^Biggest files [\d.]+\.$", r"^not selected radio button$",
                             r"^2 of 8\.$"))
        self.press("space", "the scope chosen", heard(r"^selected$"))
        self.press("shift+Tab", 'the scope "Everything", no longer chosen',
                   heard_all(r"^Everything [\d.]+\.$", r"^not selected radio button$"))
        self.press("space", "everything chosen again", heard(r"^selected$"))

    def walk_the_list(self, entry):
        """Up to the first line, the Caches group, unless the list starts
        there; Down to its two rows, biggest first; End and Home to the last
        and the first line, Page Down a screen on (here the last line); each
        line speaks its words and its place in the tree."""
        caches = heard_all(group_words("Caches"), place_words("None ticked", 1, 2, 1))
        if not caches(entry):
            self.move_until("Up", "the first line, the Caches group", caches)
        found = self.press("Down", "the thumbnails cache's row, first of two",
                           heard_all(row_words("thumbnails cache"), place_words("Safe", 1, 2, 2)))
        self.sizes["thumbnails"] = found[0].group(1)
        self.press("Down", "the pip cache's row, second of two",
                   heard_all(row_words("pip cache"), place_words("Safe", 2, 2, 2)))
        last = heard_all(row_words("target · proj"), place_words("Check", 1, 1, 2))
        self.press("End", "the last line, the build folder's row", last)
        self.press("Home", "the first line, the Caches group", caches)
        self.press("Page_Down", "a screen on: the last line", last)
        self.press("Home", "the first line again", caches)
        self.press("Down", "the thumbnails row again", heard(row_words("thumbnails cache")))

    def search(self):
        """Ctrl+F to the search field; once typing stops, the number found is
        told; Escape hands the keys back to the list, on its row again."""
        self.press("ctrl+f", "the search field", heard(r"^Search text\.$"))
        self.type("pip", "how many the search found", heard(r"^notification 1 item\.$"))
        self.press("Escape", "the list, back on the thumbnails row",
                   heard_all(rf"^{re.escape(LIST)} tree$", row_words("thumbnails cache")))

    def tick_a_row(self):
        """Space on the row: Orca says the change of its state."""
        self.press("space", "the row ticked", heard(r"^checked$"))

    def fold_and_open(self):
        """Left from a row goes to its group's line, which now has some of its
        rows ticked; Left again folds it, Right opens it again."""
        self.press("Left", "the Caches group's line, open, some of it ticked",
                   heard_all(group_words("Caches"), r"^expanded\.$",
                             place_words("Some ticked", 1, 2, 1)))
        self.press("Left", "the group folded", heard(r"^notification collapsed\.$"))
        self.press("Right", "the group open again", heard(r"^notification expanded\.$"))

    def tick_a_review_item(self):
        """The build folder is an item to check first: Space opens its sheet,
        Tab reaches the sheet's buttons, Space on "Clean it" ticks it."""
        target = row_words("target · proj")
        words = self.move_until("Down", "the build folder's row", heard(target))
        self.sizes["target"] = heard(target)(words).group(1)
        size = re.escape(self.sizes["target"])
        # The sheet as a dialog of its own title; its row's name, size, place.
        self.press("space", 'the "Check first" sheet with its row',
                   heard_all(r"^Check first dialog ", rf"^target · proj, {size}, ~/proj/target\.$"))
        self.move_until("Tab", 'the sheet\'s "Clean it" button',
                        heard(r"^Clean it push button\.$"), each=heard(r" push button\.$"))
        self.press("space", "the row ticked once the sheet has closed",
                   heard(row_words("target · proj", TICKED)))

    def open_the_clean(self):
        """Return asks for the clean: the confirmation is read with each row's
        name, size, where it goes and badge, and the code field with its
        prompt, which holds the code."""
        thumbs, target = (re.escape(self.sizes[k]) for k in ("thumbnails", "target"))
        found = self.press("Return", "the confirmation with its rows and the code field",
                           heard_all(rf"^Delete for real dialog 2 items · ({SIZE}) "
                                     r"1 to Trash · 1 removed for good "
                                     rf"thumbnails cache, {thumbs}, removed for good "
                                     rf"target · proj, {target}, to Trash, Check first\.$",
                                     r"^Type (\d\d) to delete text\.$"))
        self.sizes["total"] = found[0].group(1)
        self.code = found[1].group(1)

    def type_the_code(self):
        """A wrong code is told once typing stops; the right one as soon as it
        makes Delete usable, with the key that deletes."""
        total = re.escape(self.sizes["total"])
        wrong = "11" if self.code == "10" else "10"
        self.type(wrong, "that the code does not match",
                  heard(r"^notification The code does not match\.$"))
        self.keys.press("BackSpace")
        self.keys.press("BackSpace")
        self.type(self.code, "that the code matches and Delete is ready",
                  heard(rf"^notification The code matches\. Delete {total} is ready: "
                        r"Ctrl\+Shift\+D\.$"))

    def delete(self):
        """Tab to Delete (spoken with its key), Ctrl+Shift+D; the keys go to
        Done, and the result is read with it: what was freed, how many went,
        none failed, and that the Trash holds some of it."""
        total = re.escape(self.sizes["total"])
        self.move_until("Tab", "the Delete button with its key",
                        heard(rf"^Delete {total} push button Ctrl\+Shift\+D\.$"),
                        each=heard(r" push button(?: Ctrl\+Shift\+D)?\.$"))
        mark = self.keys.press("ctrl+shift+d")
        result = (rf"^Done\. Freed {total} · 2 deleted · 0 failed\. "
                  r"Empty the Trash to free what went there\.$")
        self.speech.await_("Done with the result", heard_all(r"^Done push button\.$", result),
                           mark)
        words = self.speech.words(mark)
        self.say("ctrl+shift+d", words)
        at = words.index("Done push button.")
        assert re.match(result, words[at + 1]), f"the result is not read with Done: {words!r}"

    def done_and_rescan(self):
        """Return on Done closes the sheet and scans again: the keys come back
        to the window, and the rescan's result is heard whole, nothing cutting
        it off, until the next key."""
        found = self.press("Return", "the rescan's result",
                           heard(r"^notification (?:Scanning… )?Scan done: \d+ things, "
                                 rf"{SIZE} comes back\.$"))
        self.press("Up", "the next key's words", heard(ANY_LINE))
        self.heard_whole(found.group(0))

    def quick_delete_reads_the_path(self):
        """The pip cache's row menu, from the keys: its "Quick Delete…" opens
        the first of two confirmations, which is read with the item's name, its
        place, what it frees and how. Escape backs out."""
        self.move_until("Down", "the pip cache's row", heard(row_words("pip cache")))
        self.press("Menu", "the row's menu, on its first entry", heard(r"^Copy\.$"))
        self.move_until("Down", 'the menu\'s "Quick Delete…"', heard(r"^Quick Delete…"),
                        each=named)
        self.press("Return", "the quick delete's first sheet with the item's path",
                   heard_all(r"^Quick Delete · Confirmation 1 of 2 dialog",
                             rf"pip cache, ~/\.cache/pip, {SIZE} · Removed · rebuildable"))
        self.press("Escape", "the list again", heard(row_words("pip cache")))

    def exactly_the_ticked_went(self):
        """On disk: the ticked cache removed for good, the ticked build folder
        in the home's Trash, the rest untouched."""
        home = self.home.home
        trash = os.path.join(home, ".local", "share", "Trash")
        gone = os.path.join(home, ".cache", "thumbnails")
        assert not os.path.exists(gone), f"{gone} is still there"
        assert not os.path.exists(os.path.join(home, "proj", "target")), "target still in place"
        assert os.path.isfile(os.path.join(trash, "files", "target", "debug", "app")), \
            f"target is not in the Trash: {os.listdir(trash) if os.path.isdir(trash) else 'none'}"
        assert os.path.isfile(os.path.join(trash, "info", "target.trashinfo"))
        for kept in (os.path.join(".cache", "pip", "wheel.bin"),
                     os.path.join("proj", "Cargo.toml")):
            assert os.path.isfile(os.path.join(home, kept)), f"{kept} went too"
        print("on disk: the cache removed, the build folder in the Trash, the rest kept")


# -- running it ------------------------------------------------------------------


def start_reader(home):
    """Orca on the desktop's bus and display, living in the temporary home.
    Returns its utterances once it listens, and its process."""
    log = os.path.join(home.root, "orca-debug.log")
    env = home.base_env()
    # No synthesizer: the debug log records every utterance all the same, and
    # no speech server is started for the run.
    env["SPEECHD_CMD"] = "/bin/false"
    said = os.path.join(home.root, "orca.out")
    with open(said, "wb") as out:
        orca = home.spawn([sys.executable, os.path.join(HERE, "orca_launch.py"),
                           "--debug-file=" + log], env, stdout=out, stderr=out)
    deadline = time.monotonic() + STEP_BOUND_S
    while "ORCA: Starting ATSPI registry." not in desktop.read_text(log):
        if orca.poll() == SKIP:
            raise desktop.Unavailable(desktop.read_text(said).strip())
        if orca.poll() is not None or time.monotonic() > deadline:
            raise RuntimeError("Orca never started: " + desktop.read_text(said)[-2000:])
        time.sleep(POLL_S)
    return Speech(log), orca


def end_reader(orca):
    """Orca ends before the app. A reader's call still in flight when the app
    exits is left unreleased inside libdbus by Qt 6.4's bridge, which the
    sanitizer build reports as a leak at exit: Qt's, harmless, but it would
    fail a run now and then."""
    orca.terminate()
    try:
        orca.wait(desktop.EXIT_BOUND_S)
    except subprocess.TimeoutExpired:
        orca.kill()
        orca.wait()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--app", required=True, help="the Virirado program")
    parser.add_argument("--big-home", action="store_true",
                        help="a home of 5,000 things to clean (orca_big_home.py)")
    parser.add_argument("--fake-engine", help="the scripted engine, for --big-home")
    args = parser.parse_args()
    if not os.access(args.app, os.X_OK):
        print(f"no program at {args.app}")
        return 1
    reasons = missing_tools()
    if reasons:
        print("SKIPPED: " + "; ".join(reasons))
        return SKIP
    if args.big_home:
        import orca_big_home as chosen
        if not args.fake_engine or not os.access(args.fake_engine, os.X_OK):
            print(f"no scripted engine at {args.fake_engine}")
            return 1
        chosen.Walk.fake_engine = args.fake_engine
    else:
        chosen = sys.modules[__name__]
    error = None
    with desktop.Desktop(args.app) as home:
        home.start(chosen.fill_home)
        # The keys reach the registry through the test's own session bus.
        os.environ.update({"DBUS_SESSION_BUS_ADDRESS": home.bus, "HOME": home.home,
                           "DISPLAY": home.display, "XDG_RUNTIME_DIR": home.runtime,
                           "GSETTINGS_BACKEND": "memory"})
        home.start_window_manager()
        try:
            speech, orca = start_reader(home)
        except desktop.Unavailable as e:
            print(f"SKIPPED: {e}")
            return SKIP
        try:
            chosen.Walk(home, speech, Keys(speech)).steps()
        except AssertionError as e:
            error = e
            print(f"FAILED: {e}")
            desktop.print_tail("the app's last output:", desktop.read_text(home.app_log))
        end_reader(orca)
    return desktop.verdict(home, error is not None, "passed: " + chosen.PASSED)


fill_home = desktop.make_home
PASSED = "Orca speaks each step of a clean done from the keyboard"

if __name__ == "__main__":
    sys.exit(main())
