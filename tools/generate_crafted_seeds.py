#!/usr/bin/env python3
"""Writes the fuzz seeds of documents whose cost in the framework's XML parser grew much faster
than their size, and of numbers its reader mishandled, into fuzz/state-corpus (host chunks),
fuzz/roundtrip-corpus (host chunks) and fuzz/preset-corpus (preset files).

The shapes are those of the crafted documents the tests restore (tests/support/CraftedDocuments.h),
at sizes that keep the committed seeds small but far above anything a real state holds. The output
is fixed: the one shuffled order comes from a seeded generator. Run from the source folder:

    tools/generate_crafted_seeds.py
"""

import random
import struct
from pathlib import Path

COUNT = 4000
LF_GAIN_SEVEN = '<PARAM id="lfGain" value="7"/>'


def names(order):
    result = ["z%07d" % i for i in range(COUNT)]
    if order == "descending":
        result.reverse()
    elif order == "shuffled":
        random.Random(20261214).shuffle(result)
    return result


def refused_documents():
    documents = {}
    for order in ("descending", "ascending", "shuffled"):
        elements = "".join("<%s/>" % n for n in names(order))
        attributes = "".join(' %s=""' % n for n in names(order))
        documents["distinct_element_names_" + order] = "<Parameters>" + LF_GAIN_SEVEN + elements + "</Parameters>"
        documents["distinct_attribute_names_" + order] = "<Parameters" + attributes + ">" + LF_GAIN_SEVEN + "</Parameters>"

    # A name of 5,000 characters beyond ASCII, each written as a reference: 40 KB, longer than any
    # name our writers make (a path of 4096 bytes and a file name of 255 written as 26 KB at most).
    documents["references_in_one_preset_name"] = (
        '<Parameters abPresetNameA="' + "&#12354;" * 5000 + '">' + LF_GAIN_SEVEN + "</Parameters>")
    documents["long_name_with_references_spread"] = (
        '<Parameters abPresetNameA="' + ("x" * 256 + "&amp;") * 256 + '">' + LF_GAIN_SEVEN + "</Parameters>")
    documents["text_between_elements"] = "<Parameters>" + LF_GAIN_SEVEN + "x" * COUNT + "</Parameters>"
    documents["references_between_elements"] = "<Parameters>" + LF_GAIN_SEVEN + "&amp;" * COUNT + "</Parameters>"
    documents["empty_parameters"] = "<Parameters>" + LF_GAIN_SEVEN + "<PARAM/>" * COUNT + "</Parameters>"
    documents["repeated_parameter"] = "<Parameters>" + LF_GAIN_SEVEN * COUNT + "</Parameters>"
    slot = "<Parameters>" + '<PARAM id="hfGain" value="1"/>' * COUNT + "</Parameters>"
    documents["parameters_in_each_slot"] = (
        "<Parameters>" + LF_GAIN_SEVEN + "<abSlotA>" + slot + "</abSlotA><abSlotB>" + slot + "</abSlotB></Parameters>")
    documents["name_of_ours_in_other_case"] = "<Parameters>" + LF_GAIN_SEVEN + '<param id="x" value="1"/></Parameters>'
    return documents


def preset_path(character, folders, folder_bytes, name_bytes):
    """A slot name as the top bar makes it from nested folders, each part of the character repeated
    to at most the bytes given."""
    size = len(character.encode("utf-8"))
    return "/".join([character * (folder_bytes // size)] * folders + [character * (name_bytes // size)])


def written(text):
    """The text as the framework's writer writes an attribute value."""
    kept = set("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .,;:-()_+=?!$#@[]/|*%~{}'\\")
    named = {"&": "&amp;", '"': "&quot;", "<": "&lt;", ">": "&gt;"}
    return "".join(c if c in kept else named.get(c, "&#%d;" % ord(c)) for c in text)


def accepted_documents():
    huge = "1" + "0" * 1100
    names = lambda a, b: '<Parameters abPresetNameA="%s" abPresetNameB="%s">' % (a, b) + LF_GAIN_SEVEN + "</Parameters>"
    return {
        # Preset paths as the top bar names slots: four Japanese folders of 70 characters, the
        # longest path of quotes, and a name held as raw UTF-8 (its save writes references).
        "nested_japanese_preset_path": names(written(preset_path("\u3042", 4, 210, 15)), ""),
        "longest_path_of_quotes": names(written(preset_path('"', 16, 255, 250)), written(preset_path("`", 16, 255, 250))),
        "name_as_raw_text": names("\u3042" * 286, "R&amp;B \u30d7"),
        "overflowing_numbers": '<Parameters uiScalePercent="1e9999999999" refCalInDb="' + huge
        + '" muteFlags="1e4294967297"><PARAM id="lfGain" value="1e4294967296"/><PARAM id="hfGain" value="'
        + huge + '"/><PARAM id="lmfGain" value="-1e-99999"/></Parameters>',
    }


def chunk(document):
    text = document.encode("utf-8")
    return b"VC2!" + struct.pack("<I", len(text)) + text + b"\0"


def main():
    fuzz = Path(__file__).resolve().parent.parent / "fuzz"
    for fate, documents in (("refused", refused_documents()), ("accepted", accepted_documents())):
        for name, document in documents.items():
            stem = fate + "_" + name
            (fuzz / "state-corpus" / (stem + ".bin")).write_bytes(chunk(document))
            (fuzz / "roundtrip-corpus" / (stem + ".bin")).write_bytes(chunk(document))
            (fuzz / "preset-corpus" / (stem + ".trwp")).write_bytes(document.encode("utf-8"))


if __name__ == "__main__":
    main()
