#!/usr/bin/python3
"""Render every PNG the editor embeds into resources/images/.

Run by hand with Debian's python3-numpy and python3-pil:

    /usr/bin/python3 tools/generate_artwork.py [output folder]

The build never runs this; its output is committed. Everything is seeded, so a second run
produces byte-identical files.

House style, shared by every picture so that the panels read as one piece of hardware:
- one light, from the upper left and a little in front (LIGHT below);
- bakelite knobs in the palette's yellow and grey, with a fixed specular highlight (the light
  does not turn with the knob) and a rotating pointer line;
- brushed and grained metal, walnut for the rack's wooden top and bottom;
- lamps and LED segments drawn as domed lenses in a bezel, lit ones glowing from the centre.

Sizes are chosen so that the pictures stay sharp at 150 % window scale on a 2x display while
the decoded images stay small (the knob filmstrips dominate: 4 x 64 frames of FRAME pixels).
Shapes are anti-aliased by supersampling (SS x SS samples per pixel, averaged with
premultiplied alpha).
"""

import math
import sys
import zlib
from pathlib import Path

import numpy as np
from PIL import Image

SEED = 20240611
SS = 3                      # supersampling factor per axis
FRAME = 192                 # knob filmstrip frame size in pixels
FRAMES = 64
AXIS = (31 / 64, 27 / 64)   # knob axis inside a frame, as fractions of the frame size
START_ANGLE = 5 * math.pi / 4
SWEEP = 3 * math.pi / 2

LIGHT = np.array([-0.45, -0.62, 0.64])
LIGHT = LIGHT / np.linalg.norm(LIGHT)
HALF = LIGHT + np.array([0.0, 0.0, 1.0])
HALF = HALF / np.linalg.norm(HALF)


# ----------------------------------------------------------------------------------------------
# Small drawing kernel: float canvases with premultiplied alpha, supersampled.

class Canvas:
    def __init__(self, width, height, ss=SS):
        self.w, self.h, self.ss = width, height, ss
        xs = (np.arange(width * ss) + 0.5) / ss
        ys = (np.arange(height * ss) + 0.5) / ss
        self.X, self.Y = np.meshgrid(xs, ys)
        self.rgb = np.zeros((height * ss, width * ss, 3))
        self.a = np.zeros((height * ss, width * ss))

    def coverage(self, sd):
        """Anti-aliased coverage from a signed distance in output pixels (negative inside)."""
        return np.clip(0.5 - sd * self.ss, 0.0, 1.0)

    def over(self, colour, alpha):
        """Composite a straight-alpha colour layer (H x W x 3 or 3-vector) over the canvas."""
        alpha = np.clip(alpha, 0.0, 1.0)
        colour = np.broadcast_to(colour, self.rgb.shape)
        self.rgb = colour * alpha[..., None] + self.rgb * (1.0 - alpha[..., None])
        self.a = alpha + self.a * (1.0 - alpha)

    def add_light(self, colour, amount):
        """Additive light (glow) where the canvas already has paint."""
        self.rgb = self.rgb + np.broadcast_to(colour, self.rgb.shape) * amount[..., None]

    def image(self):
        s = self.ss
        h, w = self.h, self.w
        rgb = self.rgb.reshape(h, s, w, s, 3).mean(axis=(1, 3))
        a = self.a.reshape(h, s, w, s).mean(axis=(1, 3))
        safe = np.where(a > 1e-6, a, 1.0)
        straight = np.clip(rgb / safe[..., None], 0.0, 1.0)
        out = np.zeros((h, w, 4), dtype=np.uint8)
        out[..., :3] = np.round(straight * 255.0)
        out[..., 3] = np.round(np.clip(a, 0.0, 1.0) * 255.0)
        out[out[..., 3] == 0] = 0
        return Image.fromarray(out, "RGBA")


def normalise(nx, ny, nz):
    length = np.sqrt(nx * nx + ny * ny + nz * nz) + 1e-12
    return nx / length, ny / length, nz / length


def lighting(nx, ny, nz):
    """Lambert term and Blinn half-vector term for a normal field (x right, y down, z out)."""
    lam = np.clip(nx * LIGHT[0] + ny * LIGHT[1] + nz * LIGHT[2], 0.0, 1.0)
    hdot = np.clip(nx * HALF[0] + ny * HALF[1] + nz * HALF[2], 0.0, 1.0)
    return lam, hdot


