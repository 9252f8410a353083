#!/usr/bin/env bash
# Builds the Debian package from an already-built tree into a scratch directory
# and checks that it installs the program as a desktop program: executable,
# desktop entry, every icon size, metainfo, and dependencies read off the binary;
# and the command line: quorvane-cli without Qt or X, and its man page.
#
#   check_package.sh CPACK_CONFIG VERSION
set -uo pipefail

config=$1
version=$2
app_id=io.github.quorvane.Quorvane
sizes=(16 22 24 32 48 64 128 256)

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

for tool in cpack dpkg-deb dpkg-shlibdeps desktop-file-validate file objdump; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (scripts/deps.sh installs it)" >&2; exit 1; }
done

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

if ! cpack --config "$config" -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1; then
  cat "$scratch/cpack.log" >&2
  echo "FAIL: cpack could not build the package" >&2
  exit 1
fi
debs=("$scratch"/out/quorvane_*.deb)
if [[ ${#debs[@]} -ne 1 || ! -f ${debs[0]} ]]; then
  ls -l "$scratch/out" >&2
  echo "FAIL: expected one quorvane_*.deb" >&2
  exit 1
fi
deb=${debs[0]}
echo "package: $(basename "$deb")"

# Control fields.
field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == quorvane ]] || fail "Package is '$(field Package)'"
[[ $(field Version) == "$version" ]] || fail "Version is '$(field Version)', expected $version"
[[ -n $(field Maintainer) ]] || fail "no Maintainer"
[[ -n $(field Section) ]] || fail "no Section"
depends=$(field Depends)
echo "Depends: $depends"
# Package names alone, one a line: versions and alternatives dropped.
depends_names=$(sed 's/([^)]*)//g; s/[,|]/\n/g' <<<"$depends" | tr -d ' ')
# Present only when shlibdeps looked at the binary.
for lib in libc6 libcurl4 libqt6widgets6 libqt6gui6 libqt6core6 libqt6sql6 libqt6sql6-sqlite libstdc++6; do
  grep -qxF -- "$lib" <<<"$depends_names" || fail "Depends lacks $lib"
done

# Contents.
listing=$(dpkg-deb -c "$deb" | awk '{print $NF}')
expected=(
  ./usr/bin/quorvane
  ./usr/bin/quorvane-cli
  ./usr/libexec/quorvane/quorvane-engine
  ./usr/share/man/man1/quorvane-cli.1.gz
  "./usr/share/applications/$app_id.desktop"
  "./usr/share/metainfo/$app_id.metainfo.xml"
)
for size in "${sizes[@]}"; do
  expected+=("./usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png")
done
for path in "${expected[@]}"; do
  grep -qxF -- "$path" <<<"$listing" || fail "package lacks $path"
done

root=$scratch/root
dpkg-deb -x "$deb" "$root"

file -b "$root/usr/bin/quorvane" | grep -q '^ELF .*executable' || fail "usr/bin/quorvane is not an executable: $(file -b "$root/usr/bin/quorvane")"
# The window runs its tests in the helper and must not load libcurl itself;
# the helper is where the window looks for it, beside bin/ in libexec/.
window_needed=$(objdump -p "$root/usr/bin/quorvane" | awk '$1 == "NEEDED" {print $2}')
grep -q '^libcurl' <<<"$window_needed" && fail "usr/bin/quorvane links libcurl: $(tr '\n' ' ' <<<"$window_needed")"
helper=$root/usr/libexec/quorvane/quorvane-engine
file -b "$helper" | grep -q '^ELF .*executable' || fail "the engine helper is not an executable: $(file -b "$helper")"
objdump -p "$helper" | awk '$1 == "NEEDED" {print $2}' | grep -q '^libcurl' || fail "the engine helper does not link libcurl"

cli=$root/usr/bin/quorvane-cli
if [[ -f $cli ]]; then
  file -b "$cli" | grep -q '^ELF .*executable' || fail "usr/bin/quorvane-cli is not an executable: $(file -b "$cli")"
  needed=$(objdump -p "$cli" | awk '$1 == "NEEDED" {print $2}')
  grep -qE '^lib(Qt|X11|xcb|GL)' <<<"$needed" && fail "quorvane-cli links a window library: $(tr '\n' ' ' <<<"$needed")"
  cli_version=$("$cli" --version) || fail "quorvane-cli --version failed"
  [[ $cli_version == *" $version" ]] || fail "quorvane-cli --version says '$cli_version', expected $version"
fi
man_page=$root/usr/share/man/man1/quorvane-cli.1.gz
if [[ -f $man_page ]]; then
  gzip -t "$man_page" || fail "the man page is not a gzip file"
  zcat "$man_page" | grep -q '^\.TH QUORVANE-CLI 1' || fail "the man page has no .TH QUORVANE-CLI 1 line"
fi

for size in "${sizes[@]}"; do
  icon=$root/usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png
  [[ -f $icon ]] || continue
  kind=$(file -b "$icon")
  [[ $kind == "PNG image data, $size x $size, "* ]] || fail "${size}px icon is '$kind'"
done

desktop=$root/usr/share/applications/$app_id.desktop
if [[ -f $desktop ]]; then
  desktop-file-validate "$desktop" || fail "desktop-file-validate rejects the desktop entry"
  key() { sed -n "s/^$1=//p" "$desktop"; }
  exec_cmd=$(key Exec)
  [[ -x $root/usr/bin/${exec_cmd%% *} ]] || fail "Exec=$exec_cmd is not the packaged executable"
  [[ $(key Icon) == "$app_id" ]] || fail "Icon=$(key Icon), expected $app_id"
  for category in Network Utility; do
    [[ ";$(key Categories)" == *";$category;"* ]] || fail "Categories lacks $category"
  done
fi

metainfo=$root/usr/share/metainfo/$app_id.metainfo.xml
if [[ -f $metainfo ]]; then
  grep -q "<id>$app_id</id>" "$metainfo" || fail "metainfo id is not $app_id"
  grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" || fail "metainfo does not launch $app_id.desktop"
  grep -q "<release version=\"$version\"" "$metainfo" || fail "metainfo has no release $version"
  grep -q '<screenshot type="default">' "$metainfo" || fail "metainfo has no default screenshot"
  if command -v appstreamcli >/dev/null; then
    # The tree check also ties the metainfo to the packaged desktop entry and icons.
    appstreamcli validate-tree --no-net "$root" || fail "appstreamcli rejects the installed metainfo"
  else
    echo "note: appstreamcli is not installed; metainfo not validated"
  fi
fi

if ((failures)); then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "package checks passed"
