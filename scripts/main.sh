#!/usr/bin/env bash
# Sets up a Debian 12 machine, builds Quarn and installs the VST3 bundle where Linux hosts look.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-packages.sh scripts/packages-build.txt
scripts/build.sh

bundle=build/Quarn_artefacts/Release/VST3/Quarn.vst3
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/Quarn.vst3"
cp -r "$bundle" "$HOME/.vst3/"
echo "Installed $HOME/.vst3/Quarn.vst3"