def shade(base, nx, ny, nz, ambient=0.38, diffuse=0.72, specular=0.0, shine=40.0, sheen=0.0):
    lam, hdot = lighting(nx, ny, nz)
    base = np.asarray(base, dtype=float)
    col = base * (ambient + diffuse * lam)[..., None]
    hl = specular * hdot ** shine + sheen * hdot ** 6
    return col + hl[..., None]


def rgb(hex_value):
    return np.array([(hex_value >> 16) & 255, (hex_value >> 8) & 255, hex_value & 255]) / 255.0


def periodic_noise(rng, height, width, scale_y, scale_x, power=1.0):
    """Seamlessly tiling noise: white noise low-passed in the frequency domain (periodic by
    construction). scale_* are correlation lengths in pixels; returns zero mean, unit std."""
    white = rng.standard_normal((height, width))
    fy = np.fft.fftfreq(height)[:, None]
    fx = np.fft.fftfreq(width)[None, :]
    envelope = np.exp(-((fy * scale_y) ** 2 + (fx * scale_x) ** 2) * (math.pi ** 2) * power)
    field = np.real(np.fft.ifft2(np.fft.fft2(white) * envelope))
    field -= field.mean()
    return field / (field.std() + 1e-12)


def rng_for(name):
    """Each picture draws from its own seeded stream, so one picture can be re-rendered alone
    (--only) and still come out identical to a full run."""
    return np.random.default_rng([SEED, zlib.crc32(name.encode())])


def save(img, folder, name):
    path = folder / name
    img.save(path, optimize=True)
    return path


# ----------------------------------------------------------------------------------------------
# Knob filmstrips

KNOBS = {
    # body = outer skirt radius in frame units. The code draws the frame so that the yellow
    # knob's body stays inside 0.368 F and the grey one's inside 0.333 F: the panels' scale arcs
    # run just outside.
    "yellow": dict(skirt=0.360, cap=0.262, cap_colour=rgb(0xF7D52A), skirt_colour=rgb(0xD8B018),
                   flutes=24, knurls=40),
    "grey": dict(skirt=0.326, cap=0.236, cap_colour=rgb(0xC9CACE), skirt_colour=rgb(0xA2A4AA),
                 flutes=20, knurls=36),
}


