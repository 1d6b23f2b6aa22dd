#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks that the Windows build's cache is named after what is installed: on a fresh machine the
# first run of scripts/windows.sh fills the folders that the second one uses. The real script runs in
# a scratch copy over a stub machine (apt-get, dpkg-query, the compiler) and stub build tools.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
  echo "FAIL $*"
  failures=$((failures + 1))
}

# stub NAME: a program on the scratch PATH, its text from standard input.
stub() {
  cat >"$work/bin/$1"
  chmod +x "$work/bin/$1"
}

# A machine on which nothing of the build is installed yet: apt-get installs into the list
# $STUB_INSTALLED, which dpkg-query and the compiler go by.
setup() {
  rm -rf "${work:?}/tree" "${work:?}/bin" "${work:?}/cache"
  mkdir -p "$work/tree/scripts" "$work/tree/cmake" "$work/bin" "$work/cache"
  cp "$root/scripts/windows.sh" "$work/tree/scripts/"
  cp -a "$root/scripts/windows" "$work/tree/scripts/"
  cp "$root/cmake/mingw-w64-x86_64.cmake" "$work/tree/cmake/"
  : >"$work/installed"
  stub sudo <<'STUB'
#!/usr/bin/env bash
exec "$@"
STUB
  # Packages known to apt but not installed read as "not-installed" with no version, as dpkg-query
  # gives them.
  stub dpkg-query <<'STUB'
#!/usr/bin/env bash
format= package=
for arg; do case $arg in -f=*) format=${arg#-f=} ;; -*) ;; *) package=$arg ;; esac; done
status="unknown ok not-installed" short=not-installed version=
if grep -qx "$package" "$STUB_INSTALLED"; then
  status="install ok installed" short=installed version=1.0
  case $package in
    googletest) version=1.12.1-0.2 ;;
    libcli11-dev) version=2.1.2+ds-1 ;;
    wine64) version=8.0~repack-4 ;;
  esac
fi
format=${format//'${Status}'/$status}
format=${format//'${db:Status-Status}'/$short}
printf '%s' "${format//'${Version}'/$version}"
STUB
  # install adds to the list all but $STUB_LEFT_OUT ("-", no package, when unset); source unpacks a
  # source tree whose configure notes the prefix, which the stub install then makes.
  stub apt-get <<'STUB'
#!/usr/bin/env bash
while [ "${1:-}" = -o ]; do shift 2; done
command=$1
shift
names=()
for arg; do case $arg in -*) ;; *) names+=("$arg") ;; esac; done
configure=
case $command in
  install) printf '%s\n' "${names[@]}" | grep -vx "${STUB_LEFT_OUT:--}" >>"$STUB_INSTALLED" ;;
  download) : >"$(echo "${names[0]%%=*}" | tr -d :)_7.5.0-1_all.deb" ;;
  source)
    case ${names[0]%%=*} in
      qt6-base)
        mkdir -p qt6-base-6.4.2+dfsg
        configure=qt6-base-6.4.2+dfsg/configure ;;
      gettext)
        tools=gettext-0.21/gettext-tools
        mkdir -p "$tools/libgettextpo" "$tools/src"
        printf 'libgettextpo_la_SOURCES = \\\n  gettext-po.c\n' >"$tools/libgettextpo/Makefile.am"
        for file in src/open-catalog.c src/write-catalog.c libgettextpo/gettext-po.c; do
          printf '#include <stdio.h>\nFILE *f = fopen (name, mode);\n' >"$tools/$file"
        done
        configure=$tools/configure ;;
      libunistring)
        mkdir -p libunistring-1.0
        configure=libunistring-1.0/configure ;;
      hunspell)
        mkdir -p hunspell-1.7.1/src/hunspell
        printf '#if defined(_WIN32) && defined(_MSC_VER)\n#endif\n' >hunspell-1.7.1/src/hunspell/csutil.cxx
        printf 'Cflags: -I${includedir}/hunspell\n' >hunspell-1.7.1/hunspell.pc
        configure=hunspell-1.7.1/configure ;;
    esac
    cat >"$configure" <<'CONFIGURE'
#!/usr/bin/env bash
while [ $# -gt 0 ]; do
  case $1 in -prefix) echo "$2" >prefix ;; --prefix=*) echo "${1#*=}" >prefix ;; esac
  shift
done
CONFIGURE
    chmod +x "$configure" ;;
esac
STUB
  # The dictionary's binary package: the files it installs, as -x unpacks them.
  stub dpkg-deb <<'STUB'
#!/usr/bin/env bash
[ "$1" = -x ] || exit 1
mkdir -p "$3/usr/share/hunspell" "$3/usr/share/doc/hunspell-ru"
printf 'SET UTF-8\n' >"$3/usr/share/hunspell/ru_RU.aff"
printf '1\nмир\n' >"$3/usr/share/hunspell/ru_RU.dic"
printf 'Files: dictionaries/ru_RU/*\n' >"$3/usr/share/doc/hunspell-ru/copyright"
STUB
  stub x86_64-w64-mingw32-gcc-posix <<'STUB'
#!/usr/bin/env bash
grep -qx gcc-mingw-w64-x86-64-posix "$STUB_INSTALLED" ||
  { echo "x86_64-w64-mingw32-gcc-posix: command not found" >&2; exit 127; }
