#!/usr/bin/python3
"""Offline trainer for the four "Hybrid" preamp models and the engine's test fixtures.

Run with Debian's PyTorch (/usr/bin/python3). Everything is seeded; the outputs are committed
and the build never runs this script.

  train_wavenet.py train --slot mic_l --steps 3000 --out resources/wavenet_mic_small_l.json
  train_wavenet.py fixture --out tests/dsp/WaveNetFixtureData.h
  train_wavenet.py evaluate --slot mic_l --model resources/wavenet_mic_small_l.json

The shipped models were trained with --steps 3000 and TORCH_THREADS=1, three at a time; Mic L
with --envelope uniform, the other three with the default --envelope loud.

Network (identical to the C++ engine WaveNetCPU, "WaveNetFiLM"):
  C = 8 channels, L = 10 layers, kernel 2, dilations 2, 4, .., 1024 (receptive field 2047).
  xn = x / norm_factor
  h  = input_proj(xn)                                  Conv1d(1, 8, 1)
  level = sqrt(ms) / norm_factor, ms = running mean square of x (one pole, tau 0.0853333 s)
  [gamma | beta] = film(level)                         Linear(1, 160): layer-major gamma, then beta
  per layer l: z = convs.l.conv(h)                     Conv1d(8, 8, 2, dilation d_l), causal
               h = h + tanhA(gamma_l * z + beta_l)     "single_tanh_after_film"
  y = out_proj(h)                                      Conv1d(8, 1, 1)
  out = (y * norm_factor + x) * output_gain
  tanhA(v) = clamp(v (v^2 + 27) / (9 v^2 + 27)) : 1 above 4, -1 below -4

Silence must give exactly 0 in every kernel build (with or without FMA), so the trained models keep
the biases that act on a silent input at zero: input_proj.bias, the conv biases, the beta half of
film.bias and out_proj.bias. With x = 0 every row is exactly 0, tanhA(0) = 0, and y = 0 bit for
bit. Even-order behaviour still comes from beta = level * film.weight, which is live whenever there
is signal.

Reference preamp (the training target), per slot, all in float64 at 48 kHz:
  r(v)   = c2 v^2 + ... + c10 v^10 - p v  the slot's static waveshaper residual ("Standard" mode
                                          uses the same polynomial, so both modes share a character)
  lev    = sqrt(ms)                       the same level detector the engine's FiLM input uses
  e      = (1 - m) x + m LP(x)            first-order emphasis: highs reach the nonlinearity m-cut
                                          (LP = one-pole low-pass at fc), like a transformer-coupled
                                          stage that saturates more at low frequencies
  v      = clamp(e + b lev, -1, 1)        bias shift with programme level (more even order)
  q      = (1 + k lev) (r(v) - r(b lev))  residual that grows with level; 0 for silence
  res    = E^-1 (q)                       de-emphasis (exact inverse of the emphasis filter), so the
                                          linear part of r passes unchanged at every frequency
  target = x + res
Training minimises the squared error of the correction (out - x against res) after a 2047-sample
warm-up, on log sweeps, multitones and white/pink noise under envelopes from -40 to 0 dBFS (weighted towards loud levels).
"""
import argparse
import json
import math
import os
import sys
import time

import numpy as np
import scipy.signal as sps
import torch
import torch.nn as nn
import torch.nn.functional as F

torch.set_num_threads(int(os.environ.get("TORCH_THREADS", "3")))

FS = 48000.0
C = 8
DILATIONS = [2, 4, 8, 16, 32, 64, 128, 256, 512, 1024]
L = len(DILATIONS)
RECEPTIVE = 1 + sum(DILATIONS)  # 2047
LEVEL_TAU = 0.08533333333333333