def render_knob_frame(kind, gain, angle, size=FRAME):
    entry = KNOBS[kind]
    c = Canvas(size, size)
    ax, ay = AXIS[0] * size, AXIS[1] * size
    x = c.X - ax
    y = c.Y - ay
    rs = entry["skirt"] * size
    rc = entry["cap"] * size
    lift = 0.040 * size          # how far the cap top sits above the skirt, seen in projection
    skirt_h = 0.016 * size       # visible thickness of the skirt's rim
    px, py = math.sin(angle), -math.cos(angle)   # pointer direction (clockwise from 12)

    # 1. contact shadow on the panel (soft, offset away from the light)
    sx, sy = x - 0.03 * size, y - (lift + skirt_h + 0.03 * size)
    d = np.sqrt(sx ** 2 + (sy * 1.08) ** 2) / (rs + 0.06 * size)
    c.over(np.zeros(3), 0.42 * np.clip(1.0 - d, 0.0, 1.0) ** 1.6)

    # 2. skirt rim (the short wall between the skirt's top face and the panel)
    dy = (y - lift) - np.clip(y - lift, 0.0, skirt_h)
    rim_sd = np.sqrt(x ** 2 + dy ** 2) - rs
    wall_x = np.clip(x / rs, -1.0, 1.0)
    beta = math.pi - np.arcsin(wall_x)
    if gain:
        rim_base = np.array([0.10, 0.10, 0.11])
        ridge = 1.0
    else:
        rim_base = entry["skirt_colour"] * 0.82
        ridge = 0.86 + 0.14 * np.cos(entry["knurls"] * (beta - angle))
    nx, ny, nz = normalise(wall_x, np.sqrt(1.0 - wall_x ** 2), 0.25 * np.ones_like(x))
    col = shade(rim_base, nx, ny, nz, ambient=0.42, diffuse=0.55, specular=0.10, shine=12)
    c.over(col * ridge[..., None] if np.ndim(ridge) else col, c.coverage(rim_sd))

    # 3. skirt top face: a shallow cone, knurled (plain) or a black satin ring with a white
    #    index line (gain variant)
    sxk, syk = x, y - lift
    rho = np.sqrt(sxk ** 2 + syk ** 2) + 1e-9
    ux, uy = sxk / rho, syk / rho
    phi = np.arctan2(ux, -uy)               # clockwise from 12 o'clock
    slope = 0.42 * np.clip((rho - rc) / (rs - rc), 0.0, 1.0) ** 0.7
    tx, ty = -uy, ux                         # tangent
    if gain:
        base = np.array([0.085, 0.085, 0.095])
        wobble = 0.0
        nx, ny, nz = normalise(ux * slope, uy * slope, np.ones_like(x))
        col = shade(base, nx, ny, nz, ambient=0.55, diffuse=0.6, specular=0.55, shine=28, sheen=0.05)
        # fine machined rings catch the light
        rings = 0.5 + 0.5 * np.cos(rho / size * 2 * math.pi * 60.0)
        col = col + (0.025 * rings)[..., None]
        # engraved index line on the ring, filled white
        along = sxk * px + syk * py
        across = np.abs(-sxk * py + syk * px)
        idx_sd = np.maximum(across - 0.013 * size, np.maximum(rc * 1.08 - along, along - rs * 0.95))
        idx = c.coverage(idx_sd)
        col = col * (1 - idx[..., None]) + np.array([0.93, 0.93, 0.90]) * idx[..., None]
    else:
        base = entry["skirt_colour"]
        wobble = 0.30 * np.sin(entry["knurls"] * (phi - angle))
        wobble = wobble * np.clip((rho - rc * 1.04) / (0.03 * size), 0.0, 1.0)
        nx, ny, nz = normalise(ux * slope + tx * wobble, uy * slope + ty * wobble, np.ones_like(x))
        col = shade(base, nx, ny, nz, ambient=0.40, diffuse=0.70, specular=0.30, shine=30, sheen=0.05)
    edge_sd = rho - rs
    c.over(col, c.coverage(edge_sd))
    # a thin bright lip where the top face turns into the rim
    lip = np.exp(-((rho - rs + 0.006 * size) / (0.005 * size)) ** 2) * np.clip(-uy * 0.7 - ux * 0.5, 0, 1)
    c.add_light(np.ones(3), 0.22 * lip * c.coverage(edge_sd))

    # 4. cap wall: fluted cylinder between the skirt and the cap top
    dy = y - np.clip(y, 0.0, lift)
    wall_sd = np.sqrt(x ** 2 + dy ** 2) - rc
    wall_x = np.clip(x / rc, -1.0, 1.0)
    beta = math.pi - np.arcsin(wall_x)
    flute = np.sin(entry["flutes"] * (beta - angle))
    bend = 0.5 * flute
    nx, ny, nz = normalise(wall_x + bend * np.sqrt(1 - wall_x ** 2), np.sqrt(1.0 - wall_x ** 2) - bend * wall_x,
                           0.35 * np.ones_like(x))
    base = entry["cap_colour"] * 0.9
    col = shade(base, nx, ny, nz, ambient=0.36, diffuse=0.62, specular=0.25, shine=18)
    # ambient occlusion where the wall meets the skirt
    occl = np.clip((y - lift * 0.3) / (lift * 0.9 + 1e-9), 0.0, 1.0)
    col = col * (1.0 - 0.25 * occl)[..., None]
    c.over(col, c.coverage(wall_sd))

    # 5. cap top: gently domed bakelite with a rounded edge
    rho = np.sqrt(x ** 2 + y ** 2) + 1e-9
    ux, uy = x / rho, y / rho
    r = rho / rc
    tilt = np.arctan(0.55 * r) + 1.05 * np.clip((r - 0.82) / 0.18, 0.0, 1.0) ** 2
    nx, ny, nz = ux * np.sin(tilt), uy * np.sin(tilt), np.cos(tilt)
    base = entry["cap_colour"]
    col = shade(base, nx, ny, nz, ambient=0.44, diffuse=0.66, specular=0.0)
    # a faint concentric dish in the centre, as moulded caps have
    dish = np.exp(-((r - 0.42) / 0.05) ** 2)
    col = col * (1.0 - 0.05 * dish)[..., None]
    # pointer line, engraved and filled black, with a light catch on the edge facing the light
    along = x * px + y * py
    across_signed = -x * py + y * px
    ptr_half = 0.020 * size
    ptr_sd = np.maximum(np.abs(across_signed) - ptr_half, np.maximum(0.16 * rc - along, along - 0.90 * rc))
    ptr = c.coverage(ptr_sd)
    ptr_col = np.array([0.07, 0.065, 0.06])
    col = col * (1.0 - ptr[..., None]) + ptr_col * ptr[..., None]
    groove_edge = np.exp(-((np.abs(across_signed) - ptr_half - 0.004 * size) / (0.004 * size)) ** 2)
    facing = np.clip(-(np.sign(across_signed) * (-py) * LIGHT[0] + np.sign(across_signed) * px * LIGHT[1]), 0, 1)
    in_len = ((along > 0.16 * rc) & (along < 0.90 * rc)).astype(float)
    col = col + (0.20 * groove_edge * facing * in_len)[..., None]
    # specular highlight (does not turn with the knob) and a broad sheen
    lam, hdot = lighting(nx, ny, nz)
    col = col + (0.75 * hdot ** 60 + 0.14 * hdot ** 8)[..., None]
    c.over(col, c.coverage(rho - rc))
    return c.image()


