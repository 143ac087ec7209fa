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
   and of 2 processes, each the median of several calls with the pool that
   render_many keeps (started before the timing). Beside it, what two
   processes of plain Python loops get against one at the same time: on a
   machine whose cores are shared, that is the ceiling of the speed-up.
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


def machine_share(rounds):
    """What two processes get of this machine now, against one: the same
    pure-Python loops over the same kind of pool (2.0 on an idle machine)."""
    import concurrent.futures
    from vox import _batch
    work = [300_000] * 16
    t = {}
    for procs in (1, 2):
        with concurrent.futures.ProcessPoolExecutor(procs, mp_context=_batch._context()) as pool:
            list(pool.map(spin, work[:procs]))
            t[procs] = median_time(lambda: list(pool.map(spin, work)), rounds)
    return t[1] / t[2]


def pool_case(count, rounds):
    with tempfile.TemporaryDirectory() as d:
        jobs = [dict(score=p, bank=f"{DEMO}/bank.bin", background=f"{DEMO}/background.wav", layout=2, echo=ECHO)
                for p in short_scores(d, count)]
        serial = [vox.render(**j).samples for j in jobs[:5]]
        vox.render_many(jobs[:4], processes=2)  # starts the forkserver
        t = {}
        for procs in (1, 2):
            t[procs] = median_time(lambda: vox.render_many(jobs, processes=procs), rounds)
        got = vox.render_many(jobs[:5], processes=2)
        assert all(np.array_equal(a, b.samples) for a, b in zip(serial, got))
        alone = median_time(lambda: [vox.render(**j) for j in jobs], rounds)
    share = machine_share(rounds)
    print(f"render_many, {count} short scores: 1 process {t[1]:.3f} s, 2 processes {t[2]:.3f} s, "
          f"speed-up {t[1] / t[2]:.2f}x (in this process, one after another: {alone:.3f} s); "
          f"two processes of plain Python loops got {share:.2f}x one's throughput meanwhile")
    return t[1] / t[2]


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
