"""The Orca walk on a home of 5,005 things to clean, from the scripted engine
(virirado-fake-engine): one group of 5,005 caches, the result of a scan that
lists them. First the map: Tab to a tile, Right to the next, Ctrl+R scans
again, and Orca is told the keys' tile anew once it is back. Then Space on
the group's line ticks them all: Orca says the group's
new words, and the next arrow key its row, each within the step's bound; the
time each took is printed, never judged here (bench/ measures the window's
part). Then the clean the engine scripts: two of the rows, one of which fails,
and the result is read with Done, the failed item by its name and its reason.

    orca_test.py --app build/bin/Virirado --big-home --fake-engine PATH
"""

import json
import os
import re
import time

from orca_speech import heard, heard_all, named
from orca_test import SIZE, Steps, group_words, place_words

ROWS = 5005
TILE = rf"^cache \d+, {SIZE}, Removed · rebuildable push button\.$"
PASSED = "Orca speaks a tick of 5,005 rows, and a clean's failure, from the keyboard"


def item(home, i):
    return {"id": f"c{i}", "label": f"cache {i}", "category": "caches",
            "path": os.path.join(home, ".cache", f"c{i}"), "size": 2_000_000,
            "realistic_size": 2_000_000, "safety": "safe", "action": "rm", "kind": "cache"}


def result(row, deleted):
    answer = {"id": row["id"], "label": row["label"], "path": row["path"],
              "realistic_size": row["realistic_size"], "deleted": deleted, "ok": deleted}
    if not deleted:
        answer["msg"] = "Permission denied"
    return answer


def script(home):
    """The engine's part: the volume, then at "scan" every item and "done";
    at "preview" two of them; at "clean" one gone and one failed."""
    one = json.dumps(item(home, "{i}"), separators=(",", ":"))
    two = [item(home, 1), item(home, 2)]
    lines = [
        "say " + json.dumps({"event": "volume", "free_bytes": 1_000_000_000,
                             "total_bytes": 100_000_000_000, "volume": "Disk"}),
        "on scan",
        f"flood {ROWS} " + json.dumps({"event": "item", "item": "ITEM"}).replace('"ITEM"', one),
        "say " + json.dumps({"event": "done", "free_bytes": 1_000_000_000,
                             "total_bytes": 100_000_000_000}),
    ]
    # The rescan from the map lists them all again, after a pause longer than
    # the window waits between two refreshes while a scan runs, so it sees the
    # map empty.
    lines += [lines[1], "sleep 2000"] + lines[2:]
    lines += [
        "on preview",
        "say " + json.dumps({"event": "preview", "confirm_token": "tok", "items": two}),
        "on clean",
        "say " + json.dumps({"event": "clean", "dry_run": False,
                             "results": [result(two[0], True), result(two[1], False)]}),
    ]
    return "\n".join(lines) + "\n"


def fill_home(home):
    """A folder for each cache the engine lists, so every check of a place
    finds it there."""
    for i in range(ROWS):
        os.makedirs(os.path.join(home, ".cache", f"c{i}"))
    return {}


class Walk(Steps):
    fake_engine = None

    def steps(self):
        path = os.path.join(self.home.root, "engine-script")
        with open(path, "w") as f:
            f.write(script(self.home.home))
        self.launch(VIRIRADO_ENGINE=self.fake_engine, VIRIRADO_FAKE_SCRIPT=path)
        self.rescan_on_a_tile()
        self.into_the_list()
        self.tick_the_group()
        self.clean_with_a_failure()

    def timed(self, combo, what, check):
        mark = self.keys.press(combo)
        start = time.monotonic()
        self.speech.await_(f"{what} (after {combo})", check, mark)
        took = time.monotonic() - start
        self.say(combo, self.speech.words(mark))
        print(f"{what}: spoken {took:.2f} s after {combo}")

    def rescan_on_a_tile(self):
        """Tab to the strip, Space opens the map; Tab puts the keys on a tile,
        Right on the next. Ctrl+R scans again: the map empties and fills, the
        keys stay on their item's tile, and Orca is told it anew, so asked
        where it is (KP_Enter) it names the tile, not a bare button."""
        self.move_until("Tab", "the map's strip",
                        heard(r"^Expand largest files map push button\.$"), each=named)
        self.press("space", "the map opened", heard(r"^notification expanded, LARGEST FILES "))
        self.press("Tab", "a tile", heard(TILE))
        found = self.press("Right", "the next tile", heard(TILE))
        tile = re.escape(found.group(0))
        self.press("ctrl+r", "the rescan's result",
                   heard(r"^notification (?:Scanning… )?Scan done: 5005 things, "))
        self.press("KP_Enter", "where the keys are: the same tile", heard(rf"^{tile}$"))

    def tick_the_group(self):
        """Left to the group's line; Space ticks its 5,005 rows, and Orca says
        the group's new words; Down, the next row, ticked."""
        self.press("Left", "the group's line",
                   heard_all(group_words("Caches"), place_words("None ticked", 1, 1, 1)))
        self.timed("space", "the group's new words", heard(r"^notification All ticked\.$"))
        self.timed("Down", "the next row, ticked",
                   heard_all(rf"^cache \d+, gets back {SIZE}, Clean it check box checked\.$",
                             place_words("Safe", 1, ROWS, 2)))

    def clean_with_a_failure(self):
        """Return asks for the clean; the engine offers two of the rows;
        Ctrl+Shift+D cleans them, one fails, and the result is read with Done:
        the failed item, then its reason; Tab reaches the failure list, whose
        line says the same."""
        self.press("Return", "the confirmation of two rows",
                   heard(rf"^Delete for real dialog 2 items · {SIZE} "))
        mark = self.keys.press("ctrl+shift+d")
        self.speech.await_("Done with the result and the failure",
                           heard_all(r"^Done push button\.$",
                                     rf"^Done\. Freed {SIZE} · 1 deleted · 1 failed\. "
                                     r"cache 2, Permission denied\.$"), mark)
        self.say("ctrl+shift+d", self.speech.words(mark))
        self.press("Tab", "the failure list, on its line: the item, then the reason",
                   heard(r"^cache 2, Permission denied\.$"))