SLOTS = {
    # poly: c2..c10, p: linear term removed by the residual fit
    "mic_l": dict(poly=[-0.0145402364115891, -0.5207179346554166, -0.048508912543241633, 1.3626019469163435,
                        0.3551747558794355, -1.7497668407784244, -0.5444236156862373, 0.8041554800375491,
                        0.24954558203874708], p=-0.09240725245699488,
                  norm=0.7943282127380371, m=0.35, fc=900.0, b=0.05, k=0.40, seed=101),
    "mic_r": dict(poly=[-0.022649645284213912, -1.1115045272547275, -0.11027136642473163, 3.595334581528655,
                        0.21396137948466662, -4.75106855334581, -0.4523876444360053, 2.135847011326489,
                        0.3130284362987625], p=-0.12723382760236385,
                  norm=0.7943282127380371, m=0.38, fc=850.0, b=0.06, k=0.45, seed=102),
    "line_l": dict(poly=[0.003708773357510072, 0.47987694476154275, -0.016785438638790357, -1.6654195871845852,
                         0.022751363874152525, 2.18176704154391, -0.010976702138956112, -0.9599160006037575,
                         0.0008474501953504587], p=0.03963287019293769,
                   norm=0.794237494468689, m=0.20, fc=1500.0, b=0.03, k=0.25, seed=103),
    "line_r": dict(poly=[0.009447171775748634, 0.4802640306653257, 0.14395933853698803, -1.753137619607462,
                         -0.5849421208561456, 2.3429730464685243, 0.7625618691029363, -1.042893228858985,
                         -0.3262114261268927], p=0.03337477489883004,
                   norm=0.794237494468689, m=0.22, fc=1400.0, b=0.035, k=0.28, seed=104),
}


# --------------------------------------------------------------------------------------------
# Reference preamp

def level_ms(x):
    """Running mean square with the engine's detector constant; starts from the first 64 samples."""
    a = math.exp(-1.0 / (FS * LEVEL_TAU))
    ms0 = float(np.mean(x[:64] ** 2))
    y, _ = sps.lfilter([1.0 - a], [1.0, -a], x * x, zi=[a * ms0])
    return y


def residual_poly(v, slot):
    c = slot["poly"]
    r = np.zeros_like(v)
    for i in reversed(range(len(c))):  # Horner over c2..c10, then times v^2
        r = r * v + c[i]
    return r * v * v - slot["p"] * v


def reference_residual(x, slot):
    lev = np.sqrt(level_ms(x))
    a = math.exp(-2.0 * math.pi * slot["fc"] / FS)
    m = slot["m"]
    lp = sps.lfilter([1.0 - a], [1.0, -a], x)
    e = (1.0 - m) * x + m * lp
    shift = slot["b"] * lev
    v = np.clip(e + shift, -1.0, 1.0)
    q = (1.0 + slot["k"] * lev) * (residual_poly(v, slot) - residual_poly(shift, slot))
    # E(z) = ((1 - m a) - (1 - m) a z^-1) / (1 - a z^-1); apply its inverse
    res = sps.lfilter([1.0, -a], [1.0 - m * a, -(1.0 - m) * a], q)
    return res, lev


# --------------------------------------------------------------------------------------------
# Training signals

# "loud": levels weighted towards 0 dBFS (about 40 % of the time above -6 dBFS), where the residual
# is strongest and hardest to fit, held 0.1..1.5 s. "uniform": levels uniform in dB, held
# 0.05..0.8 s (the first recipe; the Mic L model was trained with it). Both draw the same random
# numbers in the same order.
ENVELOPE = {"mode": "loud"}


def envelope_level(rng):
    if ENVELOPE["mode"] == "uniform":
        return rng.uniform(-40.0, 0.0)
    return -40.0 * rng.uniform() ** 2


def envelope(rng, n):
    env = np.empty(n)
    pos = 0
    cur = envelope_level(rng)
    while pos < n:
        hold = int((rng.uniform(0.05, 0.8) if ENVELOPE["mode"] == "uniform" else rng.uniform(0.1, 1.5)) * FS)
        ramp = int(rng.uniform(0.005, 0.1) * FS)
        nxt = envelope_level(rng)
        seg = np.concatenate([np.full(hold, cur), np.linspace(cur, nxt, ramp, endpoint=False)])
        take = min(len(seg), n - pos)
        env[pos:pos + take] = seg[:take]
        pos += take
        cur = nxt
    return 10.0 ** (env / 20.0)