def render_filmstrip(kind, gain):
    strip = Image.new("RGBA", (FRAME * FRAMES, FRAME))
    for i in range(FRAMES):
        p = 1.0 - i / (FRAMES - 1)          # frame 0 = maximum, frame 63 = minimum
        angle = START_ANGLE + p * SWEEP
        strip.paste(render_knob_frame(kind, gain, angle), (i * FRAME, 0))
    return strip


# ----------------------------------------------------------------------------------------------
# Shadows

def render_panel_shadow(size=768):
    """Soft drop shadow for a knob. The panels draw it at 1.7 x the knob face, placed so that
    the knob axis falls on about (378, 270) of this picture; the blob sits lower right of it."""
    c = Canvas(size, size, ss=1)
    cx, cy = 396.0, 318.0
    d = np.sqrt(((c.X - cx) / 1.0) ** 2 + ((c.Y - cy) / 0.94) ** 2)
    core = 168.0
    a = np.clip(1.0 - np.clip(d - core * 0.55, 0, None) / (core * 1.45), 0.0, 1.0)
    a = a * a * (3 - 2 * a)
    c.over(np.array([0.02, 0.02, 0.04]), 0.62 * a ** 1.5)
    return c.image()


def render_ring_shadow(size=384):
    c = Canvas(size, size, ss=1)
    d = np.sqrt((c.X - size / 2) ** 2 + (c.Y - size / 2 - 6) ** 2) / (size / 2)
    a = np.exp(-((d - 0.72) / 0.13) ** 2) * 0.5
    c.over(np.zeros(3), a)
    return c.image()


# ----------------------------------------------------------------------------------------------
# Seamless textures

def render_panel_texture(rng, size=512):
    """Light brushed-aluminium grain for the knob plates (drawn at low opacity)."""
    brushed = periodic_noise(rng, size, size, 0.6, 48.0)
    fine = periodic_noise(rng, size, size, 0.7, 0.7)
    mottling = periodic_noise(rng, size, size, 40.0, 60.0)
    v = 0.72 + 0.075 * brushed + 0.035 * fine + 0.04 * mottling
    # a few long, faint scratches that wrap around the tile
    yy, xx = np.mgrid[0:size, 0:size]
    for _ in range(14):
        y0, slope, width = rng.uniform(0, size), rng.uniform(-0.04, 0.04), rng.uniform(0.4, 0.9)
        dist = np.abs(((yy - y0 - slope * xx) + size / 2) % size - size / 2)
        v = v + 0.05 * np.exp(-(dist / width) ** 2) * rng.choice([-1.0, 1.0])
    tint = np.array([0.985, 0.995, 1.03])
    img = np.clip(v[..., None] * tint, 0, 1)
    return Image.fromarray(np.round(img * 255).astype(np.uint8), "RGB")


