# SPDX-License-Identifier: MIT
# What the Python suite shares: the vox tool it compares with (VOX_EXE), the
# demo that `make demo` renders (VOX_DEMO_DIR), the source tree
# (VOX_SOURCE), and inputs made once per session by the tool itself.
import os
import subprocess
from pathlib import Path

import pytest


def _env(name: str) -> str:
    value = os.environ.get(name)
    if not value:
        pytest.exit(f"{name} is not set: run the suite with `make test-python`", returncode=2)
    return value


class Tool:
    """The vox command-line tool, run as a user runs it."""

    def __init__(self, exe: str) -> None:
        self.exe = exe

    def run(self, *args, check: bool = True) -> subprocess.CompletedProcess:
        r = subprocess.run([self.exe, *map(str, args)], capture_output=True, text=True)
        if check and r.returncode != 0:
            raise AssertionError(f"vox {' '.join(map(str, args))}: exit {r.returncode}\n{r.stderr}")
        return r

    @staticmethod
    def warnings(r: subprocess.CompletedProcess) -> list:
        prefix = "vox: warning: "
        return [line[len(prefix):] for line in r.stderr.splitlines() if line.startswith(prefix)]


@pytest.fixture(scope="session")
def tool() -> Tool:
    return Tool(_env("VOX_EXE"))


@pytest.fixture(scope="session")
def source() -> Path:
    return Path(_env("VOX_SOURCE"))


@pytest.fixture(scope="session")
def demo() -> Path:
    """The demo as demo/render.sh made it: background-source.wav, background.wav,
    bank.bin, demo.score, demo.wav and demo.vtt."""
    d = Path(_env("VOX_DEMO_DIR"))
    assert (d / "demo.wav").is_file(), f"{d}/demo.wav is missing: run demo/render.sh"
    return d


@pytest.fixture(scope="session")
def files(tool: Tool, demo: Path, source: Path, tmp_path_factory) -> dict:
    """Inputs for the comparisons, each made by the tool: the demo's, the demo
    score in hertz for dryvox, and the background at 44100 Hz."""
    d = tmp_path_factory.mktemp("inputs")
    hz = (source / "demo" / "demo.vxs").read_text().replace("unit tenths", "unit hz")
    (d / "demo-hz.vxs").write_text(hz)
    tool.run("score", "compile", d / "demo-hz.vxs", "-o", d / "demo-hz.score")
    tool.run("background", "import", demo / "background-source.wav", "--rate", 44100, "-o", d / "bg44.wav")
    return {
        "score": demo / "demo.score", "bank": demo / "bank.bin", "background": demo / "background.wav",
        "hzscore": d / "demo-hz.score", "bg44": d / "bg44.wav", "dir": d,
    }
