#!/usr/bin/env bash
# Runs a 64-bit ARM Linux program through qemu's user-mode emulator, explicitly, so that no binfmt
# setting of the system is needed. The machine's own root is the emulated program's: Debian's arm64
# packages put its dynamic loader in /lib and its libraries in /usr/lib/aarch64-linux-gnu.
set -euo pipefail

exec qemu-aarch64-static -L / "$@"
