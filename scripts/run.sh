#!/usr/bin/env bash
# Builds the plug-in, installs it to ~/.vst3 and renders audio through the installed bundle with
# the project's VST3 host. Arguments go to the renderer, for example:
#   scripts/run.sh --in song.wav --out song_processed.wav
#   scripts/run.sh --rate 44100 --set "Drive (Mic)=50" --set "Mode=Hybrid"
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
export CCACHE_BASEDIR="$PWD"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --config Release --parallel "$(nproc)" --target TarrowLumenfold_VST3 lumenfold_host

bundle="build/TarrowLumenfold_artefacts/Release/VST3/Tarrow Lumenfold.vst3"
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/Tarrow Lumenfold.vst3"
cp -R "$bundle" "$HOME/.vst3/"
echo "Installed $HOME/.vst3/Tarrow Lumenfold.vst3"

build/tools/host/lumenfold_host render --plugin "$HOME/.vst3/Tarrow Lumenfold.vst3" "$@"
