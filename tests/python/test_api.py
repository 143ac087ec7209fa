# SPDX-License-Identifier: MIT
# The package's own behaviour: the text formats and their errors, the
# background import, the engine's codes as exceptions, the lock per library
# and render_many.
import concurrent.futures
import pickle
import threading
import wave
from pathlib import Path

import numpy as np
import pytest

import vox


# ---------------------------------------------------------------------------
# Text formats


def test_compile_score_matches_the_tool_and_shows_back(tool, source, tmp_path):
    text = (source / "demo" / "demo.vxs").read_text()
    tool.run("score", "compile", source / "demo" / "demo.vxs", "-o", tmp_path / "s.bin")
    score = vox.compile_score(text)
    assert score == (tmp_path / "s.bin").read_bytes()
    shown = vox.show_score(score)
    assert shown == tool.run("score", "show", tmp_path / "s.bin").stdout
    assert vox.compile_score(shown) == score


def test_compile_bank_matches_the_tool_and_shows_back(tool, source, tmp_path):
    tool.run("bank", "build", source / "demo" / "bank.vxb", "-o", tmp_path / "b.bin")
    bank = vox.compile_bank((source / "demo" / "bank.vxb").read_text())
    assert bank == (tmp_path / "b.bin").read_bytes()
    shown = vox.show_bank(bank, layout=2)
    assert shown == tool.run("bank", "show", tmp_path / "b.bin", "-l", "2").stdout
    assert vox.compile_bank(shown) == bank


@pytest.mark.parametrize("call,text,line", [
    (vox.compile_score, "rest 20\nnote 9 1 4400@300\nphrase end\n", 2),
    (vox.compile_score, "rest 20\nphrse\nend\n", 2),
    (vox.compile_bank, "stages 6\nsets 5\nset 0 size 900\n", 3),
    (vox.compile_blocks, "rest 3 phrase\n\nnote 9 0 nonsense\n", 3),
])
def test_format_errors_carry_the_line_and_the_tools_message(tool, tmp_path, call, text, line):
    with pytest.raises(vox.FormatError) as e:
        call(text, name="in.txt")
    assert e.value.line == line
    assert e.value.name == "in.txt"
    assert str(e.value).startswith(f"in.txt:{line}: ")
    assert isinstance(e.value, ValueError)
    if call is not vox.compile_blocks:  # the tool says the same of the same file
        (tmp_path / "in.txt").write_text(text)
        verb = ["score", "compile"] if call is vox.compile_score else ["bank", "build"]
        r = tool.run(*verb, tmp_path / "in.txt", "-o", tmp_path / "out.bin", check=False)
        assert r.returncode != 0
        assert e.value.reason in r.stderr


def test_show_score_refuses_what_is_not_a_score():
    with pytest.raises(vox.FormatError) as e:
        vox.show_score(b"\x78\x00\x00")
    assert e.value.line is None
    assert "invalid event byte 120" in str(e.value)


# ---------------------------------------------------------------------------
# Background import


def wav16(path: Path, frames: np.ndarray, rate: int) -> None:
    with wave.open(str(path), "wb") as w:
        w.setnchannels(1 if frames.ndim == 1 else frames.shape[1])
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(frames.astype("<i2").tobytes())


@pytest.mark.parametrize("channels,rate,to", [(1, 22050, 22050), (2, 22050, 22050), (2, 44100, 22050)])
def test_import_background_from_an_array_equals_the_tool_on_a_file(tool, tmp_path, channels, rate, to):
    rng = np.random.default_rng(7)
    frames = rng.integers(-20000, 20000, size=(3000, channels)).astype(np.int16)
    if channels == 1:
        frames = frames[:, 0]
    wav16(tmp_path / "in.wav", frames, rate)
    tool.run("background", "import", tmp_path / "in.wav", "--rate", to, "-o", tmp_path / "bg.wav")
    want = (tmp_path / "bg.wav").read_bytes()
    assert vox.import_background(frames, to, audio_rate=rate) == want
    assert vox.import_background(tmp_path / "in.wav", to) == want
    assert vox.import_background((tmp_path / "in.wav").read_bytes(), to) == want


def test_import_background_reads_any_dtype_at_full_scale():
    # Half of full scale in every width is 16384 in 16 bits.
    for a in (np.full(600, 0.5, np.float32), np.full(600, 0.5), np.full(600, 2**30, np.int32),
              np.full(600, 64, np.int8), np.full(600, 192, np.uint8), np.full(600, 16384, np.int16)):
        wav = vox.import_background(a, 8000)
        assert len(wav) == 44 + 2 * 600
        assert set(np.frombuffer(wav[44:], "<i2")) == {16384}, a.dtype
    # A mono mix of 1.0 and -0.5 is 0.25; the header says mono at 8000 Hz.
    wav = vox.import_background(np.tile([1.0, -0.5], (600, 1)), 8000)
    assert set(np.frombuffer(wav[44:], "<i2")) == {8192}
    assert int.from_bytes(wav[22:24], "little") == 1 and int.from_bytes(wav[24:28], "little") == 8000


