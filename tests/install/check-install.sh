#!/bin/sh
# Installs the build into a scratch prefix and checks what lands there: every
# file a desktop expects, valid desktop data, clean manual pages, and an
# installed tarnivo-cli that computes a small map.
#   check-install.sh BUILD_DIR SOURCE_DIR VERSION WITH_GUI(0|1)
set -u
build=$1
source=$2
version=$3
gui=$4

work=$(mktemp -d "${TMPDIR:-/tmp}/tarnivo-install-XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

if ! cmake --install "$build" --prefix "$prefix" > "$work/install.log" 2>&1; then
  cat "$work/install.log"
  fail "cmake --install"
  exit 1
fi

man_page() {
  if [ -f "$prefix/share/man/man1/$1.1.gz" ]; then
    echo "share/man/man1/$1.1.gz"
  else
    echo "share/man/man1/$1.1"
  fi
}

expected="bin/tarnivo-cli
$(man_page tarnivo-cli)
share/bash-completion/completions/tarnivo-cli"
if [ "$gui" = 1 ]; then
  expected="$expected
bin/tarnivo
$(man_page tarnivo)
share/tarnivo/Help/method.hhp
share/tarnivo/Help/use.hhp
share/tarnivo/Help/method_index.html
share/tarnivo/Help/use_index.html
share/applications/tarnivo.desktop
share/mime/packages/tarnivo.xml
share/metainfo/io.github.tarnivo.Tarnivo.metainfo.xml
share/icons/hicolor/scalable/apps/tarnivo.svg"
  for size in 16 32 48 64 128 256; do
    expected="$expected
share/icons/hicolor/${size}x${size}/apps/tarnivo.png"
  done
fi
# The cluster program, when the build has it (MPI was found).
mpi=0
[ -x "$build/tarnivo-mpi" ] && mpi=1
if [ "$mpi" = 1 ]; then
  expected="$expected
bin/tarnivo-mpi
$(man_page tarnivo-mpi)"
fi
for file in $expected; do
  [ -f "$prefix/$file" ] || fail "$file is not installed"
done
# The library, its module, its header and its pkg-config file (the library
# folder is lib or lib/ARCH, as GNUInstallDirs chose it for the prefix). A
# build with a static core (the sanitizer builds) has no shared library.
library=$(find "$prefix" -name libtarnivo.so.0 | head -n 1)
if [ ! -e "$build/libtarnivo.so.0" ]; then
  [ -z "$library" ] || fail "a build with a static core installed libtarnivo.so.0"
elif [ -z "$library" ]; then
  fail "libtarnivo.so.0 is not installed"
else
  libdir=$(dirname "$library")
  for file in libtarnivo.so tarnivo/tarnivo-io.so pkgconfig/tarnivo.pc; do
    [ -e "$libdir/$file" ] || fail "${libdir#"$prefix"/}/$file is not installed"
  done
  [ "$(PKG_CONFIG_PATH=$libdir/pkgconfig pkg-config --modversion tarnivo 2>&1)" = "$version" ] ||
    fail "pkg-config does not read the installed tarnivo.pc"
fi
[ -f "$prefix/include/tarnivo.h" ] || fail "include/tarnivo.h is not installed"
for program in tarnivo-cli tarnivo tarnivo-mpi; do
  [ "$program" = tarnivo ] && [ "$gui" != 1 ] && continue
  [ "$program" = tarnivo-mpi ] && [ "$mpi" != 1 ] && continue
  [ -x "$prefix/bin/$program" ] || fail "bin/$program is not executable"
done
if [ "$gui" = 1 ]; then
  # Every PNG has the size of its folder.
  for size in 16 32 48 64 128 256; do
    png="$prefix/share/icons/hicolor/${size}x${size}/apps/tarnivo.png"
    [ -f "$png" ] || continue
    # Width and height are the big-endian words at bytes 16 and 20.
    dims=$(od -An -tu1 -j16 -N8 "$png" | awk '{print $3*256+$4 "x" $7*256+$8}')
    [ "$dims" = "${size}x${size}" ] || fail "the ${size}x${size} icon is $dims"
  done
  grep -q '^Exec=tarnivo %f$' "$prefix/share/applications/tarnivo.desktop" ||
    fail "the desktop entry does not start tarnivo on a file"
  grep -q 'application/x-tarnivo-project' "$prefix/share/applications/tarnivo.desktop" ||
    fail "the desktop entry does not name the project file type"
  grep -q '<glob pattern="\*.tnv"/>' "$prefix/share/mime/packages/tarnivo.xml" ||
    fail "the file type does not match *.tnv"
  grep -q "<release version=\"$version\"" \
    "$prefix/share/metainfo/io.github.tarnivo.Tarnivo.metainfo.xml" ||
    fail "the metainfo does not name release $version"
fi

# The installed programs run from the scratch prefix.
"$(dirname "$0")/check-version.sh" "$version" "$prefix/bin/tarnivo-cli" ||
  fail "installed tarnivo-cli --version"
if [ "$gui" = 1 ]; then
  "$(dirname "$0")/check-version.sh" "$version" "$prefix/bin/tarnivo" ||
    fail "installed tarnivo --version"
fi
if [ "$mpi" = 1 ]; then
  "$(dirname "$0")/check-version.sh" "$version" "$prefix/bin/tarnivo-mpi" ||
    fail "installed tarnivo-mpi --version"
fi
cp "$source/examples/example.txt" "$work/example.txt"
if "$prefix/bin/tarnivo-cli" new "$work/example.txt" "$work/x.tnv" --lines 5 --columns 5 \
     --permutations 20 --seed 1 > "$work/new.log" 2>&1 &&
   "$prefix/bin/tarnivo-cli" compute "$work/x.tnv" --threads 1 > "$work/compute.log" 2>&1; then
  # Thirteen header lines, five columns of the bandwidth map, "#", five of
  # the systemic map, an empty line, the record of the method it was
  # computed with.
  lines=$(wc -l < "$work/x.tnv")
  [ "$lines" -eq 26 ] || fail "the computed project has $lines lines, not 26"
  tail -n 1 "$work/x.tnv" | grep -q '^#tarnivo-record 1 .*resampling=individuals' ||
    fail "the computed project does not record its method"
else
  cat "$work/new.log" "$work/compute.log"
  fail "the installed tarnivo-cli did not compute the example"
fi

# Validations, with whichever checker is installed.
if [ "$gui" = 1 ]; then
  if command -v desktop-file-validate > /dev/null; then
    desktop-file-validate "$prefix/share/applications/tarnivo.desktop" ||
      fail "desktop-file-validate"
  fi
  if command -v appstreamcli > /dev/null; then
    appstreamcli validate --no-net \
      "$prefix/share/metainfo/io.github.tarnivo.Tarnivo.metainfo.xml" > "$work/as.log" 2>&1 ||
      { cat "$work/as.log"; fail "appstreamcli validate"; }
  fi
  if command -v update-mime-database > /dev/null; then
    # Run with the scratch prefix on the data path, so that a clean run says nothing.
    XDG_DATA_DIRS="$prefix/share" XDG_DATA_HOME="$prefix/share" \
      update-mime-database "$prefix/share/mime" > "$work/mime.log" 2>&1
    if [ -s "$work/mime.log" ] ||
       ! grep -q '^application/x-tarnivo-project:\*\.tnv$' "$prefix/share/mime/globs"; then
      cat "$work/mime.log"
      fail "update-mime-database does not take the file type"
    fi
  fi
fi
if command -v man > /dev/null; then
  for page in "$prefix"/share/man/man1/*; do
    warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 > /dev/null)
    [ -z "$warnings" ] || fail "man warns about $(basename "$page"): $warnings"
  done
fi

if [ "$failures" -eq 0 ]; then
  echo "installed and checked: $(echo "$expected" | wc -l) files under a scratch prefix"
fi
[ "$failures" -eq 0 ]
