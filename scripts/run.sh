#!/usr/bin/env bash
# Installs what is missing, builds the application and starts it.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

# shellcheck disable=SC2086
kestor_install $KESTOR_BUILD_PACKAGES
kestor_build "$KESTOR_ROOT/build/release" RelWithDebInfo -DKESTOR_BUILD_TESTS=OFF
exec "$KESTOR_ROOT/build/release/core/didazadurare_kestor" "$@"
