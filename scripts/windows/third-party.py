#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Writes THIRD-PARTY.txt for the Windows package: every library the package's DLLs carry, with its
# version, licence and notice, read from the Debian source packages and copyright files it was built
# from, and where those sources are.
#
#   third-party.py OUTPUT --qt DIR VERSION --translations VERSION --gettext DIR VERSION
#                  --unistring DIR VERSION --hunspell DIR VERSION --dictionary COPYRIGHT_FILE VERSION
#                  --mingw DIR VERSION
#                  --gcc COPYRIGHT_FILE GCC_VERSION SOURCE_PACKAGES --project VERSION HOMEPAGE
import argparse
import json
import pathlib
import sys

# The code of qtbase's bundled libraries that the shipped DLLs hold, by the ids of qtbase's own
# attribution files: what the configuration in windows.sh builds into Qt6Core.dll and Qt6Gui.dll.
# The JPEG library is left out on purpose: qtbase builds it into the qjpeg image plug-in only, which
# the package does not ship.
QT_PARTS = {
    "Qt6Core.dll": [
        "zlib", "doubleconversion", "pcre2", "pcre2-sljit", "tinycbor", "easing", "siphash", "blake2",
        "sha3_endian", "sha3_keccak", "rfc6234", "md4", "md5", "sha1", "unicode-character-database",
        "unicode-cldr",
    ],
    "Qt6Gui.dll": [
        "freetype", "freetype-zlib", "freetype-bdf", "freetype-pcf", "harfbuzz-ng", "libpng", "md4c",
        "grayraster", "smooth-scaling-algorithm", "xserverhelper", "icc-sRGB-color-profile", "aglfn",
    ],
}

RULE = "=" * 78


def fail(message):
    sys.exit(f"third-party: {message}")


def read_text(path):
    try:
        return path.read_text(encoding="utf-8", errors="replace").strip("\n")
    except OSError as error:
        fail(f"{path}: {error.strerror}")


def qt_attributions(qt):
    """Every entry of qtbase's attribution files, by id, with the folder its files are named from."""
    found = {}
    for path in sorted((qt / "src").rglob("qt_attribution.json")):
        # Some of these files hold line breaks inside their strings, which only a lenient reader takes.
        entries = json.loads(path.read_text(encoding="utf-8"), strict=False)
        for entry in entries if isinstance(entries, list) else [entries]:
            found[entry["Id"]] = (entry, path.parent)
    return found


def listed(value):
    if value is None:
        return []
    return value if isinstance(value, list) else [value]


def section(title, facts, texts):
    lines = [RULE, title, RULE]
    lines += [f"{name}: {value}" for name, value in facts if value]
    for text in texts:
        lines += ["", text]
    return "\n".join(lines) + "\n\n"


def qt_sections(qt, version):
    attributions = qt_attributions(qt)
    out = []
    for dll, ids in QT_PARTS.items():
        for part in ids:
            if part not in attributions:
                fail(f"qtbase {version} has no attribution '{part}'")
            entry, folder = attributions[part]
            texts = [entry.get("Copyright", "").strip()]
            for name in listed(entry.get("CopyrightFile")) + listed(entry.get("LicenseFile")):
                texts.append(read_text(folder / name))
            out.append(section(
                f"{entry['Name']} (in {dll})",
                [("Version", entry.get("Version")), ("Licence", entry.get("License")),
                 ("SPDX", entry.get("LicenseId")), ("Homepage", entry.get("Homepage")),
                 ("Source", f"qt6-base {version}: {folder.relative_to(qt)}")],
                [text for text in texts if text]))
    return out


def gcc_runtime_exception(copyright_file):
    """The GCC Runtime Library Exception as Debian's copyright file of GCC reproduces it."""
    text = read_text(copyright_file)
    start = text.find("GCC RUNTIME LIBRARY EXCEPTION")
    end_mark = "requirements of the license of GCC."
    end = text.find(end_mark, start)
    if start < 0 or end < 0:
        fail(f"{copyright_file}: no GCC Runtime Library Exception in it")
    return text[start:end + len(end_mark)]


