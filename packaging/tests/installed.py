"""Checks of an installed Virirado tree, shared by the install test and the
package check: each returns the problems it found, an empty list when none."""

import fnmatch
import gzip
import os
import re
import shutil
import struct
import subprocess
import tempfile
import xml.etree.ElementTree as ET
from dataclasses import dataclass, field

ICON_SIZES = (16, 24, 32, 48, 64, 128, 256, 512)
PROGRAMS = ("bin/Virirado", "bin/virirado-engine", "share/virirado/virirado")
FISH_PARTS = ("sail", "tail", "bill", "body", "stripe")
KEYWORDS = ("disk", "space", "clean", "storage")


def cmake_install(cmake, build, prefix, destdir=None):
    env = dict(os.environ)
    env.pop("DESTDIR", None)
    if destdir is not None:
        env["DESTDIR"] = str(destdir)
    subprocess.run([cmake, "--install", str(build), "--prefix", str(prefix)], env=env,
                   check=True, stdout=subprocess.DEVNULL)


def desktop_files(app_id):
    """The desktop's files of the app, relative to the prefix."""
    files = [f"share/applications/{app_id}.desktop", f"share/metainfo/{app_id}.metainfo.xml",
             f"share/icons/hicolor/scalable/apps/{app_id}.svg",
             "share/man/man1/virirado-engine.1.gz", "share/man/man1/Virirado.1.gz",
             "share/doc/virirado/copyright",
             "share/doc/virirado/changelog.gz"]
    files += [f"share/icons/hicolor/{n}x{n}/apps/{app_id}.png" for n in ICON_SIZES]
    return files


def layout_problems(root, app_id, fonts):
    """Every program with its run bit for everyone, every other file readable by
    everyone, and no program in bin/ but the two."""
    problems = []
    for rel in PROGRAMS:
        path = root / rel
        if not path.is_file():
            problems.append(f"{rel} is missing")
        elif path.stat().st_mode & 0o755 != 0o755:
            problems.append(f"{rel} has mode {path.stat().st_mode & 0o7777:o}, not 755")
    for rel in desktop_files(app_id) + [f"share/virirado/{name}" for name in fonts]:
        path = root / rel
        if not path.is_file():
            problems.append(f"{rel} is missing")
        elif path.stat().st_mode & 0o644 != 0o644:
            problems.append(f"{rel} has mode {path.stat().st_mode & 0o7777:o}")
    if (root / "bin").is_dir():
        extra = sorted(set(os.listdir(root / "bin")) - {"Virirado", "virirado-engine"})
        if extra:
            problems.append(f"bin/ holds more than the two programs: {extra}")
    return problems


def run_tool(args):
    """A validator's verdict: its status and what it said."""
    if shutil.which(args[0]) is None:
        return 127, f"{args[0]} is not installed (scripts/setup installs it)"
    done = subprocess.run(args, capture_output=True, text=True)
    return done.returncode, (done.stdout + done.stderr).strip()


def desktop_entry(path):
    values = {}
    for line in path.read_text(encoding="utf-8").splitlines():
        if "=" in line and not line.startswith("#"):
            key, value = line.split("=", 1)
            values.setdefault(key.strip(), value)
    return values


def exec_arguments(value):
    """The program and arguments of an Exec value, as a launcher reads it: the
    text's own escapes first, then the quoting."""
    text = re.sub(r"\\(.)", lambda m: {"s": " ", "n": "\n", "t": "\t", "r": "\r"}.get(
        m.group(1), m.group(1)), value)
    args, current, quoted, i, started = [], "", False, 0, False
    while i < len(text):
        c = text[i]
        if quoted and c == "\\" and i + 1 < len(text):
            current += text[i + 1]
            i += 2
            continue
        if c == '"':
            quoted, started = not quoted, True
        elif c == " " and not quoted:
            if started:
                args.append(current)
            current, started = "", False
        else:
            current, started = current + c, True
        i += 1
    if started:
        args.append(current)
    return args


def desktop_entry_problems(entry, app_id, prefix):
    if not entry.is_file():
        return [f"{entry} is missing"]
    status, said = run_tool(["desktop-file-validate", str(entry)])
    problems = [] if status == 0 and not said else [f"desktop-file-validate: {said}"]
    values = desktop_entry(entry)
    for key in ("Name", "GenericName", "Comment"):
        if not values.get(key):
            problems.append(f"no {key}")
    program = exec_arguments(values.get("Exec", ""))
    if program[:1] != [str(prefix / "bin/Virirado")]:
        problems.append(f"Exec starts {program}, not the installed app")
    if values.get("Icon") != app_id:
        problems.append(f"Icon is {values.get('Icon')!r}")
    if "System" not in values.get("Categories", "").split(";"):
        problems.append(f"Categories {values.get('Categories')!r} name no system utility")
    words = values.get("Keywords", "").split(";")
    problems += [f"no keyword {w!r}" for w in KEYWORDS if w not in words]
    return problems