def test_import_background_refuses_what_the_loaders_cannot_take():
    with pytest.raises(vox.Error, match="at least 500"):
        vox.import_background(np.zeros(100, np.int16), 22050)
    with pytest.raises(vox.Error, match="cannot read as audio"):
        vox.import_background(b"not audio at all", 22050)
    with pytest.raises(ValueError):
        vox.import_background(np.zeros((2, 2, 2)), 22050)


# ---------------------------------------------------------------------------
# Errors of renders


def test_input_errors_say_what_the_tool_says(tool, files, tmp_path):
    (tmp_path / "s.vxs").write_text("rest 1 phrase end\n")
    r = tool.run("render", tmp_path / "s.vxs", "-b", files["bank"], "-g", files["background"],
                 "-o", tmp_path / "o.wav", check=False)
    with pytest.raises(vox.Error) as e:
        vox.render(tmp_path / "s.vxs", files["bank"], files["background"])
    assert f"vox: {e.value}" in r.stderr


def test_loader_codes_raise_engine_errors_by_the_code_tables_name(files):
    with pytest.raises(vox.errors.SCOREVOX_INVALID_EVENT) as e:
        vox.render(b"\x78\x00", files["bank"], files["background"], layout=2)
    assert isinstance(e.value, vox.EngineError)
    assert e.value.library == "scorevox"
    assert e.value.code == (120 - 150) * 100  # an invalid event byte 120
    assert e.value.name == "SCOREVOX_INVALID_EVENT" and "invalid event byte" in e.value.text
    assert str(e.value).startswith("score.bin: ")  # the private copy's folder left out


def test_blockvox_loader_codes_raise_engine_errors(files, tmp_path):
    # A canonical WAV of 400 samples: 800 data bytes, fewer than the loaders' 1000.
    short = vox._vox.wav_header(400, 22050) + bytes(800)
    with pytest.raises(vox.errors.BLOCKVOX_BACKGROUND_SHORT) as e:
        vox.render_blocks("rest 1 phrase\n", files["bank"], short, layout=2)
    assert (e.value.library, e.value.name) == ("blockvox", "BLOCKVOX_BACKGROUND_SHORT")
    assert "800 data bytes" in str(e.value)


# (option, value, the tool's option words, what both say)
OPTIONS = [
    ("rate", 50, ["-r", "50"], "100"),
    ("weight", -3, ["-w", "-3"], "0"),
    ("envelope", 7, ["-e", "7"], "4"),
    ("layout", 7, ["-l", "7"], "4"),
    ("transpose", (1, 0), ["-t", "1/0"], "the denominator of '1/0' is 0"),
    ("transpose", (40000, 1), ["-t", "40000/1"], "both terms of '40000/1' must lie in -32768..32767"),
    ("echo", [(20000, 0.3)], ["--echo", "20000:0.3"], "delay 20000 is outside 0..10000"),
    ("echo", [(9000, 0.3), (9000, 0.3), (10, 0.1)], ["--echo", "9000:0.3,9000:0.3,10:0.1"],
     "the taps reach back 27000 samples, over the 10000-sample tail"),
]


@pytest.mark.parametrize("option,value,args,says", OPTIONS, ids=[f"{o[0]}={o[1]}" for o in OPTIONS])
def test_option_values_the_tool_refuses_are_refused(tool, files, tmp_path, option, value, args, says):
    r = tool.run("render", files["score"], "-b", files["bank"], "-g", files["background"], *args,
                 "-o", tmp_path / "o.wav", check=False)
    assert r.returncode == 2 and says in r.stderr
    with pytest.raises(vox.OptionError) as e:
        vox.render(files["score"], files["bank"], files["background"], **{option: value})
    assert str(e.value).startswith(option + ": ") and says in str(e.value)
    assert isinstance(e.value, ValueError)
    assert not (tmp_path / "o.wav").exists()


def test_dryvox_has_no_echo(files):
    with pytest.raises(vox.OptionError, match="dryvox has no echo"):
        vox.render(files["hzscore"], files["bank"], files["background"], library="dryvox", echo=[(10, 0.1)])


def test_compile_score_takes_the_librarys_unit():
    # A4 is 440 Hz: 4400 in tenths (scorevox), 440 in hertz (dryvox).
    tenths = vox.show_score(vox.compile_score("note 9 0 A4@10 phrase end"))
    hz = vox.show_score(vox.compile_score("note 9 0 A4@10 phrase end", unit="hz"))
    assert "4400@10" in tenths and "440@10" in hz and "4400" not in hz
    with pytest.warns(vox.VoxWarning):
        vox.compile_score("note 9 0 220@10 phrase end")  # 22 Hz in tenths: it looks like hertz


