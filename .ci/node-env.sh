# Sourced by the scripts that drive the engine through tools/selfplay: makes sure Node.js (18 or
# later) and npm are there, installing Debian's packages when they are not.
if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
  if [ "$(id -u)" = 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    command -v node >/dev/null 2>&1 || apt-get install -y -qq nodejs >/dev/null
    command -v npm >/dev/null 2>&1 || apt-get install -y -qq npm >/dev/null
  fi
fi
if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
  echo "Node.js and npm are needed and could not be installed" >&2
  exit 1
fi
if [ "$(node -p 'process.versions.node.split(".")[0]')" -lt 18 ]; then
  echo "Node.js 18 or later is needed, found $(node --version)" >&2
  exit 1
fi