def render_blue_texture(rng, size=512):
    """Blue hammertone enamel for the window background: a relief lit by the house light."""
    height = periodic_noise(rng, size, size, 9.0, 9.0) + 0.45 * periodic_noise(rng, size, size, 3.0, 3.0)
    gy, gx = np.gradient(np.pad(height, 1, mode="wrap"))
    gx, gy = gx[1:-1, 1:-1], gy[1:-1, 1:-1]
    nx, ny, nz = normalise(-gx * 0.9, -gy * 0.9, np.ones_like(gx))
    lam, hdot = lighting(nx, ny, nz)
    fine = periodic_noise(rng, size, size, 0.6, 0.6)
    base = rgb(0x4A58B6)
    v = base * (0.70 + 0.36 * lam)[..., None] + (0.10 * hdot ** 24)[..., None] + (0.02 * fine)[..., None]
    return Image.fromarray(np.round(np.clip(v, 0, 1) * 255).astype(np.uint8), "RGB")


# ----------------------------------------------------------------------------------------------
# Screws, buttons, lamps and LED segments

def render_screw(rotation, size=96):
    c = Canvas(size, size)
    x, y = c.X - size / 2, c.Y - size / 2
    rad = 0.46 * size
    rho = np.sqrt(x ** 2 + y ** 2) + 1e-9
    r = rho / rad
    tilt = np.arctan(0.55 * r) + 0.9 * np.clip((r - 0.82) / 0.18, 0, 1) ** 2
    nx, ny, nz = x / rho * np.sin(tilt), y / rho * np.sin(tilt), np.cos(tilt)
    steel = np.array([0.70, 0.71, 0.74])
    col = shade(steel, nx, ny, nz, ambient=0.40, diffuse=0.60, specular=0.9, shine=60, sheen=0.12)
    # concentric turning marks
    col = col * (0.97 + 0.03 * np.cos(rho * 1.9))[..., None]
    # Phillips cross, recessed
    cr, sr = math.cos(rotation), math.sin(rotation)
    u = x * cr + y * sr
    v = -x * sr + y * cr
    arm = 0.62 * rad
    half = 0.085 * size
    taper = half * (1.0 - 0.35 * np.clip(np.abs(u) / arm, 0, 1))
    sd1 = np.maximum(np.abs(v) - taper, np.abs(u) - arm)
    taper2 = half * (1.0 - 0.35 * np.clip(np.abs(v) / arm, 0, 1))
    sd2 = np.maximum(np.abs(u) - taper2, np.abs(v) - arm)
    sd = np.minimum(sd1, sd2)
    slot = c.coverage(sd)
    depth_light = np.clip(0.5 + 0.35 * (x * LIGHT[0] + y * LIGHT[1]) / rad, 0, 1)   # far walls lit
    slot_col = np.array([0.10, 0.10, 0.11]) + (0.28 * depth_light)[..., None]
    col = col * (1 - slot[..., None]) + slot_col * slot[..., None]
    c.over(col, c.coverage(rho - rad))
    return c.image()


def dome(c, cx, cy, radius, curvature=0.7, edge=0.85):
    x, y = c.X - cx, c.Y - cy
    rho = np.sqrt(x ** 2 + y ** 2) + 1e-9
    r = rho / radius
    tilt = np.arctan(curvature * r) + 1.0 * np.clip((r - edge) / (1 - edge), 0, 1) ** 2
    return x / rho * np.sin(tilt), y / rho * np.sin(tilt), np.cos(tilt), rho, r


def bezel(c, size, outer, inner, metal=np.array([0.74, 0.75, 0.78])):
    """Chrome ring: a torus profile between inner and outer radius."""
    x, y = c.X - size / 2, c.Y - size / 2
    rho = np.sqrt(x ** 2 + y ** 2) + 1e-9
    mid, half = (outer + inner) / 2, (outer - inner) / 2
    t = np.clip((rho - mid) / half, -1, 1)
    tilt = np.arcsin(t) * 0.9
    nx, ny, nz = x / rho * np.sin(tilt), y / rho * np.sin(tilt), np.cos(tilt)
    col = shade(metal, nx, ny, nz, ambient=0.30, diffuse=0.65, specular=0.9, shine=50, sheen=0.1)
    sd = np.maximum(rho - outer, inner - rho)
    c.over(col, c.coverage(sd))
    # dark seat between ring and lens
    c.over(np.array([0.03, 0.03, 0.04]), c.coverage(rho - inner) * c.coverage(inner - 1.2 - rho) * 0.9)