def test_every_name_of_the_code_table_is_an_exception():
    names = {row[5] for row in vox.errors.CODES}
    assert {"SCOREVOX_BANK_OPEN", "BLOCKVOX_EARLY_END", "DRYVOX_STREAM_FULL", "VOX_SET_TOO_HIGH"} <= names
    for name in names:
        cls = getattr(vox.errors, name)
        assert issubclass(cls, vox.EngineError) and name in cls.__doc__


def test_exceptions_pickle():
    errors = [vox.FormatError("a.vxs:3: bad"), vox.EngineError("m", "dryvox", -20),
              vox.JobError(4, vox.Error("x")), vox.BusyError("busy")]
    for e in errors:
        back = pickle.loads(pickle.dumps(e))
        assert type(back) is type(e) and str(back) == str(e)
        assert {k: repr(v) for k, v in vars(back).items()} == {k: repr(v) for k, v in vars(e).items()}


# ---------------------------------------------------------------------------
# The process rule


def transposed(k: int) -> dict:
    return dict(layout=2, echo=[(2205, 0.35), (4410, 0.2)], transpose=(k + 4, 4))


def test_threads_on_one_library_get_their_own_results(files):
    """Each render holds scorevox from its load to its last phrase: renders
    from many threads at once come out as they do one after another."""
    args = (files["score"], files["bank"], files["background"])
    alone = [vox.render(*args, **transposed(k)).samples for k in range(6)]
    with concurrent.futures.ThreadPoolExecutor(6) as pool:
        for _round in range(3):
            together = list(pool.map(lambda k: vox.render(*args, **transposed(k)).samples, range(6)))
            for a, b in zip(alone, together):
                assert np.array_equal(a, b)


def test_an_open_phrase_iterator_holds_its_library(files):
    args = (files["score"], files["bank"], files["background"])
    it = vox.phrases(*args, layout=2)
    next(it)
    with pytest.raises(vox.BusyError):
        vox.render(*args, layout=2)
    # Another library is free; another thread waits for the iterator.
    vox.render(files["hzscore"], files["bank"], files["background"], layout=2, library="dryvox")
    done = threading.Event()
    t = threading.Thread(target=lambda: (vox.render(*args, layout=2), done.set()))
    t.start()
    assert not done.wait(0.3)
    rest = list(it)
    assert len(rest) == 2
    t.join(10)
    assert done.is_set()
    vox.render(*args, layout=2)  # free again


def test_closing_a_phrase_iterator_lets_the_library_go(files):
    args = (files["score"], files["bank"], files["background"])
    with vox.phrases(*args, layout=2) as it:
        next(it)
    vox.render(*args, layout=2)
    it = vox.phrases(*args, layout=2)
    del it
    vox.render(*args, layout=2)


# ---------------------------------------------------------------------------
# render_many


def test_render_many_returns_the_results_in_order(files):
    jobs = [dict(score=str(files["score"]), bank=str(files["bank"]), background=str(files["background"]),
                 **transposed(k)) for k in range(8)]
    results = vox.render_many(jobs, processes=2)
    for job, got in zip(jobs, results):
        assert np.array_equal(got.samples, vox.render(**job).samples)
    assert vox.render_many([]) == []


def test_render_many_raises_with_the_failing_jobs_index(files):
    good = dict(score=str(files["score"]), bank=str(files["bank"]), background=str(files["background"]), layout=2)
    jobs = [good, good, dict(good, score=str(files["dir"] / "missing.bin")), good]
    with pytest.raises(vox.JobError) as e:
        vox.render_many(jobs, processes=2)
    assert e.value.index == 2
    assert isinstance(e.value.error, vox.Error) and "missing.bin" in str(e.value.error)
    assert e.value.__cause__ is e.value.error
    # The pool that vox keeps goes on serving, and starts again after shutdown.
    assert len(vox.render_many([good, good], processes=2)) == 2
    vox.shutdown()
    assert len(vox.render_many([good], processes=2)) == 1


def test_render_many_runs_on_a_given_executor(files):
    job = dict(score=str(files["score"]), bank=str(files["bank"]), background=str(files["background"]), layout=2)
    blocks = dict(blocks="note 9 0 A4@20 phrase\n", bank=str(files["bank"]),
                  background=str(files["background"]), layout=2)
    with concurrent.futures.ThreadPoolExecutor(2) as pool:
        a, b = vox.render_many([job, blocks], executor=pool)
    assert np.array_equal(a.samples, vox.render(**job).samples)
    assert b.library == "blockvox" and len(b.phrases) == 1
