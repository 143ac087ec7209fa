# SPDX-License-Identifier: MIT
# %% [markdown]
# # vox from Python
#
# A notebook-style tour (each `# %%` is a cell; Jupyter and VS Code open it
# as a notebook, and `python examples/notebook.py` runs it whole): write a
# score and a bank as text, make a background from a numpy array, render,
# plot the waveform, then render 100 transpositions over a process pool.
# `make test-python` runs it.
#
# The pool's worker processes import this file, as every Python process
# pool started by spawn or forkserver imports the main script: the cells
# that do work run only in the main process (`if MAIN:`). In Jupyter,
# MAIN is always true.

# %%
import os
import tempfile

import numpy as np

import vox

MAIN = __name__ == "__main__"

# %% [markdown]
# ## The inputs, all in memory
# The score is in tenths of a hertz (scorevox's unit); note names work too.

# %%
score = vox.compile_score("""
caption "a rising figure"
note 9 0 A4@30 >10 C#5@20 >10 E5@40
rest 10
phrase
caption "and a falling one"
note 8 1 E5@20 >20 A4@60
rest 20
phrase
end
""")

bank = vox.compile_bank("""
stages 2
sets 5
set 0 size 64
  harmonics 1 0.5 0.33 0.25
  harmonics 1
set 1 size 80
  harmonics 1 0 0.33 0 0.2
  harmonics 1 0.1
set 2 size 8
  samples 0 0 0 0 0 0 0 0
  samples 0 0 0 0 0 0 0 0
set 3 size 8
  samples 0 0 0 0 0 0 0 0
  samples 0 0 0 0 0 0 0 0
set 4 size 8
  samples 0 0 0 0 0 0 0 0
  samples 0 0 0 0 0 0 0 0
""")

# A second of soft noise at 22050 Hz, as floats in -1..1.
rng = np.random.default_rng(1)
background = vox.import_background(0.05 * rng.standard_normal(22050), 22050)

# %% [markdown]
# ## Render

# %%
if MAIN:
    song = vox.render(score, bank, background, layout=2, echo=[(2205, 0.35), (4410, 0.2)])
    print(f"{song.duration:.2f} s, {len(song.phrases)} phrases, peak {song.peak}")
    for c in song.captions:
        print(f"  {c.start_time:5.2f}-{c.end_time:5.2f} s  {c.text}")
    for w in song.warnings:
        print("  warning:", w)

# %% [markdown]
# ## The waveform (with matplotlib, when it is installed)

# %%
try:
    import matplotlib.pyplot as plt  # without a screen, matplotlib draws into files
except ImportError:
    plt = None
if MAIN and plt is None:
    print("matplotlib is not installed: no plot")
if MAIN and plt is not None:
    t = np.arange(len(song.samples)) / song.rate
    fig, ax = plt.subplots(figsize=(10, 3))
    ax.plot(t, song.samples, linewidth=0.3)
    for start, _stop in song.phrases:
        ax.axvline(start / song.rate, color="grey", linewidth=0.8)
    ax.set_xlabel("seconds")
    ax.set_ylabel("sample")
    out = os.path.join(tempfile.gettempdir(), "vox-waveform.png")
    fig.savefig(out, dpi=100)
    print("waveform plotted in", out)

# %% [markdown]
# ## 100 transpositions over a process pool
# Each worker process has its own engine; the results come back in order.

# %%
jobs = [dict(score=score, bank=bank, background=background, layout=2, transpose=(80 + k, 100))
        for k in range(100)]
if MAIN:
    results = vox.render_many(jobs, processes=2)
    lengths = {len(r.samples) for r in results}
    print(f"{len(results)} transpositions, {len(lengths)} length(s), peaks {min(r.peak for r in results)}"
          f"..{max(r.peak for r in results)}")
    # The pool's results are the same as rendering here.
    assert np.array_equal(results[37].samples, vox.render(**jobs[37]).samples)
