#!/usr/bin/env python3
"""Checks the Debian package: what it holds, and that its dependencies name the
package of every library its programs are linked against (as dpkg-shlibdeps
finds them). With --trial, on a machine to spare and as root, it is installed
with apt, both installed programs scan a temporary home, and it is removed
again, leaving nothing of itself behind."""

import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

# Nothing is written into the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, str(Path(__file__).resolve().parent))
import installed  # noqa: E402


def field(deb, name):
    return subprocess.run(["dpkg-deb", "-f", str(deb), name], capture_output=True,
                          text=True, check=True).stdout.strip()


def app_id_of(usr):
    entries = sorted((usr / "share/applications").glob("*.desktop"))
    return entries[0].name[: -len(".desktop")] if len(entries) == 1 else None


def needed_libraries(program):
    out = subprocess.run(["readelf", "-d", str(program)], capture_output=True, text=True,
                         check=True).stdout
    return re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", out)


def package_of(soname):
    """The Debian package that holds the library the loader finds for `soname`."""
    cache = subprocess.run(["ldconfig", "-p"], capture_output=True, text=True).stdout
    found = re.search(rf"^\s+{re.escape(soname)} \([^)]*x86-64[^)]*\) => (\S+)", cache, re.M)
    if not found:
        found = re.search(rf"^\s+{re.escape(soname)} \([^)]*\) => (\S+)", cache, re.M)
    if not found:
        return None
    path = os.path.realpath(found.group(1))
    for candidate in (path, found.group(1)):
        owner = subprocess.run(["dpkg", "-S", candidate], capture_output=True, text=True)
        if owner.returncode == 0:
            return owner.stdout.split(":", 1)[0].strip()
    return None


def dependency_problems(deb, usr):
    depends = field(deb, "Depends")
    named = {re.split(r"[\s(]", d.strip())[0] for alt in depends.split(",")
             for d in alt.split("|")}
    problems = []
    if not re.search(r"\(>= [^)]+\)", depends):
        problems.append(f"Depends carries no versions, as dpkg-shlibdeps writes them: {depends}")
    for rel in installed.PROGRAMS:
        for soname in needed_libraries(usr / rel.removeprefix("usr/")):
            owner = package_of(soname)
            if owner is None:
                problems.append(f"{rel} needs {soname}, which no package here holds")
            elif owner.split(":")[0] not in named:
                problems.append(f"{rel} needs {soname} of {owner}, not in Depends: {depends}")
    return problems


def content_problems(deb, build, source):
    with tempfile.TemporaryDirectory() as tmp:
        root = Path(tmp)
        subprocess.run(["dpkg-deb", "-x", str(deb), str(root)], check=True)
        usr = root / "usr"
        app_id = app_id_of(usr)
        if app_id is None:
            return ["the package holds no single desktop entry"]
        fonts = sorted(p.name for p in (build / "share/virirado").iterdir()
                       if p.suffix in (".otf", ".ttf") or p.name.endswith("-LICENSE.txt"))
        problems = installed.layout_problems(usr, app_id, fonts)
        outside = sorted(str(p.relative_to(root)) for p in root.iterdir() if p.name != "usr")
        problems += [f"{p} lies outside /usr" for p in outside]
        problems += installed.desktop_entry_problems(
            usr / f"share/applications/{app_id}.desktop", app_id, Path("/usr"))
        problems += installed.metainfo_problems(
            usr / f"share/metainfo/{app_id}.metainfo.xml", app_id, field(deb, "Version"),
            source / "docs/pictures")
        problems += installed.icon_problems(usr, app_id)
        readme = (source / "README.md").read_text(encoding="utf-8")
        usage = installed.engine_usage(usr / "bin/virirado-engine")
        problems += installed.manual_problems(usr / "share/man/man1/virirado-engine.1.gz",
                                              readme, usage)
        problems += installed.app_manual_problems(usr / "share/man/man1/Virirado.1.gz", readme)
        problems += installed.copyright_problems(usr)
        problems += installed.changelog_problems(usr, field(deb, "Version"))
        problems += dependency_problems(deb, usr)
        return problems