echo 12-posix
STUB
  printf '#!/usr/bin/env bash\n' | stub autoreconf
  # The DLL's symbols: libunistring's line breaking, as the build step looks for it.
  printf '#!/usr/bin/env bash\necho "0000000000000000 T ulc_width_linebreaks_v2"\n' | stub x86_64-w64-mingw32-nm
  stub make <<'STUB'
#!/usr/bin/env bash
for arg; do [ "$arg" != install ] || mkdir -p "$(cat prefix)"; done
STUB
  stub cmake <<'STUB'
#!/usr/bin/env bash
build= prefix= install=
while [ $# -gt 0 ]; do
  case $1 in -B) build=$2 ;; --install) install=$2 ;; -DCMAKE_INSTALL_PREFIX=*) prefix=${1#*=} ;; esac
  shift
done
[ -z "$build" ] || { mkdir -p "$build"; [ -z "$prefix" ] || echo "$prefix" >"$build/prefix"; }
[ -z "$install" ] || mkdir -p "$(cat "$install/prefix")"
STUB
}

# build LOG: one run of the build step on the scratch machine, its output into LOG.
build() {
  env -u GLYPHARY_WINEPREFIX PATH="$work/bin:$PATH" GLYPHARY_WIN_CACHE="$work/cache" \
    STUB_INSTALLED="$work/installed" bash "$work/tree/scripts/windows.sh" build >"$1" 2>&1
}

# The cache's folders, one a line.
folders() {
  find "$work/cache" -mindepth 1 -maxdepth 1 -type d -printf '%f\n' | sort
}

# Lines as one line, for a message.
joined() {
  echo "$1" | tr '\n' ' ' | sed 's/ $//'
}

setup
if ! build "$work/first.log"; then
  fail "the first run on a fresh machine fails"
  sed 's/^/    /' "$work/first.log"
fi
first=$(folders)
if ! build "$work/second.log"; then
  fail "the second run fails"
  sed 's/^/    /' "$work/second.log"
fi
second=$(folders)
expected='apt
cli11-2.1.2+ds-1
gettextpo-0.21-12-unistring1.0-gcc12-posix-r3
googletest-1.12.1-0.2-gcc12-posix-r1
hunspell-1.7.1-1-gcc12-posix-r1
hunspell-ru-7.5.0-1
qtbase-6.4.2+dfsg-10-gcc12-posix-r1
src
work'
[ "$first" = "$expected" ] ||
  fail "the first run's cache holds '$(joined "$first")', not '$(joined "$expected")'"
[ "$second" = "$first" ] ||
  fail "the second run's cache holds '$(joined "$second")', after the first's '$(joined "$first")'"
if grep -E 'installing|cross-building (qtbase|libgettextpo|Hunspell|GoogleTest)|fetching' "$work/second.log"; then
  fail "the second run installs or builds again what the first did"
fi
[ $failures -ne 0 ] || echo "ok   a second run on a fresh machine reuses the first's cache"

# A folder that an earlier version of the script filled under a name no run finds is removed.
setup
stale=(qtbase-6.4.2+dfsg-10-gccnone-r1 hunspell-1.7.1-1-gccnone-r1 googletest-none-gccnone-r1 googletest--gccnone-r1 cli11- wine-none-r2)
for name in "${stale[@]}"; do mkdir -p "$work/cache/$name"; done
mkdir -p "$work/cache/googletest-1.12.1-0.2-gcc12-posix-r1"
touch "$work/cache/googletest-1.12.1-0.2-gcc12-posix-r1/.complete"
build "$work/stale.log" || fail "the run over stale folders fails"
kept=$(for name in "${stale[@]}"; do [ ! -e "$work/cache/$name" ] || echo "$name"; done)
if [ -n "$kept" ]; then
  fail "folders named before the packages were installed are kept: $(joined "$kept")"
elif [ ! -f "$work/cache/googletest-1.12.1-0.2-gcc12-posix-r1/.complete" ]; then
  fail "a folder in use was removed"
else
  echo "ok   folders named before the packages were installed are removed"
fi

# A machine where the compiler does not run after the installation stops the run before a name is made.
setup
printf "#!/usr/bin/env bash\nexit 127\n" | stub x86_64-w64-mingw32-gcc-posix
if build "$work/broken.log"; then
  fail "a run without a working compiler succeeds"
elif ! grep -qx 'windows: x86_64-w64-mingw32-gcc-posix does not run' "$work/broken.log"; then
  fail "a run without a working compiler does not say so"
  sed 's/^/    /' "$work/broken.log"
elif [ -n "$(find "$work/cache" -maxdepth 1 -name '*none*')" ]; then
  fail "a run without a working compiler names a folder"
else
  echo "ok   a compiler that does not run stops the build"
fi

# A package that the installation left out stops the run too, naming it.
setup
if STUB_LEFT_OUT=googletest build "$work/missing.log"; then
  fail "a run without GoogleTest installed succeeds"
elif ! grep -qx 'windows: package googletest is not installed' "$work/missing.log"; then
  fail "a run without GoogleTest installed does not say so"
  sed 's/^/    /' "$work/missing.log"
else
  echo "ok   a package left out by the installation stops the build"
fi

exit "$failures"
