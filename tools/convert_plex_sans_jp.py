#!/usr/bin/python3
"""Convert the IBM Plex Sans JP Regular WOFF into the TrueType file the plug-in embeds.

The look and feel embeds "IBMPlexSansJP-Regular.ttf" for the Japanese help texts (and as the
fallback face for symbols the Latin face lacks). The font ships on the npm registry as WOFF;
JUCE can only load TrueType/OpenType data, so it is unwrapped once here and committed.

Steps (run by hand, never by the build):

    mkdir /tmp/plex && cd /tmp/plex
    npm pack @ibm/plex-sans-jp          # the package, no install
    tar xzf ibm-plex-sans-jp-*.tgz
    /usr/bin/python3 <repo>/tools/convert_plex_sans_jp.py \
        package/fonts/complete/woff/hinted/IBMPlexSansJP-Regular.woff \
        package/LICENSE.txt <repo>/resources/fonts

Uses Debian's python3-fonttools. The WOFF container is zlib-compressed sfnt tables; unwrapping
it does not change a single glyph. The complete (not the web-split) font is used so that every
kana, kanji and symbol is present. The output is byte-for-byte reproducible: the head table's
modification time is kept as it is in the source.
"""

import shutil
import sys
from pathlib import Path

from fontTools.ttLib import TTFont


def main(argv):
    if len(argv) != 4:
        print(__doc__)
        return 2

    woff, licence, out_dir = Path(argv[1]), Path(argv[2]), Path(argv[3])
    out_dir.mkdir(parents=True, exist_ok=True)

    font = TTFont(str(woff), recalcTimestamp=False)
    font.flavor = None  # plain sfnt
    target = out_dir / "IBMPlexSansJP-Regular.ttf"
    font.save(str(target), reorderTables=True)

    cmap = TTFont(str(target)).getBestCmap()
    for ch in "日本語▲▼▶":
        if ord(ch) not in cmap:
            print(f"warning: {ch!r} (U+{ord(ch):04X}) missing from the converted font")

    shutil.copyfile(licence, out_dir / "IBMPlexSansJP-OFL.txt")
    print(f"wrote {target} ({target.stat().st_size} bytes, {len(cmap)} mapped characters)")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
