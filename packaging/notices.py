#!/usr/bin/env python3
"""Writes the notices a nolt program owes, from what its link actually pulled in.

The linker's map names every object and archive member that went into the program; the build
tree's dependency log (ninja -t deps) names every header the program's sources included, which
is how code from header-only libraries arrives. Each of those files belongs to the project
itself, to a dependency prefix of the Windows cache (whose share/nolt-notices/*.txt carry its
notices), or to a Debian package (whose /usr/share/doc/PACKAGE/copyright is its notice). A
package's header counts only when the package ships no library: otherwise the header is the
interface of a library that the map accounts for (linked statically) or that the program loads
at run time (a shared library, which brings its own notice through its own package).

A component whose notice cannot be found fails the run: the program must not ship without it.

  notices.py --build DIR --source DIR --map FILE [--prefix DIR]... [--embedded NAME=FILE]...
             --format debian|text --out FILE
"""
import argparse
import os
import re
import subprocess
import sys
from dataclasses import dataclass, field


@dataclass
class Component:
    name: str
    version: str
    notice: str
    used: set = field(default_factory=set)


class MissingNotice(Exception):
    pass


def read_map(map_path, build):
    """What the linker used: the archives and objects (absolute paths) and the archive members,
    as (archive, member name) pairs."""
    files, members = set(), set()
    member = re.compile(r"^(\S+?\.a)\((.+)\)")
    load = re.compile(r"^LOAD (\S+)")
    absolute = lambda p: os.path.normpath(os.path.join(build, p))
    with open(map_path, encoding="utf-8", errors="replace") as f:
        for line in f:
            m = member.match(line)
            if m:
                files.add(absolute(m.group(1)))
                members.add((absolute(m.group(1)), m.group(2)))
                continue
            m = load.match(line)
            # Archives count only for the members taken from them (above); shared libraries
            # are run-time dependencies, not part of the program.
            if m and re.search(r"\.(o|obj)$", m.group(1)):
                files.add(absolute(m.group(1)))
    return files, members


def included_headers(build, files, members):
    """Headers included by the sources of the objects the program was linked from."""
    out = subprocess.run(["ninja", "-C", build, "-t", "deps"], check=True, capture_output=True,
                         text=True).stdout
    # CMake puts target T's object REL.o of directory D at D/CMakeFiles/T.dir/REL.o, archived as
    # member REL.o's file name in D/libT.a.
    object_path = re.compile(r"^(.*?)/?CMakeFiles/([^/]+)\.dir/(.+)$")
    def linked(obj):
        path = os.path.normpath(os.path.join(build, obj))
        if path in files:
            return True
        m = object_path.match(obj)
        if not m:
            return False
        archive = os.path.normpath(os.path.join(build, m.group(1), "lib" + m.group(2) + ".a"))
        return (archive, os.path.basename(m.group(3))) in members
    headers, current = set(), False
    for line in out.splitlines():
        if not line.startswith(" "):
            obj, sep, _ = line.partition(": #deps")
            current = bool(sep) and linked(obj)
        elif current and line.strip():
            headers.add(os.path.normpath(os.path.join(build, line.strip())))
    return headers


def under(path, root):
    root = os.path.normpath(root)
    return path == root or path.startswith(root + os.sep)


def package_owners(paths):
    """Debian package of each path (by its own name or its resolved one), None when unowned."""
    owners = {}
    candidates = {}
    for p in paths:
        for c in {p, os.path.realpath(p)}:
            candidates.setdefault(c, set()).add(p)
            # /usr-merged systems record /lib paths under the unmerged name.
            if c.startswith("/usr/lib/"):
                candidates.setdefault(c[4:], set()).add(p)
    if candidates:
        res = subprocess.run(["dpkg-query", "-S"] + sorted(candidates), capture_output=True,
                             text=True)
        for line in res.stdout.splitlines():
            pkgs, _, path = line.partition(": ")
            for original in candidates.get(path.strip(), ()):
                owners.setdefault(original, pkgs.split(",")[0].strip().split(":")[0])
    return {p: owners.get(p) for p in paths}


def package_version(pkg):
    res = subprocess.run(["dpkg-query", "-W", "-f=${Version}", pkg], capture_output=True,
                         text=True)
    return res.stdout.strip()


def ships_library(pkg, cache={}):
    if pkg not in cache:
        res = subprocess.run(["dpkg-query", "-L", pkg], capture_output=True, text=True)
        cache[pkg] = any(re.search(r"\.(a|so(\.[0-9.]+)?)$", line)
                         for line in res.stdout.splitlines())
    return cache[pkg]