def metainfo_problems(path, app_id, version, pictures=None):
    if not path.is_file():
        return [f"{path} is missing"]
    status, said = run_tool(["appstreamcli", "validate", "--no-net", str(path)])
    problems = [] if status == 0 else [f"appstreamcli validate: {said}"]
    root = ET.parse(path).getroot()
    expected = {"id": app_id, "project_license": "LicenseRef-proprietary",
                "launchable": f"{app_id}.desktop"}
    for tag, value in expected.items():
        if root.findtext(tag) != value:
            problems.append(f"<{tag}> is {root.findtext(tag)!r}, not {value!r}")
    releases = [r.get("version") for r in root.iter("release")]
    if releases[:1] != [version]:
        problems.append(f"releases {releases} do not start with {version}")
    images = [i.text or "" for i in root.iter("image")]
    if not images:
        problems.append("no screenshot")
    if pictures is not None:
        problems += [f"screenshot {i} is none of the README's pictures" for i in images
                     if not (pictures / i.rsplit("/", 1)[-1]).is_file()]
    return problems


def png_size(path):
    data = path.read_bytes()[:24]
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        return None
    return struct.unpack(">II", data[16:24])


def icon_problems(root, app_id):
    problems = []
    svg = root / f"share/icons/hicolor/scalable/apps/{app_id}.svg"
    try:
        names = [p.get("id") for p in ET.parse(svg).getroot().iter("{http://www.w3.org/2000/svg}path")]
        if names != list(FISH_PARTS):
            problems.append(f"the SVG's parts are {names}, not the fish's")
    except (OSError, ET.ParseError) as error:
        problems.append(f"the SVG cannot be read: {error}")
    for n in ICON_SIZES:
        png = root / f"share/icons/hicolor/{n}x{n}/apps/{app_id}.png"
        size = png_size(png) if png.is_file() else None
        if size != (n, n):
            problems.append(f"{png.name} at {n}x{n} is {size}")
    return problems


def engine_version(exe):
    out = subprocess.run([str(exe), "--version"], capture_output=True, text=True).stdout
    return out.split()[-1] if out.split() else ""


def engine_usage(exe):
    return subprocess.run([str(exe)], capture_output=True, text=True).stderr


def options_in(text):
    return set(re.findall(r"(?<![\w-])--[a-z][a-z-]*", text))


def readme_engine_section(readme):
    start = readme.index("## The engine")
    end = readme.index("\n## ", start + 1)
    return readme[start:end]


def figures_in(text):
    """The figures of prose (examples and code left out), with their units."""
    prose = re.sub(r"`[^`]*`", "", re.sub(r"```.*?```", "", text, flags=re.S))
    found = re.findall(r"(?<![\w.-])\d[\d,]*(?:\.\d+)?(?:\s?(?:ms|KiB|MiB|GiB)\b)?", prose)
    return {re.sub(r"\s+", " ", f).rstrip(",") for f in found}


def rendered_manual(page):
    """The page as `man` shows it, in plain text, and what went wrong on the way."""
    if not page.is_file():
        return [f"{page} is missing"], ""
    env = dict(os.environ, LC_ALL="C.UTF-8", MANWIDTH="200", MAN_KEEP_FORMATTING="")
    done = subprocess.run(["man", "--warnings", "-l", str(page)], capture_output=True,
                          text=True, env=env)
    problems = [] if done.returncode == 0 else [f"man ended with {done.returncode}"]
    if done.stderr.strip():
        problems.append(f"man warns: {done.stderr.strip()}")
    text = re.sub(r".\x08", "", done.stdout).replace("\u2010", "-").replace("\u2212", "-")
    return problems, text


def readme_section(readme, title):
    start = readme.index(title)
    end = re.search(r"\n#{1,3} ", readme[start + len(title):])
    return readme[start:start + len(title) + end.start()] if end else readme[start:]


def app_manual_problems(page, readme):
    """The app's page renders cleanly and names its switches and every variable
    the README's settings list."""
    problems, text = rendered_manual(page)
    if not text:
        return problems
    wanted = set(re.findall(r"VIRIRADO_[A-Z_]+", readme_section(readme, "### Settings and environment")))
    wanted |= {"--autoscan", "--no-autoscan", "VIRIRADO_STANDIN_DRY_RUN"}
    problems += [f"{w} is not in the app's page" for w in sorted(wanted)
                 if not re.search(rf"(?<![\w-]){re.escape(w)}(?![\w-])", text)]
    return problems


def manual_problems(page, readme, usage):
    problems, text = rendered_manual(page)
    if not text:
        return problems
    shown = options_in(text)
    for source, words in (("usage text", usage), ("README", readme_engine_section(readme))):
        problems += [f"{o} of the {source} is not in the page" for o in
                     sorted(options_in(words) - shown)]
    section = readme_engine_section(readme)
    flat = re.sub(r"\s+", " ", text)
    problems += [f"the README's figure {f!r} is not in the page" for f in
                 sorted(figures_in(section)) if not re.search(rf"(?<![\w.,]){re.escape(f)}(?![\w,]\d)", flat)]
    for command in ("scan", "sizes", "rules", "tree", "serve", "serve --full", "--version"):
        if not re.search(rf"virirado-engine {re.escape(command)}\b", text):
            problems.append(f"the page has no 'virirado-engine {command}'")
    return problems


