"""What Orca speaks, read from its debug log as it grows, and the keys a
person presses, typed through the accessibility registry so that Orca hears
them as typed. Shared by the walks of orca_test.py.

Orca 43 queues what it has to say (Speech Dispatcher's "message" priority
never cuts itself off); only an interruption stops it: a key pressed, a window
that becomes active. Its log says "Interrupting presentation" then, which is
kept in order with the words, so a check can tell whether something said was
cut off by anything but the next key the person pressed.
"""

import re
import time

# Long enough for a loaded machine under the sanitizers; reached only when what
# is awaited is never spoken.
STEP_BOUND_S = 60
POLL_S = 0.05

# X keysyms of the keys the walks press.
KEYSYMS = {"Tab": 0xFF09, "Return": 0xFF0D, "space": 0x20, "Left": 0xFF51, "Up": 0xFF52,
           "Right": 0xFF53, "Down": 0xFF54, "Home": 0xFF50, "End": 0xFF57,
           "Page_Up": 0xFF55, "Page_Down": 0xFF56, "Escape": 0xFF1B, "BackSpace": 0xFF08,
           "F10": 0xFFC7, "Menu": 0xFF67, "KP_Enter": 0xFF8D}
# X modifier masks.
MODIFIER_MASKS = {"shift": 1 << 0, "ctrl": 1 << 2}

CONTINUED = " " * 18
INTERRUPTED = "DEFAULT: Interrupting presentation"
# Where Orca logs its handling of a key pressed begins and ends.
KEY_BEGINS = "vvvvv PROCESS ATSPI_KEY_PRESSED_EVENT"
KEY_ENDS = "^^^^^ PROCESS ATSPI_KEY_PRESSED_EVENT"


class NeverHeard(AssertionError):
    pass


def is_key_echo(words):
    """Orca echoes a key by its name and a space ("tab "), a typed character
    by itself: not words about what the key did."""
    return words.endswith(" ") or len(words) <= 1


class Speech:
    """Orca's utterances, and its interruptions among them, in order."""

    # "SPEECH OUTPUT: 'words'", then the voice: its name and its settings.
    LINE = re.compile(r"SPEECH OUTPUT: '(.*)'(?: voice=\S+)? ?(?:\{.*\})?$")

    def __init__(self, path):
        self.path = path
        self.said = []
        # Every utterance as ["say", words], every interruption as ["stop",
        # cause]: "key" for a key pressed, else None.
        self.stream = []
        self._offset = 0
        self._rest = b""
        self._open = None
        # Inside Orca's handling of a key pressed.
        self._in_key = False

    def _read(self):
        try:
            with open(self.path, "rb") as f:
                f.seek(self._offset)
                data = f.read()
        except FileNotFoundError:
            return
        self._offset += len(data)
        *lines, self._rest = (self._rest + data).split(b"\n")
        for raw in lines:
            self._line(raw.decode("utf-8", "replace"))

    def _say(self, words):
        self.said.append(words)
        self.stream.append(["say", words])

    def _line(self, line):
        # Words that hold a line break go on over lines indented by 18 spaces.
        if self._open is not None:
            if line.startswith(CONTINUED):
                line = self._open + "\n" + line[len(CONTINUED):]
                self._open = None
            else:
                # Not a form this knows: kept whole, so a check still sees it.
                self._say(self._open.split("SPEECH OUTPUT: '", 1)[1])
                self._open = None
        if KEY_BEGINS in line or KEY_ENDS in line:
            self._in_key = KEY_BEGINS in line
            return
        if INTERRUPTED in line:
            self.stream.append(["stop", "key" if self._in_key else None])
            return
        if "SPEECH OUTPUT: '" not in line:
            return
        found = self.LINE.search(line)
        if found:
            self._say(found.group(1))
        else:
            self._open = line

    def mark(self):
        """A place in the log: later checks read only what comes after it."""
        self._read()
        return len(self.said)

    def words(self, since):
        """What was said after the mark, key echoes left out."""
        self._read()
        return [w for w in self.said[since:] if not is_key_echo(w)]

    def everything(self, since=0):
        self._read()
        return self.said[since:]

    def await_(self, what, check, since):
        """Waits until `check`, given the words said after the mark, returns
        something true, and returns that."""
        deadline = time.monotonic() + STEP_BOUND_S
        while True:
            found = check(self.words(since))
            if found:
                return found
            if time.monotonic() > deadline:
                said = self.everything(since)
                raise NeverHeard(f"never heard: {what}\n  Orca said instead: {said!r}")
            time.sleep(POLL_S)

    def cut_off(self, words):
        """Whether the utterance `words` (the last one said so) was cut off by
        anything but a key pressed: the first interruption after it. Only
        meaningful once a key was pressed after it, the sign that Orca went on
        past it."""
        self._read()
        at = max(i for i, (kind, w) in enumerate(self.stream) if kind == "say" and w == words)
        for kind, cause in self.stream[at + 1:]:
            if kind == "stop":
                return cause != "key"
        return False


def heard(pattern):
    """A check: the first utterance in which `pattern` is found, as a match;
    "." also stands for a line break."""
    compiled = re.compile(pattern, re.S)

    def check(words):
        for w in words:
            found = compiled.search(w)
            if found:
                return found
        return None
    return check


def heard_all(*patterns):
    """A check: every pattern found, each in some utterance; their matches."""
    checks = [heard(p) for p in patterns]

    def check(words):
        found = [c(words) for c in checks]
        return found if all(found) else None
    return check


# A role's name alone, as Orca says it for an element without a name.
BARE_ROLE = re.compile(r"^[a-z]+(?: [a-z]+)?\.?$")


def named(words):
    """A check: a place the focus reached is spoken with more than its role
    ("text.", "push button."), which says nothing of what it is for; a
    notification said meanwhile is not the place."""
    return [w for w in words if not BARE_ROLE.match(w) and not w.startswith("notification ")]


class Keys:
    """Keys as a person types them: through the accessibility registry, which
    hands them to the X server as real key presses, so the reader hears them as
    it hears a keyboard."""

    def __init__(self, speech):
        import gi
        gi.require_version("Atspi", "2.0")
        from gi.repository import Atspi
        self.atspi = Atspi
        self.speech = speech

    def press(self, combo):
        """Presses `combo` ("Tab", "ctrl+shift+d", "4"); returns the mark taken
        before it."""
        *modifiers, key = combo.split("+") if combo != "+" else ["+"]
        keysym = KEYSYMS.get(key, ord(key) if len(key) == 1 else None)
        assert keysym is not None, f"no keysym for {key!r}"
        # The registry lets go of modifier keys pressed by their keysyms before
        # it types the next keysym, so the modifiers are held as a lock, which
        # the key's event carries as held keys do.
        mask = sum(MODIFIER_MASKS[m] for m in modifiers)
        how = self.atspi.KeySynthType
        mark = self.speech.mark()
        if mask:
            self.atspi.generate_keyboard_event(mask, None, how.LOCKMODIFIERS)
        self.atspi.generate_keyboard_event(keysym, None, how.PRESSRELEASE | how.SYM)
        if mask:
            self.atspi.generate_keyboard_event(mask, None, how.UNLOCKMODIFIERS)
        return mark

    def type(self, text):
        """Types `text` one character at a time; returns the mark before it."""
        mark = self.speech.mark()
        for character in text:
            self.press(character)
        return mark
