#!/usr/bin/env python3
"""usage: licenses.py LICENSES DEPS_TOP LINK_MAP BUILD_DIR [SHIPPED_LIBRARY...]

The licences an artifact ships (LICENSES: the folder packaging/licenses
makes, or its --one-file form) against what the artifact is made of:
  - every library file of the dependency prefix DEPS_TOP/prefix (bin/*.dll,
    lib/*.a), each headers-only library its stamp names and each Debian
    source package the prefix was built from;
  - every archive and object file the program's LINK_MAP (GNU ld's or
    wasm-ld's) shows linked in, outside BUILD_DIR: one of the prefix, or one
    of this machine's Debian packages (dpkg -S);
  - each SHIPPED_LIBRARY (a DLL beside the program), which must be the
    prefix's.
Each must be covered by a shipped text (its Covers or Source header), every
text must be listed in the README part and reproduce its files as they are in
the sources (DEPS_TOP/src) or on this machine. A new dependency without its
licence fails here.
"""
import functools
import os
import re
import subprocess
import sys

SEPARATOR = "=" * 80


class Fail(Exception):
    pass


def texts_of(licenses):
    """{file name: text} and the README part."""
    if os.path.isdir(licenses):
        names = sorted(os.listdir(licenses))
        if "README.txt" not in names:
            raise Fail(f"{licenses} has no README.txt")
        texts = {}
        for name in names:
            with open(os.path.join(licenses, name), encoding="utf-8") as f:
                texts[name] = f.read()
        return texts.pop("README.txt"), texts
    with open(licenses, "rb") as f:
        raw = f.read()
    # One file for the web carries a byte-order mark, so that a browser
    # reads it as UTF-8 whatever the server says.
    if not raw.startswith(b"\xef\xbb\xbf"):
        raise Fail("no UTF-8 byte-order mark")
    whole = raw[3:].decode("utf-8")
    parts = whole.split("\n\n" + SEPARATOR + "\n")
    texts = {}
    for part in parts[1:]:
        name, _, body = part.partition("\n\n")
        texts[name] = body
    return parts[0], texts


def header(text):
    fields = {}
    for line in text.split("\n"):
        if not line:
            break
        key, _, value = line.partition(": ")
        fields[key] = value
    for key in ("Name", "Version", "Source", "Covers", "Texts"):
        if key not in fields:
            raise Fail(f"no {key} in the header")
    return fields


def sections(text):
    """{label: content} of the reproduced files ("==> label <==")."""
    found = {}
    pieces = re.split(r"\n==> (.*) <==\n\n", text)
    for label, content in zip(pieces[1::2], pieces[2::2]):
        found[label] = content
    return found


def unpacked_source(src_dir, source, version):
    name = f"{source}-{strip_epoch(version).rsplit('-', 1)[0]}"
    path = os.path.join(src_dir, name)
    if os.path.isdir(path):
        return path
    for entry in os.listdir(src_dir):
        if entry.startswith(source + "-") and os.path.isdir(os.path.join(src_dir, entry)):
            return os.path.join(src_dir, entry)
    raise Fail(f"no unpacked source of {source} in {src_dir}")


def strip_epoch(version):
    return version.split(":", 1)[-1]


def linked_files(link_map, build):
    """Absolute paths of archives and objects the map shows, outside the build."""
    pattern = re.compile(r"(?:^|(?<=\s))(/[^()\n]*?\.(?:a|o|obj))(?=\(|:|\s|$)")
    found = set()
    with open(link_map, encoding="utf-8", errors="replace") as f:
        for line in f:
            for path in pattern.findall(line):
                real = os.path.realpath(path)
                if not real.startswith(os.path.realpath(build) + os.sep):
                    found.add(real)
    return found


def package_version(package):
    run = subprocess.run(["dpkg-query", "-W", "-f=${Version}", package], capture_output=True,
                         text=True, check=False)
    if run.returncode != 0:
        raise Fail(f"the Debian package {package} is not installed")
    return run.stdout


@functools.cache
def owners(paths):
    """{path: the Debian package that owns it}, by one dpkg -S."""
    if not paths:
        return {}
    run = subprocess.run(["dpkg", "-S", *paths], capture_output=True, text=True, check=False)
    found = {}
    for line in run.stdout.splitlines():
        package, sep, path = line.partition(": ")
        if sep and path in paths:
            found[path] = package.split(",")[0].split(":")[0].strip()
    missing = sorted(set(paths) - set(found))
    if missing:
        raise Fail("linked in, but no Debian package owns it: " + " ".join(missing))
    return found