def read(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return f.read().strip("\n") + "\n"


def prefix_components(prefix):
    """The notices a cache prefix carries: one file per component it holds."""
    d = os.path.join(prefix, "share", "nolt-notices")
    names = sorted(n for n in os.listdir(d) if n.endswith(".txt")) if os.path.isdir(d) else []
    comps = []
    for n in names:
        text = read(os.path.join(d, n))
        first, _, rest = text.partition("\n")
        name, _, version = first.partition(" ")
        if rest.strip():
            comps.append(Component(name, version, rest.lstrip("\n")))
    return comps


def prefix_is_headers_only(prefix):
    lib = os.path.join(prefix, "lib")
    return not (os.path.isdir(lib) and any(n.endswith(".a") for n in os.listdir(lib)))


def collect(args):
    build = os.path.realpath(args.build)
    source = os.path.realpath(args.source)
    prefixes = [os.path.realpath(p) for p in args.prefix if p]
    own = lambda p: under(p, build) or under(p, source)

    components = {}
    missing = []

    def add(comp, used):
        c = components.setdefault(comp.name, comp)
        c.used.add(used)

    files, members = read_map(args.map, build)
    headers = included_headers(build, files, members)
    if not headers:
        raise MissingNotice(f"the dependency log of {build} names no header of the program")
    system_files = {}
    for path, kind in [(p, "linked") for p in files] + [(p, "included") for p in headers]:
        if own(path):
            continue
        prefix = next((x for x in prefixes if under(path, x)), None)
        if prefix:
            if kind == "included" and not prefix_is_headers_only(prefix):
                continue
            comps = prefix_components(prefix)
            if not comps:
                missing.append(f"{path} ({kind}; {prefix} has no share/nolt-notices)")
            for c in comps:
                add(c, os.path.basename(prefix))
        else:
            system_files[path] = kind

    owners = package_owners(system_files)
    for path, kind in sorted(system_files.items()):
        pkg = owners[path]
        if pkg is None:
            missing.append(f"{path} ({kind}; no Debian package owns it)")
            continue
        if kind == "included" and ships_library(pkg):
            continue
        notice = f"/usr/share/doc/{pkg}/copyright"
        if not os.path.isfile(notice):
            missing.append(f"{path} ({kind}; {pkg} has no {notice})")
            continue
        add(Component(pkg, package_version(pkg), read(notice)), pkg)

    for spec in args.embedded:
        name, _, path = spec.partition("=")
        if not os.path.isfile(path):
            missing.append(f"{name} (embedded; no {path})")
            continue
        add(Component(name, "", read(path)), "embedded")

    if missing:
        raise MissingNotice("\n".join(missing))
    return sorted(components.values(), key=lambda c: c.name.lower())


def debian_text(text):
    """A free text as a continuation field: every line indented, empty lines as ' .'."""
    lines = text.rstrip("\n").splitlines()
    return "\n".join(" " + l.rstrip() if l.strip() else " ." for l in lines)


def write_debian(components, licence):
    out = ["Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/",
           "Upstream-Name: nolt", "",
           "Files: *", "Copyright: the nolt authors", "License: Expat",
           debian_text(licence_body(licence)), ""]
    for c in components:
        title = f"{c.name} {c.version}".strip()
        out += [f"Files: embedded/{c.name}/*",
                "Copyright: see the License field",
                f"Comment: {title}, compiled into /usr/bin/nolt",
                f"License: {c.name}-notice", debian_text(c.notice), ""]
    return "\n".join(out)


def licence_body(licence):
    # The MIT text without its title and copyright line, as the Expat licence's text.
    lines = licence.splitlines()
    start = next(i for i, l in enumerate(lines) if l.startswith("Permission is hereby"))
    return "\n".join(lines[start:]) + "\n"


def write_text(components, licence):
    out = ["Third-party notices for nolt", "",
           "nolt itself is under the MIT licence (LICENSE, beside this file). The program",
           "contains the following components, each under the terms given below.", ""]
    for c in components:
        out.append(f"  {c.name} {c.version}".rstrip())
    out.append("")
    for c in components:
        title = f"{c.name} {c.version}".strip()
        out += ["=" * 78, title, "=" * 78, "", c.notice]
    return "\n".join(out)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--build", required=True)
    p.add_argument("--source", required=True)
    p.add_argument("--map", required=True)
    p.add_argument("--prefix", action="append", default=[])
    p.add_argument("--embedded", action="append", default=[])
    p.add_argument("--format", choices=["debian", "text"], required=True)
    p.add_argument("--out", required=True)
    args = p.parse_args()
    try:
        components = collect(args)
    except MissingNotice as e:
        print("notices: a linked component has no notice:\n" + str(e), file=sys.stderr)
        return 1
    licence = read(os.path.join(args.source, "LICENSE"))
    text = write_debian(components, licence) if args.format == "debian" else \
        write_text(components, licence)
    tmp = args.out + ".tmp"
    with open(tmp, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)
    os.replace(tmp, args.out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
