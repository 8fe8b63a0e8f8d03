#!/usr/bin/env bash
# package_check.sh BUILD SOURCE MARKER_STYLE MARKER_PLATFORM SHOTS
# Builds the Debian package from BUILD with CPack into a folder of its own,
# unpacks it with dpkg -x into a temporary root, checks its files and runs
# the installed program's --version there; then the validators that are
# installed (scripts/test installs them): desktop-file-validate,
# appstreamcli, lintian. Then, as the superuser, dpkg installs it into a root
# of its own, maintainer script and all (once more on a file system that
# keeps no file capabilities), and user_run.sh runs it there as an ordinary
# user, with the two marker plugins offered; screenshots go to SHOTS.
# Exits 77 (skipped) without cpack or dpkg-deb, and after the other checks
# when the install or the user's run cannot be made here, saying why.
set -euo pipefail

build=$(realpath "$1")
source=$(realpath "$2")
marker_style=$3
marker_platform=$4
shots=$5

for tool in cpack dpkg-deb dpkg-shlibdeps; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "SKIP: $tool is not installed (scripts/test installs it)"
        exit 77
    fi
done

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
ok() { echo "ok: $*"; }

work=$(mktemp -d "${TMPDIR:-/tmp}/vorlet-package.XXXXXX")
trap 'rm -rf "$work"' EXIT

version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
[ -n "$version" ] || fail "no version in $build/CPackConfig.cmake"
arch=$(dpkg --print-architecture)
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 \
    || fail "cpack: $(cat "$work/cpack.log")"
deb=$work/out/vorlet_${version}_${arch}.deb
[ -f "$deb" ] || fail "no $(basename "$deb"): $(ls "$work/out")"
ok "built $(basename "$deb")"

field() { dpkg-deb -f "$deb" "$1"; }
field Depends | grep -q 'libqt6widgets6' || fail "Depends lacks the libraries of the binary: $(field Depends)"
field Depends | grep -q 'qt6-qpa-plugins' || fail "Depends lacks the platform plugin: $(field Depends)"
field Depends | grep -q 'libcap2-bin' || fail "Depends lacks setcap, which the installation calls: $(field Depends)"
field Recommends | grep -q 'fonts-noto-cjk' || fail "no Japanese font recommended: $(field Recommends)"
field Recommends | grep -q 'fonts-ipafont-gothic' || fail "the captions' face is not recommended: $(field Recommends)"
ok "dependencies: $(field Depends); recommends: $(field Recommends)"

root=$work/root
dpkg -x "$deb" "$root"
share=$root/usr/share
app_id=org.vorlet.Vorlet
for file in usr/bin/vorlet usr/share/applications/$app_id.desktop usr/share/metainfo/$app_id.metainfo.xml \
    usr/share/man/man1/vorlet.1.gz usr/share/doc/vorlet/README.md usr/share/doc/vorlet/copyright \
    usr/share/doc/vorlet/changelog.gz; do
    [ -s "$root/$file" ] || fail "$file is missing"
done
[ -x "$root/usr/bin/vorlet" ] || fail "usr/bin/vorlet is not executable"
strays=$(cd "$root" && find . -type f | grep -v -e '^\./usr/bin/vorlet$' -e '^\./usr/share/' || true)
[ -z "$strays" ] || fail "files outside the program and its data: $strays"

# The theme's icons are the window's pictures, and larger ones.
for size in 16 32 48 64 128 256; do
    icon=$share/icons/hicolor/${size}x${size}/apps/vorlet.png
    [ -s "$icon" ] || fail "no ${size}px icon"
    if command -v identify >/dev/null 2>&1; then
        [ "$(identify -format '%wx%h' "$icon")" = "${size}x${size}" ] || fail "the ${size}px icon is $(identify -format '%wx%h' "$icon")"
    fi
done
if command -v compare >/dev/null 2>&1; then
    for size in 16 32; do
        differ=$(compare -metric AE "$share/icons/hicolor/${size}x${size}/apps/vorlet.png" \
            "$source/widgets/icons/chat$size.xpm" null: 2>&1 || true)
        [ "$differ" = 0 ] || fail "the ${size}px icon differs from the window's in $differ pixels"
    done
fi
ok "icons 16 to 256 px"

metainfo=$share/metainfo/$app_id.metainfo.xml
grep -q "<release version=\"$version\"" "$metainfo" || fail "the metadata lacks version $version"
grep -q '<caption>The setup dialog</caption>' "$metainfo" || fail "the metadata lacks the setup dialog's caption"
grep -q '<caption>The chat window, unfolded</caption>' "$metainfo" || fail "the metadata lacks the chat window's caption"
grep -q "Icon=vorlet" "$share/applications/$app_id.desktop" || fail "the menu entry names another icon"
grep -q "^Exec=vorlet$" "$share/applications/$app_id.desktop" || fail "the menu entry starts something else"
grep -q "^StartupWMClass=vorlet$" "$share/applications/$app_id.desktop" \
    || fail "the menu entry names no window class, or another than the program's"
for heading in '## Using it' '### Ports' '## Install' '## Nobody hears me'; do
    grep -qF "$heading" "$share/doc/vorlet/README.md" || fail "the README lacks \"$heading\""
done
zcat "$share/man/man1/vorlet.1.gz" | grep -qF -- '\-\-folder' || fail "the manual page lacks --folder"
ok "metadata, menu entry, manual page, README"