def sweep(rng, n):
    f0, f1 = rng.uniform(15, 60), rng.uniform(8000, 22000)
    t = np.arange(n) / FS
    T = n / FS
    k = math.log(f1 / f0)
    if rng.uniform() < 0.5:
        phase = 2 * math.pi * f0 * T / k * (np.exp(t / T * k) - 1.0)
    else:
        phase = 2 * math.pi * f1 * T / -k * (np.exp(-t / T * k) - 1.0)  # downward
    return np.sin(phase + rng.uniform(0, 2 * math.pi))


def multitone(rng, n):
    t = np.arange(n) / FS
    s = np.zeros(n)
    for _ in range(rng.integers(1, 9)):
        f = math.exp(rng.uniform(math.log(25), math.log(16000)))
        s += rng.uniform(0.2, 1.0) * np.sin(2 * math.pi * f * t + rng.uniform(0, 2 * math.pi))
    return s / np.max(np.abs(s))


def noise(rng, n):
    w = rng.standard_normal(n)
    kind = rng.integers(0, 3)
    if kind == 1:  # pink (Kellet's economy filter)
        b = [0.049922035, -0.095993537, 0.050612699, -0.004408786]
        a = [1, -2.494956002, 2.017265875, -0.522189400]
        w = sps.lfilter(b, a, w)
    elif kind == 2:  # band-limited
        lo = math.exp(rng.uniform(math.log(30), math.log(2000)))
        hi = min(lo * math.exp(rng.uniform(1.0, 4.0)), 20000.0)
        sos = sps.butter(2, [lo, hi], btype="band", fs=FS, output="sos")
        w = sps.sosfilt(sos, w)
    return w / np.max(np.abs(w))


def make_signal(rng, seconds):
    parts = []
    total = int(seconds * FS)
    while sum(len(p) for p in parts) < total:
        n = int(rng.uniform(1.0, 4.0) * FS)
        gen = [sweep, multitone, noise][rng.integers(0, 3)]
        parts.append(gen(rng, n) * envelope(rng, n))
    return np.concatenate(parts)[:total]


def held_out_set(seed):
    rng = np.random.default_rng(seed)
    sigs = {}
    n = int(3.0 * FS)
    for name, gen in (("sweep", sweep), ("multitone", multitone), ("noise", noise)):
        for db in (-40.0, -20.0, -6.0, 0.0):
            sigs[f"{name} {db:+.0f} dBFS"] = gen(rng, n) * 10 ** (db / 20)
        sigs[f"{name} enveloped"] = gen(rng, n) * envelope(rng, n)
    return sigs


# --------------------------------------------------------------------------------------------
# Network

def tanh_a(v):
    r = v * (v * v + 27.0) / (9.0 * v * v + 27.0)
    return torch.where(v > 4.0, torch.ones_like(v), torch.where(v < -4.0, -torch.ones_like(v), r))


class DilatedConv(nn.Module):
    def __init__(self, cin, cout, d, bias):
        super().__init__()
        self.d = d
        self.conv = nn.Conv1d(cin, cout, 2, dilation=d, bias=bias)

    def forward(self, h):
        return self.conv(F.pad(h, (self.d, 0)))


class FiLMWaveNet(nn.Module):
    """free_biases=False keeps every bias that acts on silence at zero (the shipped models)."""

    def __init__(self, free_biases):
        super().__init__()
        self.free_biases = free_biases
        self.input_proj = nn.Conv1d(1, C, 1, bias=free_biases)
        self.convs = nn.ModuleList([DilatedConv(C, C, d, free_biases) for d in DILATIONS])
        self.film_weight = nn.Parameter(torch.zeros(2 * L * C, 1))
        self.film_gamma_bias = nn.Parameter(torch.ones(L * C))
        self.film_beta_bias = nn.Parameter(torch.zeros(L * C), requires_grad=free_biases)
        self.out_proj = nn.Conv1d(C, 1, 1, bias=free_biases)

    def film_bias(self):
        return torch.cat([self.film_gamma_bias, self.film_beta_bias])

    def forward(self, xn, level):
        """xn, level: [B, 1, T] (xn already divided by norm_factor, level already scaled)."""
        h = self.input_proj(xn)
        fw = self.film_weight.view(2, L, C, 1)
        fb = self.film_bias().view(2, L, C, 1)
        for l, layer in enumerate(self.convs):
            z = layer(h)
            g = fw[0, l] * level + fb[0, l]
            b = fw[1, l] * level + fb[1, l]
            h = h + tanh_a(z * g + b)
        return self.out_proj(h)

    def export_weights(self):
        sd = {}
        zeros = lambda *s: torch.zeros(*s)
        sd["input_proj.weight"] = self.input_proj.weight
        sd["input_proj.bias"] = self.input_proj.bias if self.free_biases else zeros(C)
        for i, layer in enumerate(self.convs):
            sd[f"convs.{i}.conv.weight"] = layer.conv.weight
            sd[f"convs.{i}.conv.bias"] = layer.conv.bias if self.free_biases else zeros(C)
        sd["film.weight"] = self.film_weight
        sd["film.bias"] = self.film_bias()
        sd["out_proj.weight"] = self.out_proj.weight
        sd["out_proj.bias"] = self.out_proj.bias if self.free_biases else zeros(1)
        return {k: v.detach().float().clone() for k, v in sd.items()}


