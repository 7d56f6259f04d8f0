#!/usr/bin/env python3
"""usage: licenses_faults.py LICENSES DEPS_TOP LINK_MAP BUILD_DIR

That licenses.py catches what it is there for: the build's own licences
(LICENSES, as packaging/licenses made them for DEPS_TOP) pass; then, one
fault at a time, in copies: each text left out, a reproduced licence
altered, a text's version changed, a library added to the prefix (which
packaging/licenses itself must refuse too). Each must fail, naming what is
missing or wrong.
"""
import os
import shutil
import subprocess
import sys
import tempfile

# No __pycache__ in the source tree.
sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import licenses  # noqa: E402  (this folder)
GATHER = os.path.join(HERE, "..", "..", "packaging", "licenses")


def expect_failure(what, args, words):
    try:
        licenses.check(*args)
    except licenses.Fail as e:
        missing = [w for w in words if w not in str(e)]
        if missing:
            raise SystemExit(f"FAIL: {what}: the failure does not name {missing}: {e}")
        print(f"-- {what}: {str(e).splitlines()[0]}")
        return
    raise SystemExit(f"FAIL: {what}: passed")


def split(path):
    """The README part and {name: text} in the form the artifact ships."""
    return licenses.texts_of(path)


def write(path, one_file, readme, texts):
    if one_file:
        with open(path, "wb") as f:
            f.write(b"\xef\xbb\xbf" + readme.encode())
            for name, text in sorted(texts.items(), key=lambda item: item[0].lower()):
                f.write(f"\n\n{licenses.SEPARATOR}\n{name}\n\n{text}".encode())
    else:
        os.makedirs(path)
        with open(os.path.join(path, "README.txt"), "w", encoding="utf-8") as f:
            f.write(readme)
        for name, text in texts.items():
            with open(os.path.join(path, name), "w", encoding="utf-8") as f:
                f.write(text)


def main():
    if len(sys.argv) != 5:
        print(__doc__, file=sys.stderr)
        return 2
    shipped, top, link_map, build = sys.argv[1:]
    one_file = not os.path.isdir(shipped)
    licenses.check(shipped, top, link_map, build, [])
    readme, texts = split(shipped)
    faults = 0
    with tempfile.TemporaryDirectory() as tmp:
        for i, name in enumerate(sorted(texts)):
            fields = licenses.header(texts[name])
            kept = {n: t for n, t in texts.items() if n != name}
            listed = f"- {fields['Name']} {fields['Version']}\n  in {name}\n"
            path = os.path.join(tmp, f"without-{i}")
            write(path, one_file, readme.replace(listed, ""), kept)
            expect_failure(f"without {name}", (path, top, link_map, build, []),
                           ["no licence shipped for", fields["Covers"].split()[0]])
            faults += 1
        name = sorted(texts)[0]
        label = licenses.header(texts[name])["Texts"].split(", ")[0]
        altered = dict(texts)
        altered[name] = texts[name].replace(f"==> {label} <==\n\n", f"==> {label} <==\n\nAltered. ", 1)
        path = os.path.join(tmp, "altered")
        write(path, one_file, readme, altered)
        expect_failure(f"{name} altered", (path, top, link_map, build, []), [name, label])
        faults += 1
        version = licenses.header(texts[name])["Version"]
        bumped = dict(texts)
        bumped[name] = texts[name].replace(f"Version: {version}\n", "Version: 99\n", 1)
        path = os.path.join(tmp, "bumped")
        write(path, one_file, readme.replace(f" {version}\n  in {name}", f" 99\n  in {name}"), bumped)
        expect_failure(f"{name} with another version", (path, top, link_map, build, []),
                       [name, "Version 99"])
        faults += 1
        # A library more in a copy of the prefix (hard links: no bytes copied).
        copy = os.path.join(tmp, "deps")
        os.makedirs(copy)
        shutil.copytree(os.path.join(top, "prefix"), os.path.join(copy, "prefix"),
                        copy_function=os.link)
        os.symlink(os.path.join(os.path.abspath(top), "src"), os.path.join(copy, "src"))
        lib = os.path.join(copy, "prefix", "lib", "libextra.a")
        with open(lib, "wb") as f:
            f.write(b"!<arch>\n")
        # The link map as if the program had been linked against the copy.
        copied_map = os.path.join(tmp, "copy.map")
        with open(link_map, encoding="utf-8", errors="replace") as f:
            text = f.read()
        with open(copied_map, "w", encoding="utf-8") as f:
            f.write(text.replace(os.path.realpath(os.path.join(top, "prefix")),
                                 os.path.join(copy, "prefix")))
        expect_failure("a library more in the prefix", (shipped, copy, copied_map, build, []),
                       ["libextra.a"])
        run = subprocess.run([GATHER, os.path.join(tmp, "gathered"), copy], capture_output=True,
                             text=True, check=False)
        if run.returncode == 0 or "libextra.a" not in run.stderr:
            raise SystemExit(f"FAIL: packaging/licenses took a prefix with libextra.a: {run.stderr}")
        print(f"-- packaging/licenses with a library more: {run.stderr.strip()}")
        faults += 2
    print(f"PASS: {shipped} passes, and each of {faults} faults fails")
    return 0


if __name__ == "__main__":
    sys.exit(main())
