#!/usr/bin/env bash
# Refreshes docs/velto.png, the README's picture of the editor: the built Standalone in a virtual
# X window (the run of the Standalone test under Xvfb), cut to the editor. Run it after a build
# whenever the editor's look changes.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
mkdir -p docs
bash tests/editor/standalone_xvfb_test.sh "$build/Velto_artefacts/Release/Standalone/Velto" docs/velto.png
rm -f docs/velto-help-menu.png
echo "screenshot: docs/velto.png"
