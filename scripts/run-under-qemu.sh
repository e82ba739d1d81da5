#!/usr/bin/env bash
# Runs a 64-bit ARM Linux program through qemu's user-mode emulator, explicitly, so that no binfmt
# setting of the system is needed. The machine's own root is the emulated program's: Debian's arm64
# packages put its dynamic loader in /lib and its libraries in /usr/lib/aarch64-linux-gnu.
#
# None of the programs run through it needs a display: the framework would otherwise connect to
# the one DISPLAY names (:0 when none is), which may be another program's virtual display that
# goes away in the middle of the build.
set -euo pipefail

export DISPLAY=:-1
exec qemu-aarch64-static -L / "$@"