class PlainWaveNet(nn.Module):
    """The plain gated architecture, used only for the loader/engine fixture."""

    def __init__(self):
        super().__init__()
        self.input_proj = nn.Conv1d(1, C, 1)
        self.layers = nn.ModuleList()
        for d in DILATIONS:
            m = nn.Module()
            m.dilated = DilatedConv(C, 2 * C, d, True)
            m.res_proj = nn.Conv1d(C, C, 1)
            self.layers.append(m)
        self.out_proj1 = nn.Conv1d(C, C, 1)
        self.out_proj2 = nn.Conv1d(C, 1, 1)

    def forward(self, xn):
        h = self.input_proj(xn)
        for m in self.layers:
            z = m.dilated(h)
            a = tanh_a(z[:, :C]) * (0.5 * tanh_a(0.5 * z[:, C:]) + 0.5)
            h = h + m.res_proj(a)
        u = F.relu(self.out_proj1(F.relu(h)))
        return self.out_proj2(u)


# --------------------------------------------------------------------------------------------
# JSON export

def f32_num(v):
    """Shortest decimal that reads back as the same float32."""
    s = np.format_float_positional(np.float32(v), unique=True, trim="-")
    out = float(s)
    assert np.float32(out) == np.float32(v)
    return out


def nested(t):
    a = t.detach().cpu().numpy().astype(np.float32)
    def rec(x):
        if x.ndim == 0:
            return f32_num(x)
        return [rec(y) for y in x]
    return rec(a)


def write_model(path, weights, norm, extra_meta):
    meta = {
        "model_type": "WaveNetFiLM",
        "norm_factor": float(norm),
        "output_gain": 1.0,
        "channels": C,
        "dilations": DILATIONS,
        "kernel_size": 2,
        "num_layers": L,
        "receptive_field": RECEPTIVE,
        "condition_dim": 1,
        "use_skip": False,
        "output_residual": True,
        "activation": "single_tanh_after_film",
        "film": {"source": "rms_level", "detector_time_constant_s": LEVEL_TAU, "layout": "gamma[L][C] then beta[L][C]"},
        "output_head": "linear_1x1",
    }
    meta.update(extra_meta)
    doc = {"__metadata__": meta, "weights": {k: nested(v) for k, v in weights.items()}}
    with open(path, "w") as f:
        json.dump(doc, f, separators=(",", ":"))
        f.write("\n")
    count = sum(v.numel() for v in weights.values())
    return count


# --------------------------------------------------------------------------------------------
# Training

def esr(err, ref):
    return float(np.sum(err ** 2) / max(np.sum(ref ** 2), 1e-30))


def run_model(model, x, norm):
    lev = np.sqrt(level_ms(x)) / norm
    with torch.no_grad():
        xn = torch.tensor(x / norm, dtype=torch.float32).view(1, 1, -1)
        lv = torch.tensor(lev, dtype=torch.float32).view(1, 1, -1)
        y = model(xn, lv).view(-1).double().numpy()
    return y * norm