def check(licenses, top, link_map, build, shipped):
    prefix = os.path.join(top, "prefix")
    readme, texts = texts_of(licenses)
    if not texts:
        raise Fail("no licence texts")
    covered = {}  # token -> text name
    sources = {}  # (source, version without epoch) -> text name
    for name, text in sorted(texts.items()):
        try:
            fields = header(text)
        except Fail as e:
            raise Fail(f"{name}: {e}") from e
        listed = f"- {fields['Name']} {fields['Version']}\n  in {name}\n"
        if listed not in readme:
            raise Fail(f"the README part does not list {name} as {listed!r}")
        for token in fields["Covers"].split():
            covered[token] = name
        source = re.fullmatch(r"(\S+) (\S+) \(Debian\)", fields["Source"])
        if not source:
            raise Fail(f"{name}: Source '{fields['Source']}' names no Debian source package")
        sources[(source[1], strip_epoch(source[2]))] = name
        # The version of the source it was built from, or of this machine's
        # packages whose copyright files it reproduces.
        labels = fields["Texts"].split(", ")
        if all(label.startswith("/usr/share/doc/") for label in labels):
            versions = [package_version(label.split("/")[4]) for label in labels]
        else:
            versions = [source[2]]
        if not all(strip_epoch(v).startswith(fields["Version"]) for v in versions):
            raise Fail(f"{name}: Version {fields['Version']} is not that of {versions}")
        # Each reproduced file as it is where it came from.
        reproduced = sections(text)
        if sorted(reproduced) != sorted(labels):
            raise Fail(f"{name}: Texts {labels}, reproduced {sorted(reproduced)}")
        for label in labels:
            if label.startswith("/"):
                origin = label
            else:
                origin = os.path.join(unpacked_source(os.path.join(top, "src"), source[1],
                                                      source[2]), label)
            with open(origin, encoding="utf-8", errors="replace") as f:
                expected = f.read()
            got = reproduced[label]
            if got != expected and got.rstrip("\n") != expected.rstrip("\n"):
                raise Fail(f"{name}: its {label} is not {origin} as it is")
            if len(expected.strip()) < 200:
                raise Fail(f"{name}: {origin} holds no licence text ({len(expected)} bytes)")
        if fields["Covers"] == "":
            raise Fail(f"{name} covers nothing")

    needed = []  # (what, token or source key)
    for folder, suffix in (("bin", ".dll"), ("lib", ".a")):
        path = os.path.join(prefix, folder)
        for entry in sorted(os.listdir(path)) if os.path.isdir(path) else []:
            if entry.endswith(suffix):
                needed.append((f"the prefix's {folder}/{entry}", entry))
    with open(os.path.join(prefix, "kelvo-deps.stamp"), encoding="utf-8") as f:
        for line in f:
            kind, _, rest = line.strip().partition(" ")
            value = rest.split(" ")[0]
            if kind == "source":
                m = re.fullmatch(r"(.+)_(.+)\.dsc", value)
                needed.append((f"the prefix's source {value}", (m[1], m[2])))
            elif kind not in ("script", "prefix"):
                needed.append((f"the prefix's headers-only {kind} {value}", kind))
    linked = sorted(linked_files(link_map, build))
    in_prefix = [p for p in linked if p.startswith(os.path.realpath(prefix) + os.sep)]
    for path in in_prefix:
        needed.append((f"linked {path}", os.path.basename(path)))
    for path, package in sorted(owners(tuple(p for p in linked if p not in in_prefix)).items()):
        needed.append((f"linked {path}", package))
    for library in shipped:
        base = os.path.basename(library)
        if not os.path.isfile(os.path.join(prefix, "bin", base)):
            raise Fail(f"{base} is shipped but is not a library of {prefix}/bin")
        needed.append((f"shipped {base}", base))

    missing = []
    report = {}
    for what, key in needed:
        text = sources.get(key) if isinstance(key, tuple) else covered.get(key)
        if text is None:
            missing.append(f"{what} ({key if isinstance(key, str) else ' '.join(key)})")
        else:
            report.setdefault(text, set()).add(key if isinstance(key, str) else key[0])
    if missing:
        raise Fail("no licence shipped for:\n  " + "\n  ".join(missing))
    unused = sorted(set(texts) - set(report))
    if unused:
        raise Fail(f"texts that cover nothing this build links or ships: {unused}")
    for text in sorted(report):
        print(f"-- {text}: {' '.join(sorted(report[text]))}")
    return len(needed), len(texts)


def main():
    if len(sys.argv) < 5:
        print(__doc__, file=sys.stderr)
        return 2
    try:
        needed, texts = check(sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5:])
    except (Fail, OSError) as e:
        print(f"FAIL: {sys.argv[1]}: {e}", file=sys.stderr)
        return 1
    print(f"PASS: {sys.argv[1]}: {texts} licence texts cover all {needed} libraries, sources "
          "and linked files")
    return 0


if __name__ == "__main__":
    sys.exit(main())