def apt(*args):
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    done = subprocess.run(["apt-get", "-y", "-q", *args], env=env, capture_output=True,
                          text=True)
    if done.returncode != 0:
        sys.exit(f"package: apt-get {' '.join(args)} failed:\n{done.stdout}{done.stderr}")


def status_of(package):
    done = subprocess.run(["dpkg-query", "-W", "-f=${db:Status-Abbrev}", package],
                          capture_output=True, text=True)
    return done.stdout.strip() if done.returncode == 0 else "not known"


def installed_use_problems(work):
    """Both installed programs at work on a temporary home, and the manual page."""
    problems = []
    home = work / "scan-home"
    installed.fill_home(home)
    done = subprocess.run(["/usr/bin/virirado-engine", "scan", "--root", str(home), "--home",
                           str(home), "--json", "--no-cache"],
                          capture_output=True, text=True, env={"PATH": "/usr/bin:/bin"})
    try:
        result = json.loads(done.stdout)
        if not any(d.get("path", "").endswith("Projects/app/target")
                   for d in result.get("devbuilds", [])):
            problems.append(f"/usr/bin/virirado-engine found no build folder: {done.stdout}")
    except json.JSONDecodeError:
        problems.append(f"/usr/bin/virirado-engine scan: {done.returncode} {done.stderr}")
    page = subprocess.run(["man", "-w", "virirado-engine"], capture_output=True, text=True)
    if page.stdout.strip() != "/usr/share/man/man1/virirado-engine.1.gz":
        problems.append(f"man virirado-engine finds {page.stdout.strip() or page.stderr}")
    run = installed.snapshot_scan(Path("/usr/bin/Virirado"), work / "app")
    problems += [f"/usr/bin/Virirado: {p}\n{run.errors}" for p in run.problems]
    return problems


def trial_problems(deb):
    """apt install, scan with both installed programs, apt remove, nothing left."""
    if os.geteuid() != 0:
        return ["the trial installs the package: run it as root, on a machine to spare"]
    if status_of("virirado") != "not known":
        return [f"virirado is known to dpkg here ({status_of('virirado')}): the trial would "
                "replace or remove it"]
    problems = []
    with tempfile.TemporaryDirectory() as tmp:
        work = Path(tmp)
        work.chmod(0o755)
        # Where apt's own user may read it.
        local = work / deb.name
        shutil.copy(deb, local)
        local.chmod(0o644)
        apt("install", str(local))
        try:
            files = subprocess.run(["dpkg", "-L", "virirado"], capture_output=True, text=True,
                                   check=True).stdout.split()
            problems += installed_use_problems(work)
        finally:
            apt("remove", "virirado")
    if status_of("virirado") != "not known":
        problems.append(f"after apt remove dpkg still knows the package: {status_of('virirado')}")
    ours = [f for f in files if "virirado" in f.lower()]
    problems += [f"{f} is still there after apt remove" for f in ours if os.path.lexists(f)]
    return problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--deb", type=Path, required=True)
    parser.add_argument("--build", type=Path, required=True)
    parser.add_argument("--source", type=Path, required=True)
    parser.add_argument("--trial", action="store_true")
    args = parser.parse_args()
    problems = content_problems(args.deb.resolve(), args.build.resolve(), args.source.resolve())
    if not problems and args.trial:
        problems = trial_problems(args.deb.resolve())
    for problem in problems:
        print(f"package: {problem}", file=sys.stderr)
    if problems:
        return 1
    print(f"package: {args.deb} holds what it should" + (", installs, scans and goes away"
                                                          if args.trial else ""))
    return 0


if __name__ == "__main__":
    sys.exit(main())
