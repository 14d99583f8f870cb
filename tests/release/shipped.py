"""What a shipped library must be, read from the file: its sections, symbols, debug link,
version resource and hardening flags. PE files (the Windows DLLs) through Debian's pefile,
ELF files (the native libraries) through binutils' readelf."""

import os
import re
import struct
import subprocess
import zlib

# IMAGE_DLLCHARACTERISTICS_*: ASLR and DEP.
DYNAMIC_BASE = 0x0040
NX_COMPAT = 0x0100
# The stack protector's guard word and failure handler (i686 names carry an underscore).
STACK_GUARD_SYMBOLS = ("___stack_chk_guard", "___stack_chk_fail")
VERSION_STRINGS = ("CompanyName", "FileDescription", "FileVersion", "InternalName",
                   "LegalCopyright", "OriginalFilename", "ProductName", "ProductVersion")


class Failures:
    """Collects what is wrong, so that one run names every fault."""

    def __init__(self):
        self.items = []

    def check(self, ok, what):
        if not ok:
            self.items.append(what)
        return ok


def debug_link(data):
    """(file name, CRC) of a .gnu_debuglink section's bytes."""
    name = data.split(b"\0", 1)[0]
    (crc,) = struct.unpack_from("<I", data, (len(name) + 1 + 3) // 4 * 4)
    return name.decode(), crc


def file_crc(path):
    with open(path, "rb") as f:
        return zlib.crc32(f.read()) & 0xFFFFFFFF


class PeFile:
    """A PE image: section names (long ones resolved through the COFF string table), COFF
    symbol names, the version resource and the header fields that matter here."""

    def __init__(self, path):
        import pefile  # Debian's python3-pefile

        self.path = path
        with open(path, "rb") as f:
            self.data = f.read()
        self.pe = pefile.PE(data=self.data)
        self.strings = self._string_table()
        self.sections = {self._name(s.Name): s for s in self.pe.sections}

    def _string_table(self):
        header = self.pe.FILE_HEADER
        if not header.PointerToSymbolTable:
            return b""
        at = header.PointerToSymbolTable + header.NumberOfSymbols * 18
        (size,) = struct.unpack_from("<I", self.data, at)
        return self.data[at:at + size]

    def _long_name(self, offset):
        return self.strings[offset:self.strings.index(b"\0", offset)].decode()

    def _name(self, raw):
        name = raw.rstrip(b"\0").decode()
        if name.startswith("/") and name[1:].isdigit():
            return self._long_name(int(name[1:]))
        return name

    def symbols(self):
        header = self.pe.FILE_HEADER
        names, index = set(), 0
        while index < header.NumberOfSymbols:
            at = header.PointerToSymbolTable + index * 18
            raw, aux = self.data[at:at + 8], self.data[at + 17]
            if raw[:4] == b"\0\0\0\0":
                names.add(self._long_name(struct.unpack_from("<I", raw, 4)[0]))
            else:
                names.add(raw.rstrip(b"\0").decode(errors="replace"))
            index += 1 + aux
        return names

    def section_data(self, name):
        return self.sections[name].get_data()[:self.sections[name].Misc_VirtualSize]

    def debug_sections(self):
        return sorted(n for n in self.sections if n.startswith(".debug_"))

    def version(self):
        """(fixed file version, fixed product version, {string: value}); None without a
        version resource."""
        if not hasattr(self.pe, "VS_FIXEDFILEINFO"):
            return None
        fixed = self.pe.VS_FIXEDFILEINFO[0]

        def quad(ms, ls):
            return "%d.%d.%d.%d" % (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)

        strings = {}
        for info in self.pe.FileInfo[0]:
            for table in getattr(info, "StringTable", []):
                strings.update({k.decode(): v.decode() for k, v in table.entries.items()})
        return (quad(fixed.FileVersionMS, fixed.FileVersionLS),
                quad(fixed.ProductVersionMS, fixed.ProductVersionLS), strings)


def check_split(failures, path, sections, link, symbol_sections):
    """The library carries no debug section and a debug link naming its symbol file, which
    is beside it, holds the debug sections and has the CRC that the link records."""
    name = os.path.basename(path)
    failures.check(not sections, "%s still has debug sections: %s" % (name, sections))
    if not failures.check(link is not None, "%s has no .gnu_debuglink" % name):
        return
    linked, crc = link
    symbols = os.path.join(os.path.dirname(path), linked)
    failures.check(linked == name + ".debug", "%s links %s" % (name, linked))
    if failures.check(os.path.exists(symbols), "%s: no symbol file %s" % (name, linked)):
        failures.check(crc == file_crc(symbols), "%s: the debug link's CRC is not %s's"
                       % (name, linked))
        failures.check(".debug_info" in symbol_sections(symbols),
                       "%s has no .debug_info" % linked)


def check_pe(failures, path, expected):
    """A shipped DLL: symbols apart, hardened, no time stamp, the version resource that
    `expected` gives (version, description and the fixed texts)."""
    pe = PeFile(path)
    name = os.path.basename(path)
    link = (debug_link(pe.section_data(".gnu_debuglink"))
            if ".gnu_debuglink" in pe.sections else None)
    check_split(failures, path, pe.debug_sections(), link,
                lambda p: PeFile(p).debug_sections())
    flags = pe.pe.OPTIONAL_HEADER.DllCharacteristics
    failures.check(flags & DYNAMIC_BASE, "%s: no DYNAMIC_BASE (0x%04x)" % (name, flags))
    failures.check(flags & NX_COMPAT, "%s: no NX_COMPAT (0x%04x)" % (name, flags))
    failures.check(".reloc" in pe.sections, "%s: no relocations for ASLR" % name)
    failures.check(pe.pe.FILE_HEADER.TimeDateStamp == 0, "%s: a time stamp in the header"
                   % name)
    # The symbol table went with the debug information into the symbol file.
    symbols = PeFile(path + ".debug" if os.path.exists(path + ".debug") else path).symbols()
    missing = set(STACK_GUARD_SYMBOLS) - symbols
    failures.check(not missing, "%s: no stack protector (%s)" % (name, sorted(missing)))
    imports = [e.dll.decode().lower() for e in getattr(pe.pe, "DIRECTORY_ENTRY_IMPORT", [])]
    failures.check(not [i for i in imports if i.startswith(("libssp", "libstdc++", "libgcc",
                                                            "libwinpthread"))],
                   "%s imports a MinGW runtime DLL: %s" % (name, imports))
    check_version(failures, name, pe.version(), expected)


def check_version(failures, name, version, expected):
    if not failures.check(version is not None, "%s has no version resource" % name):
        return
    file_version, product_version, strings = version
    want = dict(expected["strings"], FileDescription=expected["description"],
                InternalName=os.path.splitext(name)[0], OriginalFilename=name,
                FileVersion=expected["version"], ProductVersion=expected["version"])
    for field, value in (("FileVersion", file_version), ("ProductVersion", product_version)):
        failures.check(value == expected["version"], "%s: the binary %s is %s, not %s"
                       % (name, field, value, expected["version"]))
    for key in VERSION_STRINGS:
        failures.check(strings.get(key) == want[key], "%s: %s is %r, not %r"
                       % (name, key, strings.get(key), want[key]))


def readelf(*args):
    return subprocess.run(["readelf", "-W"] + list(args), check=True, capture_output=True,
                          text=True).stdout


def elf_section(path, wanted):
    """The bytes of the named section of a 64-bit little-endian ELF file, or None."""
    with open(path, "rb") as f:
        data = f.read()
    shoff, = struct.unpack_from("<Q", data, 0x28)
    entsize, count, names = struct.unpack_from("<HHH", data, 0x3A)

    def header(i):  # (name offset, file offset, size)
        at = shoff + i * entsize
        return struct.unpack_from("<I", data, at)[0], *struct.unpack_from("<QQ", data, at + 24)

    _, strings_at, _ = header(names)
    for i in range(count):
        name_at, offset, size = header(i)
        end = data.index(b"\0", strings_at + name_at)
        if data[strings_at + name_at:end].decode() == wanted:
            return data[offset:offset + size]
    return None


def elf_sections(path):
    return re.findall(r"^\s*\[\s*\d+\]\s+(\S+)", readelf("-S", path), re.M)


def check_elf(failures, path):
    """A shipped shared object: symbols apart, non-executable stack, full RELRO, the stack
    protector's failure handler imported."""
    name = os.path.basename(path)
    sections = elf_sections(path)
    link = elf_section(path, ".gnu_debuglink")
    check_split(failures, path, [s for s in sections if s.startswith(".debug_")],
                link and debug_link(link), elf_sections)
    segments = readelf("-l", path)
    stack = re.search(r"GNU_STACK.*\s(\S+)\s+0x\w+\s*$", segments, re.M)
    failures.check(stack and "E" not in stack.group(1), "%s: executable stack" % name)
    failures.check("GNU_RELRO" in segments, "%s: no RELRO" % name)
    failures.check(re.search(r"BIND_NOW|FLAGS_1.*\bNOW\b", readelf("-d", path)),
                   "%s: not bound at load time" % name)
    failures.check("__stack_chk_fail" in readelf("--dyn-syms", path),
                   "%s: no stack protector" % name)
