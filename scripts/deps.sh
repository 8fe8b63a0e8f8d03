# Sourced by the scripts: installs the Debian packages the project needs,
# when any is missing. Usage: need_packages PKG...
need_packages() {
    local missing=() p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}" >&2
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        if command -v sudo >/dev/null 2>&1; then
            sudo=(sudo)
        else
            echo "error: missing packages (${missing[*]}); run this script as root or install sudo." >&2
            exit 1
        fi
    fi
    export DEBIAN_FRONTEND=noninteractive
    "${sudo[@]}" apt-get update -qq || true
    if ! "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2; then
        echo "error: could not install ${missing[*]}." >&2
        exit 1
    fi
}

# qt6-base-private-dev: the accessibility test turns assistive technology on offscreen.
BUILD_PACKAGES=(g++ cmake ninja-build qt6-base-dev qt6-base-private-dev libgl-dev libxcb1-dev qt6-qpa-plugins fonts-ipafont-gothic fonts-noto-cjk fontconfig)
# CPack's Debian generator finds the dependencies with dpkg-shlibdeps and file.
PACKAGE_PACKAGES=(dpkg-dev file)
# What checks the package.
PACKAGE_CHECK_PACKAGES=(desktop-file-utils appstream lintian)
# The scripted desktop runs: a virtual display, its tools, a terminal to type
# into, and the light window managers (xfwm4 reads its settings over D-Bus).
DESKTOP_PACKAGES=(xvfb xauth xdotool x11-utils imagemagick xterm dbus-daemon openbox xfwm4 xfconf)
# The program read through AT-SPI, and a screen reader speaking beside it.
ATSPI_PACKAGES=(python3-pyatspi at-spi2-core iproute2 orca speech-dispatcher speech-dispatcher-espeak-ng espeak-ng)

# Configures and builds into build/ (the program is build/vorlet).
build_project() {
    local root=$1; shift
    build_into "$root" build "$@"
}

# Configures build/ and builds the program alone, none of the tests.
build_program() {
    local root=$1; shift
    cmake -S "$root" -B "$root/build" -G Ninja "$@" >/dev/null
    cmake --build "$root/build" --parallel "$(nproc)" --target vorlet
}

# Configures and builds into the folder $2 of the project at $1.
build_into() {
    local root=$1 folder=$2; shift 2
    cmake -S "$root" -B "$root/$folder" -G Ninja "$@" >/dev/null
    cmake --build "$root/$folder" --parallel "$(nproc)"
}

# The Windows build: the cross compiler, Wine to run it, NSIS to install it,
# zip and unzip for its zip, what apt-get source needs to unpack Qt's source,
# a virtual display for the tests that run on Windows' own platform under
# Wine, and the Japanese locale the Wine run makes for its Windows.
WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine wine64 nsis zip unzip dpkg-dev xz-utils xvfb locales)

# apt-get source needs a deb-src entry; one is added beside the machine's own
# Debian entry when there is none.
need_debian_source() {
    if grep -rqsE '^(deb-src |Types:.*deb-src)' /etc/apt/sources.list /etc/apt/sources.list.d/; then
        return 0
    fi
    local sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    local main=/etc/apt/sources.list.d/debian.sources
    echo "Adding a deb-src entry for Debian's sources" >&2
    if [ -f "$main" ]; then
        sed 's/^Types: deb$/Types: deb-src/' "$main" | "${sudo[@]}" tee /etc/apt/sources.list.d/debian-src.sources >/dev/null
    else
        grep -E '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' | "${sudo[@]}" tee /etc/apt/sources.list.d/debian-src.list >/dev/null
    fi
    "${sudo[@]}" apt-get update -qq
}