def changelog_problems(root, version):
    """Debian's changelog of the package, whose newest entry is this version."""
    path = root / "share/doc/virirado/changelog.gz"
    if not path.is_file():
        return [f"{path} is missing"]
    with tempfile.NamedTemporaryFile(suffix=".changelog") as plain:
        plain.write(gzip.decompress(path.read_bytes()))
        plain.flush()
        status, said = run_tool(["dpkg-parsechangelog", "-l", plain.name, "-S", "Version"])
    if status != 0:
        return [f"dpkg-parsechangelog: {said}"]
    return [] if said == version else [f"the changelog's newest entry is {said}, not {version}"]


def copyright_paragraphs(text):
    return [dict(re.findall(r"^([A-Za-z-]+): *(.*)$", p, re.M)) for p in text.split("\n\n")]


def copyright_problems(root):
    path = root / "share/doc/virirado/copyright"
    if not path.is_file():
        return [f"{path} is missing"]
    paragraphs = copyright_paragraphs(path.read_text(encoding="utf-8"))
    problems = []
    if not any(p.get("Files") == "*" and p.get("License") == "LicenseRef-proprietary"
               for p in paragraphs):
        problems.append("no paragraph gives the project's own licence")
    resources = root / "share/virirado"
    for font in sorted(resources.glob("*.[ot]tf")):
        rel = f"usr/share/virirado/{font.name}"
        owner = [p for p in paragraphs if p.get("Files") and p.get("Files") != "*"
                 and fnmatch.fnmatch(rel, p["Files"])]
        if not owner:
            problems.append(f"no paragraph covers {font.name}")
            continue
        family = font.name.split("-")[0]
        licence = resources / f"{family}-LICENSE.txt"
        if not licence.is_file():
            problems.append(f"{font.name} ships without {licence.name}")
        elif licence.read_text(encoding="utf-8").split("\n", 1)[0].strip() not in \
                path.read_text(encoding="utf-8"):
            problems.append(f"the copyright does not hold the text of {licence.name}")
    return problems


@dataclass
class SnapshotRun:
    problems: list = field(default_factory=list)
    errors: str = ""


def fill_home(home):
    """A cache folder the stand-in offers by itself, and a build folder only the
    scanning engine finds."""
    (home / ".cache/thumbnails").mkdir(parents=True)
    (home / ".cache/thumbnails/big.bin").write_bytes(b"v" * 3_000_000)
    project = home / "Projects/app"
    (project / "target/debug").mkdir(parents=True)
    (project / "Cargo.toml").write_text('[package]\nname = "app"\n')
    (project / "target/debug/app.bin").write_bytes(b"v" * 4_000_000)


def clean_environment(home, work):
    env = {"HOME": str(home), "PATH": "/usr/bin:/bin", "LANG": "C.UTF-8",
           "XDG_RUNTIME_DIR": str(work), "QT_QPA_PLATFORM": "offscreen",
           "VIRIRADO_SNAPSHOT": str(work / "out/scan"), "VIRIRADO_SNAPSHOT_QUICK": "1"}
    # A sanitizer build's programs keep their settings.
    for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"):
        if name in os.environ:
            env[name] = os.environ[name]
    return env


def snapshot_scan(app, work):
    """Runs the app's snapshot mode with a scan at launch on a new home in `work`,
    with a clean environment and `work` as the working folder."""
    run = SnapshotRun()
    home = work / "home"
    fill_home(home)
    (work / "out").mkdir(parents=True)
    try:
        done = subprocess.run([str(app), "--autoscan"], cwd=work, env=clean_environment(home, work),
                              capture_output=True, text=True, timeout=240)
    except subprocess.TimeoutExpired as expired:
        run.errors = expired.stderr or ""
        run.problems.append("the installed app never ended")
        return run
    run.errors = done.stderr
    if done.returncode != 0:
        run.problems.append(f"the installed app ended with status {done.returncode}")
    pictures = sorted(p.name for p in (work / "out").glob("*.png"))
    if pictures != ["scan-biggest.png", "scan-everything.png"]:
        run.problems.append(f"pictures written: {pictures}")
    log = home / "Library/Logs/Virirado/gui-engine.log"
    traffic = log.read_text(encoding="utf-8", errors="replace") if log.is_file() else ""
    if ".cache/thumbnails" not in traffic:
        run.problems.append("the stand-in offered nothing from the home's cache")
    if "Projects/app/target" not in traffic:
        run.problems.append("no build folder came through the scanning engine")
    if '"scanner_error"' in traffic:
        run.problems.append("the stand-in could not run the scanning engine")
    return run