def evaluate(model, slot, seed):
    rows = {}
    e_num = e_den = o_den = 0.0
    for name, x in held_out_set(seed).items():
        res, _ = reference_residual(x, slot)
        pred = run_model(model, x, slot["norm"])
        w = slice(RECEPTIVE, None)
        err = pred[w] - res[w]
        rows[name] = (esr(err, res[w]), esr(err, x[w] + res[w]))
        e_num += np.sum(err ** 2)
        e_den += np.sum(res[w] ** 2)
        o_den += np.sum((x[w] + res[w]) ** 2)
    return rows, e_num / e_den, e_num / o_den


def train(args):
    slot = SLOTS[args.slot]
    torch.manual_seed(slot["seed"])
    rng = np.random.default_rng(slot["seed"])
    norm = slot["norm"]
    x = make_signal(rng, args.seconds)
    res, lev = reference_residual(x, slot)
    X = torch.tensor(x / norm, dtype=torch.float32)
    LV = torch.tensor(lev / norm, dtype=torch.float32)
    R = torch.tensor(res / norm, dtype=torch.float32)  # network output units

    model = FiLMWaveNet(free_biases=False)
    with torch.no_grad():
        model.out_proj.weight.mul_(0.1)
        model.film_weight.normal_(0.0, 0.05)
    opt = torch.optim.Adam(model.parameters(), lr=args.lr)
    sched = torch.optim.lr_scheduler.OneCycleLR(opt, max_lr=args.lr, total_steps=args.steps, pct_start=0.05,
                                                final_div_factor=100.0)
    seg = args.segment
    start = time.time()
    for step in range(args.steps):
        idx = rng.integers(0, len(x) - seg, size=args.batch)
        xb = torch.stack([X[i:i + seg] for i in idx]).unsqueeze(1)
        lb = torch.stack([LV[i:i + seg] for i in idx]).unsqueeze(1)
        rb = torch.stack([R[i:i + seg] for i in idx]).unsqueeze(1)
        y = model(xb, lb)
        e = (y - rb)[..., RECEPTIVE:]
        loss = e.pow(2).sum() / rb[..., RECEPTIVE:].pow(2).sum().clamp_min(1e-12)
        opt.zero_grad()
        loss.backward()
        torch.nn.utils.clip_grad_norm_(model.parameters(), 1.0)
        opt.step()
        sched.step()
        if step % 200 == 0 or step == args.steps - 1:
            print(f"[{args.slot}] step {step} loss(ESR) {loss.item():.5f} t {time.time() - start:.0f}s", flush=True)

    # Silence must give exactly 0: with the silence-acting biases held at 0 the output bias needs no
    # shift; check it instead of trusting it.
    weights = model.export_weights()
    with torch.no_grad():
        y0 = model(torch.zeros(1, 1, 4096), torch.zeros(1, 1, 4096)).abs().max().item()
    assert y0 == 0.0, y0

    rows, esr_res, esr_out = evaluate(model, slot, seed=slot["seed"] + 1000)
    for name, (a, b) in rows.items():
        print(f"[{args.slot}] held-out {name:24s} ESR(correction) {a * 100:8.4f} %  ESR(output) {b * 100:.6f} %")
    print(f"[{args.slot}] held-out overall ESR(correction) {esr_res * 100:.4f} %  ESR(output) {esr_out * 100:.6f} %")
    meta = {"training": {"slot": args.slot, "seed": slot["seed"], "steps": args.steps, "segment": seg,
                         "batch": args.batch, "sample_rate": int(FS), "envelope": ENVELOPE["mode"],
                         "heldout_esr_correction": round(esr_res, 6), "heldout_esr_output": float(f"{esr_out:.3e}"),
                         "target": "static residual of the slot's waveshaper with first-order emphasis and "
                                   "level-dependent gain and bias (see tools/train_wavenet.py)"}}
    count = write_model(args.out, weights, norm, meta)
    print(f"[{args.slot}] wrote {args.out} ({count} weights) in {time.time() - start:.0f}s")


# --------------------------------------------------------------------------------------------
# Fixture: random weights, golden output from PyTorch's own Conv1d, written as a C++ header

