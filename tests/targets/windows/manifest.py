#!/usr/bin/env python3
"""usage: manifest.py EXE VERSION

Reads the application manifest out of a Windows x64 program's resources
(resource 1 of type RT_MANIFEST, the one Windows reads when it starts the
program) with a PE reader of its own, and checks each entry: per-monitor DPI
awareness v2 with the older per-monitor form as fallback, Windows 10 and 11
as supported systems, the user's rights, no long-path awareness, the
assembly's version VERSION.0 for amd64.
"""
import struct
import sys
import xml.etree.ElementTree as ET

RT_MANIFEST = 24
ASM_V1 = "urn:schemas-microsoft-com:asm.v1"
ASM_V3 = "urn:schemas-microsoft-com:asm.v3"
COMPAT = "urn:schemas-microsoft-com:compatibility.v1"
WS_2005 = "http://schemas.microsoft.com/SMI/2005/WindowsSettings"
WS_2016 = "http://schemas.microsoft.com/SMI/2016/WindowsSettings"
# Windows 10 and Windows 11 share this one supportedOS GUID.
WINDOWS_10_AND_11 = "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"


class Fail(Exception):
    pass


def resources(data):
    """The resource tree as {type: {name: [(language, bytes)]}} (ids only)."""
    if data[:2] != b"MZ":
        raise Fail("not a PE file (no MZ)")
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        raise Fail("not a PE file (no PE signature)")
    sections, optional_size = struct.unpack_from("<H12xH", data, pe + 6)
    optional = pe + 24
    if struct.unpack_from("<H", data, optional)[0] != 0x20B:
        raise Fail("not a PE32+ (64-bit) program")
    # PE32+: the data directories from offset 112; the resource table is #2.
    rsrc_rva, rsrc_size = struct.unpack_from("<II", data, optional + 112 + 2 * 8)
    if rsrc_rva == 0 or rsrc_size == 0:
        raise Fail("no resources")
    table = optional + optional_size
    spans = []
    for i in range(sections):
        _, vsize, vaddr, raw_size, raw_at = struct.unpack_from("<8sIIII", data, table + 40 * i)
        spans.append((vaddr, max(vsize, raw_size), raw_at))

    def offset(rva):
        for vaddr, size, raw_at in spans:
            if vaddr <= rva < vaddr + size:
                return raw_at + rva - vaddr
        raise Fail(f"RVA {rva:#x} lies in no section")

    base = offset(rsrc_rva)

    def directory(at):
        named, ids = struct.unpack_from("<12xHH", data, base + at)
        entries = []
        for i in range(named + ids):
            name, target = struct.unpack_from("<II", data, base + at + 16 + 8 * i)
            entries.append((name, target))
        return entries

    tree = {}
    for type_id, type_at in directory(0):
        if not type_at & 0x80000000 or type_id & 0x80000000:
            continue
        names = tree.setdefault(type_id, {})
        for name_id, name_at in directory(type_at & 0x7FFFFFFF):
            if not name_at & 0x80000000:
                raise Fail(f"resource {type_id}/{name_id} has no language level")
            for lang, leaf in directory(name_at & 0x7FFFFFFF):
                rva, size = struct.unpack_from("<II", data, base + leaf)
                start = offset(rva)
                names.setdefault(name_id, []).append((lang, data[start:start + size]))
    return tree


def check(path, version):
    with open(path, "rb") as f:
        data = f.read()
    manifests = resources(data).get(RT_MANIFEST)
    if not manifests:
        raise Fail("no RT_MANIFEST resource")
    if list(manifests) != [1] or len(manifests[1]) != 1:
        raise Fail(f"RT_MANIFEST resources {sorted(manifests)}, not one resource 1 in one language")
    text = manifests[1][0][1]
    try:
        root = ET.fromstring(text)
    except ET.ParseError as e:
        raise Fail(f"the manifest is not well-formed XML: {e}") from e

    def one(path_, what):
        found = root.findall(path_)
        if len(found) != 1:
            raise Fail(f"{len(found)} {what}, not one")
        return found[0]

    checks = []  # (what, found, expected)
    checks.append(("root", root.tag, f"{{{ASM_V1}}}assembly"))
    checks.append(("manifestVersion", root.get("manifestVersion"), "1.0"))
    identity = one(f"{{{ASM_V1}}}assemblyIdentity", "assemblyIdentity")
    checks.append(("assemblyIdentity version", identity.get("version"), f"{version}.0"))
    checks.append(("assemblyIdentity processorArchitecture",
                   identity.get("processorArchitecture"), "amd64"))
    checks.append(("assemblyIdentity type", identity.get("type"), "win32"))
    supported = [e.get("Id").lower() for e in
                 root.findall(f"{{{COMPAT}}}compatibility/{{{COMPAT}}}application/{{{COMPAT}}}supportedOS")]
    checks.append(("supportedOS", supported, [WINDOWS_10_AND_11]))
    settings = one(f"{{{ASM_V3}}}application/{{{ASM_V3}}}windowsSettings", "windowsSettings")
    dpi_aware = settings.findall(f"{{{WS_2005}}}dpiAware")
    checks.append(("dpiAware (2005)", [e.text.strip() for e in dpi_aware], ["true/pm"]))
    dpi_awareness = settings.findall(f"{{{WS_2016}}}dpiAwareness")
    checks.append(("dpiAwareness (2016)",
                   [[v.strip() for v in e.text.split(",")] for e in dpi_awareness],
                   [["PerMonitorV2", "PerMonitor"]]))
    long_paths = [e for e in settings.iter() if e.tag.endswith("}longPathAware")]
    checks.append(("longPathAware elements", len(long_paths), 0))
    level = root.findall(f"{{{ASM_V3}}}trustInfo/{{{ASM_V3}}}security/"
                         f"{{{ASM_V3}}}requestedPrivileges/{{{ASM_V3}}}requestedExecutionLevel")
    checks.append(("requestedExecutionLevel",
                   [(e.get("level"), e.get("uiAccess")) for e in level], [("asInvoker", "false")]))
    bad = [f"{what}: {found!r}, expected {expected!r}" for what, found, expected in checks
           if found != expected]
    if bad:
        raise Fail("\n  ".join(["the manifest differs:"] + bad))
    return len(checks), len(text)


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    try:
        count, size = check(sys.argv[1], sys.argv[2])
    except Fail as e:
        print(f"FAIL: {sys.argv[1]}: {e}", file=sys.stderr)
        return 1
    print(f"PASS: {sys.argv[1]}: a manifest of {size} bytes, {count} entries as expected")
    return 0


if __name__ == "__main__":
    sys.exit(main())