# The installed program answers without a display and writes nothing.
home=$work/home
mkdir -p "$home"
got=$(env -u DISPLAY -u WAYLAND_DISPLAY HOME="$home" XDG_DATA_HOME= "$root/usr/bin/vorlet" --version)
[ "$got" = "vorlet $version" ] || fail "--version says \"$got\""
[ -z "$(ls -A "$home")" ] || fail "--version wrote $(ls -A "$home")"
ok "usr/bin/vorlet --version: $got"

if command -v desktop-file-validate >/dev/null 2>&1; then
    desktop-file-validate "$share/applications/$app_id.desktop" || fail "desktop-file-validate"
    ok "desktop-file-validate"
else
    echo "not run: desktop-file-validate is not installed"
fi
if command -v appstreamcli >/dev/null 2>&1; then
    appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate"
    ok "appstreamcli validate --no-net"
else
    echo "not run: appstreamcli is not installed"
fi
if command -v lintian >/dev/null 2>&1; then
    rc=0
    lintian --fail-on error "$deb" >"$work/lintian" 2>&1 || rc=$?
    # The superuser is told that it should not run lintian; that is no finding.
    grep -v 'running with root privileges' "$work/lintian" || true
    [ "$rc" -eq 0 ] || fail "lintian found errors (status $rc)"
    ok "lintian, no error"
else
    echo "not run: lintian is not installed"
fi

# Installed by dpkg -----------------------------------------------------------

skipped=()
# install_into ROOT LOG DEB: as on a system, into ROOT (the maintainer script
# runs with DPKG_ROOT set to it); the other packages are taken as there.
install_into() {
    mkdir -p "$1/var/lib/dpkg/info" "$1/var/lib/dpkg/updates" "$1/var/lib/dpkg/triggers"
    : >"$1/var/lib/dpkg/status"
    dpkg --root="$1" --force-script-chrootless --force-depends --log=/dev/null -i "$3" >"$2" 2>&1
}
if [ "$(id -u)" -ne 0 ]; then
    skipped+=("installing with dpkg, which gives the file capability, and running as another user need the superuser")
else
    installed=$work/installed
    install_into "$installed" "$work/install.log" "$deb" || fail "dpkg -i: $(cat "$work/install.log")"
    caps=$(getcap "$installed/usr/bin/vorlet")
    grep -q 'cap_net_bind_service=ep$' <<<"$caps" || fail "after the installation usr/bin/vorlet has \"$caps\""
    ok "installed by dpkg: usr/bin/vorlet has cap_net_bind_service=ep"

    # ramfs keeps no extended attributes, so no file capability.
    if unshare -m true 2>/dev/null; then
        mkdir "$work/bare"
        rc=0
        unshare -m bash -euo pipefail -c "$(declare -f install_into)"'
            mount -t ramfs ramfs "$1"
            install_into "$1" "$2" "$3"
            getcap "$1/usr/bin/vorlet" >"$4"' _ "$work/bare" "$work/bare.log" "$deb" "$work/bare.caps" || rc=$?
        [ "$rc" -eq 0 ] || fail "the installation on a file system without file capabilities failed: $(cat "$work/bare.log")"
        [ ! -s "$work/bare.caps" ] || fail "ramfs kept a file capability: $(cat "$work/bare.caps")"
        grep -q 'was not given the right to open ports below 1024' "$work/bare.log" \
            || fail "the installation on a file system without file capabilities says nothing of it: $(cat "$work/bare.log")"
        ok "installed on ramfs, which keeps no file capabilities: the installation goes on and says so"
    else
        skipped+=("no mount namespace here for a file system without file capabilities")
    fi

    missing=()
    for tool in Xvfb xdotool xprop xdpyinfo import setpriv unshare ip getcap; do
        command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
    done
    no_new_privs=$(awk '$1 == "NoNewPrivs:" { print $2 }' /proc/self/status)
    bounding=$(awk '$1 == "CapBnd:" { print $2 }' /proc/self/status)
    if [ "$no_new_privs" = 1 ]; then
        skipped+=("NoNewPrivs is set here, and file capabilities do not apply to the programs this check starts: the ordinary user's run is left out")
    elif (((16#$bounding >> 10 & 1) == 0)); then
        skipped+=("cap_net_bind_service is outside this process's bounding set: the ordinary user's run is left out")
    elif [ ${#missing[@]} -gt 0 ]; then
        skipped+=("the ordinary user's run needs ${missing[*]} (scripts/test installs them)")
    elif ! unshare -n -m true 2>/dev/null; then
        skipped+=("no network and mount namespaces here for the ordinary user's run")
    else
        plugins=$work/plugins
        mkdir -p "$plugins/styles" "$plugins/platforms" "$work/run" "$shots"
        cp "$marker_style" "$plugins/styles/"
        cp "$marker_platform" "$plugins/platforms/"
        chmod -R a+rX "$work"
        unshare -n -m bash "$source/tests/package/user_run.sh" "$installed" "$work/run" "$plugins" "$(realpath "$shots")" \
            || fail "the ordinary user's run (above)"
    fi
fi

if [ ${#skipped[@]} -gt 0 ]; then
    printf 'SKIP: %s\n' "${skipped[@]}"
    exit 77
fi
