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

    documents["references_in_one_preset_name"] = (
        '<Parameters abPresetNameA="' + "&amp;" * COUNT + '">' + LF_GAIN_SEVEN + "</Parameters>")
    documents["empty_parameters"] = "<Parameters>" + LF_GAIN_SEVEN + "<PARAM/>" * COUNT + "</Parameters>"
    documents["repeated_parameter"] = "<Parameters>" + LF_GAIN_SEVEN * COUNT + "</Parameters>"
    slot = "<Parameters>" + '<PARAM id="hfGain" value="1"/>' * COUNT + "</Parameters>"
    documents["parameters_in_each_slot"] = (
        "<Parameters>" + LF_GAIN_SEVEN + "<abSlotA>" + slot + "</abSlotA><abSlotB>" + slot + "</abSlotB></Parameters>")
    documents["name_of_ours_in_other_case"] = "<Parameters>" + LF_GAIN_SEVEN + '<param id="x" value="1"/></Parameters>'
    return documents


def accepted_documents():
    huge = "1" + "0" * 1100
    return {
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