def render_lamp(hue, on, size=128):
    """Panel lamp: a chrome bezel around a domed glass lens."""
    c = Canvas(size, size)
    outer, inner = 0.48 * size, 0.37 * size
    bezel(c, size, outer, inner)
    nx, ny, nz, rho, r = dome(c, size / 2, size / 2, inner - 0.5, curvature=0.9, edge=0.88)
    hue = np.asarray(hue)
    if on:
        hot = np.clip(hue * 0.55 + 0.55, 0, 1)
        glow = np.exp(-(r / 0.55) ** 2)
        col = hue[None, None, :] * (0.80 + 0.25 * (1 - r))[..., None] + (hot - hue) * glow[..., None]
        col = col + (0.35 * lighting(nx, ny, nz)[1] ** 70)[..., None]
    else:
        dark = hue * 0.30 + 0.03
        col = shade(dark, nx, ny, nz, ambient=0.55, diffuse=0.45)
        # inner reflector seen through the glass
        col = col + (hue * 0.10)[None, None, :] * np.exp(-((r - 0.55) / 0.12) ** 2)[..., None]
        col = col + (0.75 * lighting(nx, ny, nz)[1] ** 110 + 0.06 * lighting(nx, ny, nz)[1] ** 6)[..., None]
    c.over(col, c.coverage(rho - inner + 0.5))
    if on:
        # light spilling onto the inner edge of the bezel
        spill = np.exp(-((rho - inner) / (0.06 * size)) ** 2) * c.coverage(rho - outer)
        c.add_light(hue, 0.35 * spill)
    return c.image()


def render_led_segment(hue, on, size=48):
    """One LED of the meter: a small domed lens in a black seat."""
    c = Canvas(size, size)
    x, y = c.X - size / 2, c.Y - size / 2
    rho = np.sqrt(x ** 2 + y ** 2)
    seat, lens = 0.45 * size, 0.36 * size
    seat_col = shade(np.array([0.09, 0.09, 0.11]), *normalise(x / seat * 0.4, y / seat * 0.4, np.ones_like(x)),
                     ambient=0.6, diffuse=0.5, specular=0.15, shine=20)
    c.over(seat_col, c.coverage(rho - seat))
    nx, ny, nz, rho, r = dome(c, size / 2, size / 2, lens, curvature=1.0, edge=0.85)
    hue = np.asarray(hue)
    lam, hdot = lighting(nx, ny, nz)
    if on:
        hot = np.clip(hue * 0.45 + 0.62, 0, 1)
        glow = np.exp(-(r / 0.6) ** 2)
        col = hue[None, None, :] * (0.85 + 0.2 * (1 - r))[..., None] + (hot - hue) * glow[..., None]
        col = col + (0.3 * hdot ** 60)[..., None]
    else:
        col = shade(hue * 0.22 + 0.02, nx, ny, nz, ambient=0.6, diffuse=0.4)
        col = col + (0.55 * hdot ** 80)[..., None]
    c.over(col, c.coverage(rho - lens))
    if on:
        halo = np.exp(-((rho - lens) / (0.08 * size)) ** 2) * (rho > lens)
        c.add_light(hue, 0.5 * halo * c.coverage(rho - seat))
    return c.image()


