# SPDX-License-Identifier: MIT
"""The Python package against the vox tool, and render_many's scaling.

Run by `make bench-python` (the installed wheel, the release vox, the demo
files): a benchmark, not a test; it prints its figures and checks nothing
but that the renders agree.

1. The demo: one vox.render() call in a running interpreter against one
   `vox render -o /dev/null` process, each the median of many runs; the
   same at 192 kHz, where the engine's time dominates. For scale, a whole
   Python process that imports vox and renders once.
2. render_many: 200 short scores (about a second each) over a pool of 1
   and of 2 processes, with the pools that render_many keeps (started
   before the timing). Beside it, in the same rounds, what two processes of
   plain Python loops get against one: on a machine whose cores are shared,
   that is the ceiling of the speed-up.
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time

import numpy as np

import vox

EXE = os.environ["VOX_EXE"]
DEMO = os.environ["VOX_DEMO_DIR"]
SOURCE = os.environ["VOX_SOURCE"]
ECHO = [(2205, 0.35), (4410, 0.2)]


def median_time(f, runs):
    times = []
    for _ in range(runs):
        t0 = time.perf_counter()
        f()
        times.append(time.perf_counter() - t0)
    return statistics.median(times)


def tool(*args):
    subprocess.run([EXE, *map(str, args)], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def demo_case(label, background, rate, runs):
    score, bank = f"{DEMO}/demo.score", f"{DEMO}/bank.bin"
    args = ["render", score, "-b", bank, "-l", "2", "-g", background, "-r", rate, "--echo",
            ",".join(f"{d}:{g}" for d, g in ECHO), "-q"]

    def py():
        return vox.render(score, bank, background, layout=2, rate=rate, echo=ECHO)

    # The same samples, or the comparison means nothing.
    with tempfile.TemporaryDirectory() as d:
        tool(*args, "-o", f"{d}/o.wav")
        assert py().wav() == open(f"{d}/o.wav", "rb").read()
    py()
    tool(*args, "-o", "/dev/null")
    t_py = median_time(py, runs)
    t_vox = median_time(lambda: tool(*args, "-o", "/dev/null"), runs)
    # A whole Python process that imports vox and renders once, for scale:
    # the interpreter and numpy start in it too.
    script = (f"import vox; vox.render({score!r}, {bank!r}, {background!r}, layout=2, rate={rate}, "
              f"echo={ECHO!r})")
    t_proc = median_time(lambda: subprocess.run([sys.executable, "-c", script], check=True), max(5, runs // 20))
    n = len(py().samples)
    print(f"{label}: {n} samples; vox.render {t_py * 1e3:.2f} ms, `vox render -o /dev/null` {t_vox * 1e3:.2f} ms"
          f" (process); ratio {t_py / t_vox:.2f} (a Python process that imports vox and renders once:"
          f" {t_proc * 1e3:.0f} ms)")
    return t_py / t_vox


def short_scores(d, count):
    """`count` scores of about a second each: two phrases of a note and a rest."""
    paths = []
    for k in range(count):
        text = (f"note 9 {k % 5} {2200 + 7 * k}@40 >10 {3300 + 5 * k}@30 rest 10 phrase\n"
                f"note 8 {(k + 2) % 5} {4400 - 3 * k}@30 rest 10 phrase\nend\n")
        p = os.path.join(d, f"s{k}.bin")
        with open(p, "wb") as f:
            f.write(vox.compile_score(text))
        paths.append(p)
    return paths


def spin(n):
    x = 0
    for i in range(n):
        x += i
    return x


def timed(f):
    t0 = time.perf_counter()
    f()
    return time.perf_counter() - t0


def pool_case(count, rounds):
    """Each round times render_many over 1 and 2 processes, then plain
    Python loops over pools of 1 and 2, back to back; the figures are the
    medians of each round's ratio, so that the machine's load, which
    changes from second to second, weighs on both sides alike."""
    import concurrent.futures
    from vox import _batch

    loops = [300_000] * 16
    with tempfile.TemporaryDirectory() as d, \
            concurrent.futures.ProcessPoolExecutor(1, mp_context=_batch._context()) as one, \
            concurrent.futures.ProcessPoolExecutor(2, mp_context=_batch._context()) as two:
        jobs = [dict(score=p, bank=f"{DEMO}/bank.bin", background=f"{DEMO}/background.wav", layout=2, echo=ECHO)
                for p in short_scores(d, count)]
        serial = [vox.render(**j).samples for j in jobs[:5]]
        got = vox.render_many(jobs[:5], processes=2)  # starts the pools
        vox.render_many(jobs[:2], processes=1)
        assert all(np.array_equal(a, b.samples) for a, b in zip(serial, got))
        list(one.map(spin, loops[:1]))
        list(two.map(spin, loops[:2]))
        speedup, share, t1, t2 = [], [], [], []
        for _ in range(rounds):
            t1.append(timed(lambda: vox.render_many(jobs, processes=1)))
            t2.append(timed(lambda: vox.render_many(jobs, processes=2)))
            speedup.append(t1[-1] / t2[-1])
            share.append(timed(lambda: list(one.map(spin, loops))) / timed(lambda: list(two.map(spin, loops))))
        alone = median_time(lambda: [vox.render(**j) for j in jobs], 3)
    print(f"render_many, {count} short scores: 1 process {statistics.median(t1):.3f} s, 2 processes "
          f"{statistics.median(t2):.3f} s, speed-up {statistics.median(speedup):.2f}x (in this process, one after "
          f"another: {alone:.3f} s); two processes of plain Python loops got {statistics.median(share):.2f}x one's "
          f"throughput in the same rounds")
    return statistics.median(speedup)


def main():
    print(f"processor: {cpu()}, {os.cpu_count()} cores; load average before: {os.getloadavg()}")
    with tempfile.TemporaryDirectory() as d:
        bg192 = f"{d}/bg192.wav"
        tool("background", "import", f"{DEMO}/background-source.wav", "--rate", 192000, "-o", bg192)
        demo_case("demo, 22050 Hz", f"{DEMO}/background.wav", 22050, 200)
        demo_case("demo, 192000 Hz", bg192, 192000, 50)
    pool_case(200, 9)
    print(f"load average after: {os.getloadavg()}")


def cpu():
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return "unknown processor"


if __name__ == "__main__":
    sys.exit(main())