def engine_levels(x, norm, block, rate):
    """Per-sample FiLM level exactly as the engine computes it: one value per chunk."""
    a = np.float32(math.exp(-1.0 / (max(rate, 1.0) * LEVEL_TAU)))
    one_minus_a = np.float32(1.0) - a
    ms = np.float32(-1.0)
    inv = np.float32(1.0 / norm) if norm > 1e-12 else np.float32(1.0)
    lv = np.zeros(len(x), dtype=np.float64)
    xs = x.astype(np.float32)
    for s in range(0, len(x), block):
        chunk = xs[s:s + block]
        if ms < 0:
            ms = np.float32(np.sum(chunk.astype(np.float64) ** 2) / max(len(chunk), 1))
        else:
            for v in chunk:
                ms = np.float32(np.float32(v * v) * one_minus_a + np.float32(a * ms))
        lv[s:s + block] = float(np.float32(np.float32(np.sqrt(ms)) * inv))
    return lv


def c_array(name, vals):
    body = ",\n    ".join(", ".join(f"{f32_num(v)!r}f" for v in vals[i:i + 8]) for i in range(0, len(vals), 8))
    return f"inline constexpr float {name}[{len(vals)}] = {{\n    {body}\n}};\n"


def fixture(args):
    torch.manual_seed(7)
    rng = np.random.default_rng(7)
    n, block, rate, norm = 3000, 256, 48000.0, 0.8
    x = (0.6 * np.sin(2 * math.pi * 220 * np.arange(n) / rate) * np.linspace(0.2, 1.0, n)
         + 0.1 * rng.standard_normal(n)).astype(np.float32).astype(np.float64)
    x[2500:] *= 0.05  # a level drop, so later chunks see a different conditioning

    film = FiLMWaveNet(free_biases=True)
    with torch.no_grad():
        for p in film.parameters():
            p.uniform_(-0.6, 0.6)
        film.film_weight.uniform_(-1.5, 1.5)
    fw = film.export_weights()
    lev = engine_levels(x, norm, block, rate)
    film64 = FiLMWaveNet(free_biases=True).double()
    film64.load_state_dict(film.state_dict())
    with torch.no_grad():
        y = film64(torch.tensor(x / norm).view(1, 1, -1), torch.tensor(lev).view(1, 1, -1)).view(-1).numpy()
    film_out = y * norm + x

    plain = PlainWaveNet()
    with torch.no_grad():
        for p in plain.parameters():
            p.uniform_(-0.5, 0.5)
    pw = {k: v.detach().float().clone() for k, v in plain.state_dict().items()}
    plain64 = PlainWaveNet().double()
    plain64.load_state_dict(plain.state_dict())
    with torch.no_grad():
        y = plain64(torch.tensor(x / norm).view(1, 1, -1)).view(-1).numpy()
    plain_out = y * norm + x

    lines = ["// Generated by tools/train_wavenet.py fixture; do not edit.",
             "// Random-weight WaveNet models and their outputs computed with PyTorch's Conv1d in double",
             "// precision: an independent check of the engine's tap order and weight transposes.",
             "#pragma once", "", "#include <initializer_list>", "", "namespace tarrow::fixture", "{", "",
             "struct TensorSpec", "{", "    const char* name;", "    std::initializer_list<int> shape;",
             "    const float* data;", "};", "",
             f"inline constexpr int numSamples = {n};", f"inline constexpr int blockSize = {block};",
             f"inline constexpr double sampleRate = {rate};", f"inline constexpr double normFactor = {norm};", "",
             c_array("input", x.tolist()), c_array("filmOutput", film_out.tolist()),
             c_array("plainOutput", plain_out.tolist())]
    for prefix, w in (("film", fw), ("plain", pw)):
        items = [(k, prefix + "_" + k.replace(".", "_"), list(v.shape), v.reshape(-1).tolist()) for k, v in w.items()]
        for _, ident, _, vals in items:
            lines.append(c_array(ident, vals))
        entries = ",\n    ".join(f'{{ "{k}", {{ {", ".join(map(str, shape))} }}, {ident} }}' for k, ident, shape, _ in items)
        lines.append(f"inline const TensorSpec {prefix}Tensors[] = {{\n    {entries}\n}};\n")
    lines.append("} // namespace tarrow::fixture\n")
    with open(args.out, "w") as f:
        f.write("\n".join(lines))
    print(f"wrote {args.out}")


# --------------------------------------------------------------------------------------------
# Evaluation of an exported model file as the engine runs it (one FiLM level per processing block)

