# Shared steps of run.sh and test.sh: install what is missing, configure and build.
# Sourced, not run.

KESTOR_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

KESTOR_BUILD_PACKAGES="cmake g++ make pkg-config qtbase5-dev libqt5serialport5-dev libqt5sql5-sqlite qttools5-dev
 qttools5-dev-tools libzip-dev libxlsxwriter-dev librabbitmq-dev libssl-dev zlib1g-dev libsqlite3-dev
 fonts-dejavu-core ccache qttranslations5-l10n iputils-ping"
KESTOR_TEST_PACKAGES="socat rabbitmq-server poppler-utils xvfb clang lld libclang-rt-14-dev libbenchmark-dev python3"

# Installs the Debian packages of the list that are not installed yet.
kestor_install() {
    local missing=()
    local p
    for p in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed"; then
            missing+=("$p")
        fi
    done
    if [ ${#missing[@]} -eq 0 ]; then
        return 0
    fi
    local sudo=""
    if [ "$(id -u)" != "0" ]; then
        sudo="sudo"
    fi
    echo "Installing: ${missing[*]}"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# kestor_build <build dir> <build type> [cmake options...]
kestor_build() {
    local dir="$1" type="$2"
    shift 2
    # The sloppiness lets ccache take the compiles that use a precompiled header.
    export CCACHE_BASEDIR="$KESTOR_ROOT" CCACHE_NOHASHDIR=1 CCACHE_SLOPPINESS=pch_defines,time_macros
    cmake -S "$KESTOR_ROOT" -B "$dir" -DCMAKE_BUILD_TYPE="$type" "$@" >/dev/null
    cmake --build "$dir" -j "${KESTOR_BUILD_JOBS:-$(nproc)}"
}