def main():
    parser = argparse.ArgumentParser(description="THIRD-PARTY.txt of the Windows package")
    parser.add_argument("output", type=pathlib.Path)
    parser.add_argument("--qt", nargs=2, required=True, metavar=("DIR", "VERSION"))
    parser.add_argument("--translations", required=True, metavar="VERSION")
    parser.add_argument("--gettext", nargs=2, required=True, metavar=("DIR", "VERSION"))
    parser.add_argument("--unistring", nargs=2, required=True, metavar=("DIR", "VERSION"))
    parser.add_argument("--hunspell", nargs=2, required=True, metavar=("DIR", "VERSION"))
    parser.add_argument("--dictionary", nargs=2, required=True, metavar=("COPYRIGHT", "VERSION"))
    parser.add_argument("--mingw", nargs=2, required=True, metavar=("DIR", "VERSION"))
    parser.add_argument("--gcc", nargs=3, required=True, metavar=("COPYRIGHT", "VERSION", "SOURCES"))
    parser.add_argument("--project", nargs=2, required=True, metavar=("VERSION", "HOMEPAGE"))
    args = parser.parse_args()
    qt, qt_version = pathlib.Path(args.qt[0]), args.qt[1]
    translations_version = args.translations
    gettext, gettext_version = pathlib.Path(args.gettext[0]), args.gettext[1]
    unistring, unistring_version = pathlib.Path(args.unistring[0]), args.unistring[1]
    hunspell, hunspell_version = pathlib.Path(args.hunspell[0]), args.hunspell[1]
    dictionary_copyright, dictionary_version = pathlib.Path(args.dictionary[0]), args.dictionary[1]
    mingw, mingw_version = pathlib.Path(args.mingw[0]), args.mingw[1]
    gcc_copyright, gcc_version, gcc_sources = pathlib.Path(args.gcc[0]), args.gcc[1], args.gcc[2]
    version, homepage = args.project

    head = f"""Glyphary {version} for Windows: the other software in this package
{RULE}

Glyphary itself (glyphary.exe, glyphary-cli.exe) is free software under the GNU General Public
License, version 3 or later: LICENSE.txt. The libraries beside it are listed below, each with its
version, its licence and the notices its authors ask to be kept. Qt is used under the GNU Lesser
General Public License, version 3 (LGPL-3.txt, which builds on LICENSE.txt); its DLLs may be replaced
by other builds of Qt {qt_version.split('+')[0]} made with the same compiler.

Where the exact sources are
---------------------------
Every library here was built from Debian 12's source packages, unchanged but where said below:

  qt6-base {qt_version}: Qt6Core.dll, Qt6Gui.dll, Qt6Widgets.dll, platforms\\qwindows.dll,
    styles\\qwindowsvistastyle.dll and the libraries built into them
  qt6-translations {translations_version}: translations\\qtbase_ru.qm
  gettext {gettext_version}: libgettextpo-0.dll
  libunistring {unistring_version}: built into libgettextpo-0.dll
  hunspell {hunspell_version}: built into glyphary.exe and glyphary-cli.exe
  libreoffice-dictionaries {dictionary_version}: dictionaries\\ru_RU.aff, dictionaries\\ru_RU.dic
    (as Debian's binary package hunspell-ru installs them)
  mingw-w64 {mingw_version}: libwinpthread-1.dll
  {gcc_sources}: libstdc++-6.dll, libgcc_s_seh-1.dll

On Debian 12, `apt-get source qt6-base={qt_version}` (and so on) fetches each of them; all
versions stay at https://snapshot.debian.org/package/NAME/VERSION/ (for example
https://snapshot.debian.org/package/qt6-base/{qt_version}/). Glyphary's own sources, with
the script that builds this package from those source packages (scripts/windows.sh) and the
changes made to gettext's library (scripts/windows/utf8-fopen.c: PO files are opened by their UTF-8
names) and to Hunspell (windows.sh: its Windows open of a dictionary by its wide name, which Hunspell
compiles for Microsoft's compiler only, is compiled for MinGW too), are at {homepage}; the Glyphary developers <glyphary@example.org> send
any of these sources on request, for three years from the release of this package.

"""
    parts = [head]
    parts.append(section(
        "Qt (Qt6Core.dll, Qt6Gui.dll, Qt6Widgets.dll, platforms\\qwindows.dll, styles\\qwindowsvistastyle.dll)",
        [("Version", qt_version.split("+")[0]), ("Licence", "GNU Lesser General Public License v3.0 (LGPL-3.txt)"),
         ("SPDX", "LGPL-3.0-only"), ("Homepage", "https://www.qt.io/"),
         ("Source", f"qt6-base {qt_version}")],
        ["Copyright (C) 2022 The Qt Company Ltd. and other contributors."]))
    parts.append(section(
        "Qt's Russian translation (translations\\qtbase_ru.qm)",
        [("Version", translations_version.split("-")[0]),
         ("Licence", "GNU General Public License v3.0 (LICENSE.txt) with the Qt GPL Exception 1.0"),
         ("SPDX", "GPL-3.0-only WITH Qt-GPL-exception-1.0"),
         ("Source", f"qt6-translations {translations_version} (Debian's qt6-translations-l10n)")],
        ["Copyright (C) 2022 The Qt Company Ltd. and other contributors.",
         read_text(qt / "LICENSES" / "Qt-GPL-exception-1.0.txt")]))
    parts += qt_sections(qt, qt_version)
    parts.append(section(
        "libgettextpo, GNU gettext's PO file library (libgettextpo-0.dll)",
        [("Version", gettext_version.split("-")[0]), ("Licence", "GNU General Public License v3.0 or later (LICENSE.txt)"),
         ("SPDX", "GPL-3.0-or-later"), ("Homepage", "https://www.gnu.org/software/gettext/"),
         ("Source", f"gettext {gettext_version}, with scripts/windows/utf8-fopen.c of Glyphary")],
        ["Copyright (C) 1995-2020 Free Software Foundation, Inc.",
         "This program is free software: you can redistribute it and/or modify it under the terms of the\n"
         "GNU General Public License as published by the Free Software Foundation; either version 3 of the\n"
         "License, or (at your option) any later version. This program is distributed in the hope that it\n"
         "will be useful, but WITHOUT ANY WARRANTY; without even the implied warranty of MERCHANTABILITY or\n"
         "FITNESS FOR A PARTICULAR PURPOSE. See the GNU General Public License for more details.",
         f"Debian's notice for the gettext tools (gettext {gettext_version}, debian/copyright):\n"
         + debian_paragraph(read_text(gettext / "debian" / "copyright"))]))
    parts.append(section(
        "GNU libunistring, built into libgettextpo-0.dll (its line breaking and character widths)",
        [("Version", unistring_version.split("-")[0]),
         ("Licence", "GNU Lesser General Public License v3.0 or later, or GNU General Public License v2.0 or later"),
         ("SPDX", "LGPL-3.0-or-later OR GPL-2.0-or-later"), ("Homepage", "https://www.gnu.org/software/libunistring/"),
         ("Source", f"libunistring {unistring_version}")],
        ["Copyright (C) 1995-2022 Free Software Foundation, Inc.",
         "GNU libunistring is free software: you can redistribute it and/or modify it under the terms of\n"
         "either the GNU Lesser General Public License as published by the Free Software Foundation, either\n"
         "version 3 of the License, or (at your option) any later version, or the GNU General Public\n"
         "License as published by the Free Software Foundation, either version 2 of the License, or (at\n"
         "your option) any later version; or both in parallel, as here. The texts of both are in this\n"
         "package: LGPL-3.txt and LICENSE.txt (version 3, which the version 2 or later allows).",
         f"Debian's notice (libunistring {unistring_version}, debian/copyright):\n"
         + read_text(unistring / "debian" / "copyright").split("\n\n")[1]]))
    parts.append(section(
        "Hunspell, the spelling library (built into glyphary.exe and glyphary-cli.exe)",
        [("Version", hunspell_version.split("-")[0]),
         ("Licence", "Mozilla Public License 1.1, or GNU General Public License v2.0 or later, or GNU Lesser "
                     "General Public License v2.1 or later; used here under the GNU General Public License "
                     "(LICENSE.txt, version 3, which the version 2 or later allows)"),
         ("SPDX", "MPL-1.1 OR GPL-2.0-or-later OR LGPL-2.1-or-later"),
         ("Homepage", "https://hunspell.github.io/"),
         ("Source", f"hunspell {hunspell_version}: src/hunspell, with its Windows open by a wide name enabled")],
        ["The texts of the other two licences are in this package: MPL-1.1.txt and LGPL-2.1.txt.",
         read_text(hunspell / "license.hunspell"), read_text(hunspell / "license.myspell")]))
    parts.append(section(
        "The Russian dictionary (dictionaries\\ru_RU.aff, dictionaries\\ru_RU.dic)",
        [("Version", dictionary_version.split(":")[-1].split("-")[0]),
         ("Licence", "BSD-style licence of four clauses, below"),
         ("Source", f"libreoffice-dictionaries {dictionary_version}: dictionaries/ru_RU "
                    "(Debian's binary package hunspell-ru)")],
        [f"Debian's notice (hunspell-ru {dictionary_version}, /usr/share/doc/hunspell-ru/copyright):\n"
         + dictionary_paragraph(read_text(dictionary_copyright), "dictionaries/ru_RU/*")]))
    parts.append(section(
        "winpthreads, the POSIX threads of MinGW-w64 (libwinpthread-1.dll)",
        [("Version", mingw_version.split("-")[0]), ("Licence", "MIT License and BSD-3-Clause"),
         ("SPDX", "MIT AND BSD-3-Clause"), ("Homepage", "https://www.mingw-w64.org/"),
         ("Source", f"mingw-w64 {mingw_version}: mingw-w64-libraries/winpthreads")],
        [read_text(mingw / "mingw-w64-libraries" / "winpthreads" / "COPYING")]))
    parts.append(section(
        "The GNU C++ library and GCC's runtime library (libstdc++-6.dll, libgcc_s_seh-1.dll)",
        [("Version", gcc_version),
         ("Licence", "GNU General Public License v3.0 or later, with the GCC Runtime Library Exception 3.1"),
         ("SPDX", "GPL-3.0-or-later WITH GCC-exception-3.1"), ("Homepage", "https://gcc.gnu.org/"),
         ("Source", gcc_sources.strip())],
        ["Copyright (C) Free Software Foundation, Inc.",
         "These runtime libraries are licensed under the terms of the GNU General Public License (v3 or\n"
         "later, LICENSE.txt) with version 3.1 of the GCC Runtime Library Exception, as Debian's copyright\n"
         f"file of GCC says ({gcc_copyright}); the exception follows.",
         gcc_runtime_exception(gcc_copyright)]))
    args.output.write_text("".join(parts).rstrip("\n") + "\n", encoding="utf-8")


def dictionary_paragraph(text, files):
    """The paragraph of a Debian copyright file (its machine-readable format) on `files`, as plain text."""
    for paragraph in text.split("\n\n"):
        lines = paragraph.split("\n")
        if lines[0] == f"Files: {files}":
            return "\n".join("" if line == " ." else line[1:] if line.startswith(" ") else line for line in lines)
    fail(f"the copyright file has no paragraph on {files}")


def debian_paragraph(text):
    """The first paragraph of Debian's gettext copyright that speaks of the tools: libgettextpo is one."""
    start = text.find("Copyright and license for the gettext tools:")
    end = text.find("Copyright and license for", start + 1)
    if start < 0:
        fail("gettext's debian/copyright has no paragraph on the gettext tools")
    return text[start:end if end > 0 else len(text)].strip("\n")


if __name__ == "__main__":
    main()
