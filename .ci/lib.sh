# shellcheck shell=bash
# Sourced by every script of .ci/: progress lines, faults, and the Debian packages each check needs.
#
# .ci/run installs the packages of every check in one serial step before its first build (install_all)
# and exports CI_PACKAGES_READY=1, so a script it starts installs nothing. A script run on its own
# installs what it misses (need), as root; otherwise it stops and names the missing packages.
#
# Set CI_NAME before sourcing: it prefixes every line ("cross", "entrypoints", ...).

CI_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
CI_START=${CI_START:-$(date +%s)}
FAULTS=()

# The seconds since the script started.
ci_elapsed() { echo "$(($(date +%s) - CI_START))"; }
step() { printf '\n=== %s%s (%ds)\n' "${CI_NAME:+$CI_NAME: }" "$*" "$(ci_elapsed)"; }
note() { printf '%s%s\n' "${CI_NAME:+$CI_NAME: }" "$*"; }
fault() { printf '%sFAULT: %s\n' "${CI_NAME:+$CI_NAME: }" "$*" >&2; FAULTS+=("$*"); }

# Prints every recorded fault again and exits 1 when there is one; else prints the closing line.
finish() {
  if [ "${#FAULTS[@]}" -gt 0 ]; then
    local line
    for line in "${FAULTS[@]}"; do printf '%sFAULT: %s\n' "${CI_NAME:+$CI_NAME: }" "$line" >&2; done
    printf '%s%d fault(s) after %ds\n' "${CI_NAME:+$CI_NAME: }" "${#FAULTS[@]}" "$(ci_elapsed)" >&2
    exit 1
  fi
  note "no fault after $(ci_elapsed)s"
}

# ---------------------------------------------------------------- packages

# The major version of g++ (of the installed compiler, else of Debian's candidate).
gcc_major() {
  local v
  v=$(g++ -dumpversion 2>/dev/null | cut -d. -f1)
  [ -n "$v" ] || v=$(apt-cache depends g++ 2>/dev/null | sed -n 's/^ *Depends: g++-\([0-9][0-9]*\)$/\1/p' | head -n 1)
  echo "${v:-12}"
}

# The Debian packages of a check: build, entrypoints, fuzz, format, node, or a cross target.
packages_of() {
  case $1 in
    build) echo "cmake g++ make libgtest-dev" ;;
    entrypoints) echo "valgrind libc6-dbg" ;;
    fuzz) echo "clang libclang-rt-dev" ;;
    format) echo "clang-format" ;;
    node) echo "nodejs npm" ;;
    i686) echo "g++-$(gcc_major)-multilib" ;;   # g++-multilib itself conflicts with every cross compiler
    arm) echo "g++-arm-linux-gnueabihf qemu-user" ;;
    win64) echo "g++-mingw-w64-x86-64 wine64" ;;
    win32) echo "g++-mingw-w64-i686" ;;
    portable | native) ;;
    *) echo "lib.sh: no package list for '$1'" >&2; return 1 ;;
  esac
}

# True when the package is installed. Node.js and npm count as installed when their commands are
# there: NodeSource's nodejs brings npm and conflicts with Debian's npm package.
installed() {
  case $1 in
    nodejs) command -v node >/dev/null 2>&1 && return 0 ;;
    npm) command -v npm >/dev/null 2>&1 && return 0 ;;
  esac
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'
}

APT=(apt-get -o DPkg::Lock::Timeout=600 -o Acquire::Retries=3)
CI_APT_LOG=${CI_APT_LOG:-${TMPDIR:-/tmp}/marrowvane-ci-apt.$$.log}

# Installs the packages not yet installed, in one apt-get call after one update. When that fails,
# each is tried alone so that the message names the ones that cannot be installed. Returns 1 then.
apt_install() {
  local missing=() p
  for p in "$@"; do installed "$p" || missing+=("$p"); done
  [ "${#missing[@]}" -gt 0 ] || return 0
  if [ "$(id -u)" != 0 ]; then
    echo "${CI_NAME:-ci}: missing Debian packages ${missing[*]}; install them as root" >&2
    return 1
  fi
  note "installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  if ! "${APT[@]}" update -qq </dev/null >"$CI_APT_LOG" 2>&1; then
    tail -n 20 "$CI_APT_LOG" >&2
    echo "${CI_NAME:-ci}: apt-get update fails" >&2
    return 1
  fi
  "${APT[@]}" install -y -qq --no-install-recommends "${missing[@]}" </dev/null >>"$CI_APT_LOG" 2>&1 && return 0
  local refused=()
  for p in "${missing[@]}"; do
    "${APT[@]}" install -y -qq --no-install-recommends "$p" </dev/null >>"$CI_APT_LOG" 2>&1 || refused+=("$p")
  done
  [ "${#refused[@]}" = 0 ] && return 0
  tail -n 20 "$CI_APT_LOG" >&2
  echo "${CI_NAME:-ci}: cannot install the Debian package(s) ${refused[*]} (apt-get's log: $CI_APT_LOG)" >&2
  return 1
}

# The node modules of tools/selfplay, as package-lock.json pins them.
npm_install() {
  (cd "$CI_ROOT/tools/selfplay" && npm ci --no-audit --no-fund --loglevel=error >/dev/null) ||
    { echo "${CI_NAME:-ci}: npm ci in tools/selfplay fails" >&2; return 1; }
}

# Makes sure the packages of the given checks are there: nothing to do under .ci/run, which
# installed them first; else installs the missing ones (and the node modules, for node).
need() {
  [ "${CI_PACKAGES_READY:-0}" = 1 ] && return 0
  local pkgs=() check
  for check in "$@"; do
    # shellcheck disable=SC2207
    pkgs+=($(packages_of "$check")) || return 1
  done
  apt_install "${pkgs[@]}" || return 1
  case " $* " in *" node "*) node_check && npm_install ;; esac
}

# True when Node.js is 18 or later.
node_check() {
  if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
    echo "${CI_NAME:-ci}: Node.js and npm are needed" >&2
    return 1
  fi
  [ "$(node -p 'process.versions.node.split(".")[0]')" -ge 18 ] ||
    { echo "${CI_NAME:-ci}: Node.js 18 or later is needed, found $(node --version)" >&2; return 1; }
}

# Every check's packages and the node modules, in one serial step; afterwards CI_PACKAGES_READY=1.
install_all() {
  need build entrypoints fuzz format node i686 arm win64 win32 || return 1
  export CI_PACKAGES_READY=1
}