def render_x3_button(on, size=128):
    """Round yellow push button in a dark collar; lit when on."""
    c = Canvas(size, size)
    x, y = c.X - size / 2, c.Y - size / 2
    rho = np.sqrt(x ** 2 + y ** 2)
    collar, cap = 0.48 * size, 0.39 * size
    cn = normalise(x / collar * 0.6, y / collar * 0.6, np.ones_like(x))
    c.over(shade(np.array([0.12, 0.12, 0.14]), *cn, ambient=0.5, diffuse=0.6, specular=0.35, shine=25),
           c.coverage(rho - collar))
    c.over(np.zeros(3), 0.7 * c.coverage(rho - cap - 0.02 * size))
    nx, ny, nz, rho, r = dome(c, size / 2, size / 2, cap, curvature=0.55, edge=0.8)
    lam, hdot = lighting(nx, ny, nz)
    if on:
        base = rgb(0xFFE04A)
        col = base * (0.78 + 0.30 * lam)[..., None]
        col = col + (np.array([1.0, 0.98, 0.85]) - base) * np.exp(-(r / 0.5) ** 2)[..., None] * 0.8
        col = col + (0.55 * hdot ** 70)[..., None]
    else:
        base = rgb(0xC8A826)
        col = base * (0.40 + 0.55 * lam)[..., None] + (0.45 * hdot ** 70 + 0.05 * hdot ** 8)[..., None]
    c.over(col, c.coverage(rho - cap))
    if on:
        spill = np.exp(-((rho - cap) / (0.05 * size)) ** 2) * c.coverage(rho - collar)
        c.add_light(rgb(0xFFD84A), 0.4 * spill)
    return c.image()


# ----------------------------------------------------------------------------------------------
# Rack rails and wood

RAIL_W, RAIL_H, WOOD_H = 2200, 16, 48


def render_rail(rng, top, hole_offset):
    """Steel rack rail, 8 units high at 2200 pixels for a 1100-unit window (2x).
    top: the rail sits above a panel (its lower edge meets the panel), else below one."""
    c = Canvas(RAIL_W, RAIL_H, ss=2)
    h = RAIL_H
    t = c.Y / h                                  # 0 at top, 1 at bottom
    brushed = periodic_noise(rng, h * c.ss, RAIL_W * c.ss, 0.6, 120.0)
    # profile: a rounded front face with bevels at both edges
    ny = np.clip((t - 0.5) * 2.0, -1, 1)
    ny = np.sign(ny) * np.abs(ny) ** 3 * 0.9
    nx, ny, nz = normalise(np.zeros_like(ny), ny, np.ones_like(ny))
    steel = np.array([0.64, 0.66, 0.70])
    col = shade(steel, nx, ny, nz, ambient=0.45, diffuse=0.55, specular=0.35, shine=20)
    col = col + (0.035 * brushed)[..., None]
    # seam lines against the neighbouring panel / background
    edge_dark = np.exp(-((t - (1.0 if top else 0.0)) / 0.09) ** 2)
    col = col * (1 - 0.55 * edge_dark)[..., None]
    # rack holes: rounded slots every 110 px, shifted per rail
    pitch = 110.0
    lx = ((c.X - hole_offset) % pitch) - pitch / 2
    ly = c.Y - h / 2
    hw, hh = 7.0, 2.6
    hole_sd = np.sqrt(np.clip(np.abs(lx) - (hw - hh), 0, None) ** 2 + ly ** 2) - hh
    hole = c.coverage(hole_sd)
    inner = np.clip((ly + hh) / (2 * hh), 0, 1)
    hole_col = np.array([0.05, 0.05, 0.06]) + (0.10 * inner)[..., None]
    col = col * (1 - hole[..., None]) + hole_col * hole[..., None]
    rim = np.exp(-((hole_sd - 0.6) / 0.5) ** 2) * (ly > 0)
    col = col + (0.18 * rim)[..., None]
    c.over(col, np.ones_like(t))
    return c.image().convert("RGB")


