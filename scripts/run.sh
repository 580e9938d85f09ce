#!/usr/bin/env bash
# Sets up what is missing, builds, and starts Vistrelle.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
exec build/vistrelle "$@"
