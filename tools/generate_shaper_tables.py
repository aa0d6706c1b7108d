#!/usr/bin/python3
"""Writes the static waveshaper tables and the clipper fit into resources/.

Each table samples the fitted residual polynomial
    r(x) = c2 x^2 + c3 x^3 + ... + c10 x^10 - p x
on a 4097-point axis x_k = -1 + k / 2048. The clipper file holds the rail and
exponents of its two calibrations.

Standard library only and fully deterministic: the same coefficients always
give byte-identical files (no random numbers are involved). Run it with
    /usr/bin/python3 tools/generate_shaper_tables.py [output-folder]
The outputs are committed; the build never runs this script.
"""

import json
import os
import sys

FORMAT = "standard_static_waveshaper_1d"
AXIS_POINTS = 4097
AXIS_STEP_DIVISOR = 2048
DEGREES = list(range(2, 11))

# (label, channel) -> ([c2 .. c10], p), the fitted polynomials of the four
# measured hardware curves.
FITS = {
    ("MicIn", "L"): ([-0.0145402364115891, -0.5207179346554166, -0.048508912543241633,
                      1.3626019469163435, 0.3551747558794355, -1.7497668407784244,
                      -0.5444236156862373, 0.8041554800375491, 0.24954558203874708],
                     -0.09240725245699488),
    ("MicIn", "R"): ([-0.022649645284213912, -1.1115045272547275, -0.11027136642473163,
                      3.595334581528655, 0.21396137948466662, -4.75106855334581,
                      -0.4523876444360053, 2.135847011326489, 0.3130284362987625],
                     -0.12723382760236385),
    ("LineIn", "L"): ([0.003708773357510072, 0.47987694476154275, -0.016785438638790357,
                       -1.6654195871845852, 0.022751363874152525, 2.18176704154391,
                       -0.010976702138956112, -0.9599160006037575, 0.0008474501953504587],
                      0.03963287019293769),
    ("LineIn", "R"): ([0.009447171775748634, 0.4802640306653257, 0.14395933853698803,
                       -1.753137619607462, -0.5849421208561456, 2.3429730464685243,
                       0.7625618691029363, -1.042893228858985, -0.3262114261268927],
                      0.03337477489883004),
}

CLIPPER = {
    "practical": {"R": 1.0, "N_pos": 3.9765, "N_neg": 3.9765, "rail_dBu": 24.0},
    "accurate": {"R": 2.5119, "N_pos": 3.9765, "N_neg": 3.9765, "rail_dBu": 30.0},
}


def axis():
    # Exact binary fractions: every point is representable in a double.
    return [-1.0 + k / AXIS_STEP_DIVISOR for k in range(AXIS_POINTS)]


def residual(x, coefficients, projection):
    """Power sum in ascending degree, the same order the tests use."""
    total = 0.0
    power = x
    for c in coefficients:
        power *= x
        total += c * power
    return total - projection * x


def table_document(label, channel):
    coefficients, projection = FITS[(label, channel)]
    xs = axis()
    return {
        "format": FORMAT,
        "label": label,
        "channel": channel,
        "description": f"Static residual waveshaper of the {label} stage, channel {channel}",
        "source": "polynomial fit of the measured transfer curve, linear part removed",
        "fit_metadata": {
            "model_type": "StaticResidualLUT",
            "json_norm_factor": 1.0,
            "runtime_norm_factor": 1.0,
            "output_gain": 1.0,
        },
        "stats": {
            "poly_degrees": DEGREES,
            "coefficients": coefficients,
            "removed_linear_projection": projection,
            "axis_points": AXIS_POINTS,
        },
        "x_axis": xs,
        "residual": [residual(x, coefficients, projection) for x in xs],
    }


def clipper_document():
    def mode(values):
        return {
            "R": values["R"],
            "N_pos": values["N_pos"],
            "N_neg": values["N_neg"],
            "rail_dBu": values["rail_dBu"],
            "rail_internal_HW": values["R"],
        }

    return {
        "version": 1,
        "description": "Output clipper fit: rail level and soft-knee exponents per calibration",
        "model": "symmetric_N_norm_soft_clipper",
        "rationale": "Practical keeps unity at the rail with a small-signal gain of 2^(1/N); "
                     "Accurate follows the hardware's higher rail with unity small-signal gain.",
        "practical_mode": mode(CLIPPER["practical"]),
        "accurate_mode": mode(CLIPPER["accurate"]),
    }


def write(folder, name, document):
    path = os.path.join(folder, name)
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        # repr-exact floats, so the loader reads back the very doubles written here
        json.dump(document, f, indent=1, allow_nan=False)
        f.write("\n")
    print(path)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "resources")
    os.makedirs(folder, exist_ok=True)
    for (label, channel) in FITS:
        write(folder, f"{label}_{channel}_lut.json", table_document(label, channel))
    write(folder, "clipper_fit_asym.json", clipper_document())


if __name__ == "__main__":
    main()
