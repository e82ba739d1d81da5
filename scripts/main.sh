#!/usr/bin/env bash
# Sets up a Debian 12 machine, builds Quarn, installs the VST3 and LV2 bundles and the factory
# presets where Linux hosts look, and plays the demo phrase through the installed VST3 bundle to
# demo.wav and demo.png.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-packages.sh scripts/packages-build.txt
scripts/build.sh

bundle=build/Quarn_artefacts/Release/VST3/Quarn.vst3
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/Quarn.vst3"
cp -r "$bundle" "$HOME/.vst3/"
echo "Installed $HOME/.vst3/Quarn.vst3"

lv2_bundle=build/Quarn_artefacts/Release/LV2/Quarn.lv2
mkdir -p "$HOME/.lv2"
rm -rf "$HOME/.lv2/Quarn.lv2"
cp -r "$lv2_bundle" "$HOME/.lv2/"
echo "Installed $HOME/.lv2/Quarn.lv2"

# The factory presets replace their earlier copies; presets of the user's own stay.
presets=$HOME/.vst3/presets/Osterin/Quarn
mkdir -p "$presets"
cp build/presets/*.vstpreset "$presets/"
echo "Installed the factory presets in $presets"

render=build/apps/quarn-render/quarn-render_artefacts/Release/quarn-render
"$render" demo/demo.mid -o demo.wav --png demo.png --bundle "$HOME/.vst3/Quarn.vst3"
echo "Listen to $PWD/demo.wav and look at $PWD/demo.png"