def block_levels(x, block):
    a = math.exp(-1.0 / (FS * LEVEL_TAU))
    ms0 = float(np.mean(x[:block] ** 2))
    ms, _ = sps.lfilter([1.0 - a], [1.0, -a], x * x, zi=[a * ms0])
    lev = np.empty_like(x)
    for s in range(0, len(x), block):
        e = min(s + block, len(x))
        lev[s:e] = math.sqrt(ms0 if s == 0 else ms[e - 1])
    return lev


def load_model_file(path):
    with open(path) as f:
        doc = json.load(f)
    w = {k: torch.tensor(np.array(v, dtype=np.float32)) for k, v in doc["weights"].items()}
    m = FiLMWaveNet(free_biases=True)
    with torch.no_grad():
        m.input_proj.weight.copy_(w["input_proj.weight"].view(C, 1, 1))
        m.input_proj.bias.copy_(w["input_proj.bias"].view(C))
        for i, layer in enumerate(m.convs):
            layer.conv.weight.copy_(w[f"convs.{i}.conv.weight"].view(C, C, 2))
            layer.conv.bias.copy_(w[f"convs.{i}.conv.bias"].view(C))
        m.film_weight.copy_(w["film.weight"].view(2 * L * C, 1))
        m.film_gamma_bias.copy_(w["film.bias"].view(-1)[:L * C])
        m.film_beta_bias.copy_(w["film.bias"].view(-1)[L * C:])
        m.out_proj.weight.copy_(w["out_proj.weight"].view(1, C, 1))
        m.out_proj.bias.copy_(w["out_proj.bias"].view(-1)[:1])
    return m, float(doc["__metadata__"]["norm_factor"])


def evaluate_file(args):
    slot = SLOTS[args.slot]
    model, norm = load_model_file(args.model)
    e_num = e_den = o_den = 0.0
    for name, x in held_out_set(slot["seed"] + 2000).items():
        res, _ = reference_residual(x, slot)
        lev = block_levels(x, args.block) / norm
        with torch.no_grad():
            y = model(torch.tensor(x / norm, dtype=torch.float32).view(1, 1, -1),
                      torch.tensor(lev, dtype=torch.float32).view(1, 1, -1)).view(-1).double().numpy() * norm
        w = slice(RECEPTIVE, None)
        err = y[w] - res[w]
        print(f"[{args.slot}] {name:24s} ESR(correction) {esr(err, res[w]) * 100:8.4f} %  "
              f"ESR(output) {esr(err, x[w] + res[w]) * 100:.6f} %")
        e_num += np.sum(err ** 2)
        e_den += np.sum(res[w] ** 2)
        o_den += np.sum((x[w] + res[w]) ** 2)
    print(f"[{args.slot}] {args.model}: blocks of {args.block}, overall ESR(correction) {e_num / e_den * 100:.4f} %  "
          f"ESR(output) {e_num / o_den * 100:.6f} %")


def main():
    ap = argparse.ArgumentParser()
    sub = ap.add_subparsers(dest="cmd", required=True)
    t = sub.add_parser("train")
    t.add_argument("--slot", choices=sorted(SLOTS), required=True)
    t.add_argument("--out", required=True)
    t.add_argument("--steps", type=int, default=3000)
    t.add_argument("--batch", type=int, default=16)
    t.add_argument("--segment", type=int, default=8192)
    t.add_argument("--seconds", type=float, default=240.0)
    t.add_argument("--lr", type=float, default=4e-3)
    t.add_argument("--envelope", choices=["loud", "uniform"], default="loud")
    fx = sub.add_parser("fixture")
    fx.add_argument("--out", required=True)
    ev = sub.add_parser("evaluate")
    ev.add_argument("--slot", choices=sorted(SLOTS), required=True)
    ev.add_argument("--model", required=True)
    ev.add_argument("--block", type=int, default=2048)
    ev.add_argument("--envelope", choices=["loud", "uniform"], default="loud")
    args = ap.parse_args()
    ENVELOPE["mode"] = getattr(args, "envelope", "loud")
    {"train": train, "fixture": fixture, "evaluate": evaluate_file}[args.cmd](args)


if __name__ == "__main__":
    main()
