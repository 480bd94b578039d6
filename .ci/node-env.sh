# shellcheck shell=bash
# Sourced by the scripts that drive the engine through tools/selfplay: makes sure Node.js (18 or
# later), npm and the node modules of tools/selfplay are there (installed by .ci/run's first step,
# or here when a script runs alone).
# shellcheck source=.ci/lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
need node || exit 1