def render_wood(rng, top):
    """Walnut: long grain with slow waves and pores, bevelled edges."""
    h, w = WOOD_H, RAIL_W
    yy, xx = np.mgrid[0:h, 0:w].astype(float)
    warp = periodic_noise(rng, 64, w, 30, 240)[:h] * 6.0 + periodic_noise(rng, 64, w, 8, 60)[:h] * 1.2
    grain_coord = yy + warp
    rings = np.sin(grain_coord * 0.9 + 1.7 * np.sin(grain_coord * 0.13)) * 0.5 + 0.5
    fine = periodic_noise(rng, h, w, 0.5, 14.0)
    pores = (periodic_noise(rng, h, w, 0.4, 2.5) > 2.2).astype(float)
    dark, light = np.array([0.20, 0.11, 0.06]), np.array([0.43, 0.26, 0.14])
    v = rings ** 1.6 * 0.75 + 0.06 * fine + 0.15
    col = dark + (light - dark) * np.clip(v, 0, 1)[..., None]
    col = col * (1 - 0.35 * pores)[..., None]
    # satin lacquer: a broad vertical light falloff and a thin top-lit bevel on both edges
    t = yy / (h - 1)
    col = col * (0.92 + 0.12 * (1 - t))[..., None]
    bevel_top = np.exp(-(yy / 1.3) ** 2)
    bevel_bottom = np.exp(-(((h - 1) - yy) / 1.3) ** 2)
    col = col + (0.16 * bevel_top)[..., None] - (0.10 * bevel_bottom)[..., None]
    if not top:
        col = col * 0.96
    return Image.fromarray(np.round(np.clip(col, 0, 1) * 255).astype(np.uint8), "RGB")


# ----------------------------------------------------------------------------------------------

LED_COLOURS = {
    "cyan": rgb(0x00D4D4),
    "green": rgb(0x46D24A),
    "yellow": rgb(0xF2CC22),
    "red": rgb(0xF02C2C),
}


def jobs():
    """(file name, renderer) for every picture, in a fixed order."""
    out = [
        ("vintage_panel_texture_v2.png", lambda n: render_panel_texture(rng_for(n))),
        ("vintage_blue_panel_texture_v2.png", lambda n: render_blue_texture(rng_for(n))),
    ]
    for kind in ("yellow", "grey"):
        for gain in (False, True):
            out.append((f"knob_{kind}{'_gain' if gain else ''}_lit_128x384.png",
                        lambda n, kind=kind, gain=gain: render_filmstrip(kind, gain)))
    out += [
        ("harlow_knob_panel_shadow_768.png", lambda n: render_panel_shadow()),
        ("knob_ring_shadow_384.png", lambda n: render_ring_shadow()),
    ]
    for corner, rot in (("tl", 0.21), ("tr", 1.02), ("bl", -0.58), ("br", 0.63)):
        out.append((f"screw_corner_{corner}.png", lambda n, rot=rot: render_screw(rot)))
    out += [
        ("yellow_button_off.png", lambda n: render_x3_button(False)),
        ("yellow_button_on.png", lambda n: render_x3_button(True)),
        ("red_button_led_off.png", lambda n: render_lamp(rgb(0xE8262E), False)),
        ("red_button_led_on.png", lambda n: render_lamp(rgb(0xE8262E), True)),
        ("green_led_off.png", lambda n: render_lamp(rgb(0x2FD25A), False)),
        ("green_led_on.png", lambda n: render_lamp(rgb(0x2FD25A), True)),
    ]
    for name, hue in LED_COLOURS.items():
        out.append((f"led_meter_{name}_off.png", lambda n, hue=hue: render_led_segment(hue, False)))
        out.append((f"led_meter_{name}_on.png", lambda n, hue=hue: render_led_segment(hue, True)))
    for i, offset in enumerate((18.0, 55.0, 92.0), start=1):
        out.append((f"racking_t{i}.png", lambda n, o=offset: render_rail(rng_for(n), True, o)))
        out.append((f"racking_b{i}.png", lambda n, o=offset: render_rail(rng_for(n), False, o + 27.0)))
    out += [
        ("racking_top_wood.png", lambda n: render_wood(rng_for(n), True)),
        ("racking_bottom_wood.png", lambda n: render_wood(rng_for(n), False)),
    ]
    return out


def main(argv):
    """Usage: generate_artwork.py [output folder] [--only SUBSTRING]"""
    root = Path(__file__).resolve().parent.parent
    args = list(argv[1:])
    only = None
    if "--only" in args:
        i = args.index("--only")
        only = args[i + 1]
        del args[i:i + 2]
    out = Path(args[0]) if args else root / "resources" / "images"
    out.mkdir(parents=True, exist_ok=True)

    written = []
    for name, render in jobs():
        if only is None or only in name:
            written.append(save(render(name), out, name))

    total = sum(p.stat().st_size for p in written)
    for p in written:
        print(f"{p.stat().st_size:>9}  {p.name}")
    print(f"{len(written)} images, {total} bytes")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
