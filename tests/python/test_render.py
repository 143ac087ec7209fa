# SPDX-License-Identifier: MIT
# vox.render and vox.render_blocks against `vox render` and `vox render-blocks`:
# the same inputs and options give the same WAV bytes (compared by SHA-256),
# the same captions and the same warnings.
import hashlib
from pathlib import Path

import numpy as np
import pytest

import vox


def sha(b: bytes) -> str:
    return hashlib.sha256(b).hexdigest()


# (name, score key, background key, tool options, Python options)
CASES = [
    ("demo", "score", "background", ["-l", "2", "--echo", "2205:0.35,4410:0.2"],
     dict(layout=2, echo=[(2205, 0.35), (4410, 0.2)])),
    ("no echo", "score", "background", ["-l", "2"], dict(layout=2)),
    ("transposed, envelope 3, no background", "score", "background",
     ["-l", "2", "-t", "3/2", "-e", "3", "-w", "0", "--echo", "1000:0.5"],
     dict(layout=2, transpose=(3, 2), envelope=3, weight=0, echo=[(1000, 0.5)])),
    ("transposed down, three taps", "score", "background",
     ["-l", "2", "-t", "-2/3", "-e", "4", "-w", "7", "--echo", "300:0.6,700:0.3,50:0.9"],
     dict(layout=2, transpose=(-2, 3), envelope=4, weight=7, echo=[(300, 0.6), (700, 0.3), (50, 0.9)])),
    ("dryvox", "hzscore", "background", ["--dry", "-l", "2", "-e", "1"], dict(library="dryvox", layout=2, envelope=1)),
    ("44100 Hz", "score", "bg44", ["-l", "2", "-r", "44100", "--echo", "4410:0.35"],
     dict(layout=2, rate=44100, echo=[(4410, 0.35)])),
    ("forced background at another rate", "score", "bg44", ["-l", "2", "--force"], dict(layout=2, force=True)),
]


@pytest.mark.parametrize("name,score,bg,args,opts", CASES, ids=[c[0] for c in CASES])
def test_render_equals_the_tool(tool, files, tmp_path, name, score, bg, args, opts):
    out, caps = tmp_path / "out.wav", tmp_path / "out.vtt"
    r = tool.run("render", files[score], "-b", files["bank"], "-g", files[bg], *args, "-c", caps, "-o", out)
    got = vox.render(files[score], files["bank"], files[bg], **opts)
    assert sha(got.wav()) == sha(out.read_bytes())
    assert got.caption_file() == caps.read_text()
    assert got.warnings == tool.warnings(r)
    assert got.samples.dtype == np.int16
    assert got.phrases[-1][1] == len(got.samples)
    assert got.peak == int(np.abs(got.samples.astype(np.int32)).max())


def test_captions_that_are_not_utf8_read_as_the_tools(tool, files, tmp_path):
    # \xE9 is e-acute in Latin-1 and no UTF-8: the caption files show U+FFFD.
    (tmp_path / "c.vxs").write_bytes(b'caption "caf\xe9"\nrest 10 phrase\nend\n')
    tool.run("score", "compile", tmp_path / "c.vxs", "-o", tmp_path / "c.bin")
    got = vox.render(tmp_path / "c.bin", files["bank"], files["background"], layout=2)
    assert got.captions[0].text == "caf\ufffd" and got.captions[0].raw == b"caf\xe9"
    for fmt in ("vtt", "srt"):
        tool.run("render", tmp_path / "c.bin", "-b", files["bank"], "-g", files["background"], "-l", "2",
                 "-c", tmp_path / f"c.{fmt}", "-o", tmp_path / "c.wav")
        assert got.caption_file(fmt).encode("utf-8") == (tmp_path / f"c.{fmt}").read_bytes()


def test_inputs_as_bytes_render_the_same(files):
    by_path = vox.render(files["score"], files["bank"], files["background"], layout=2)
    by_bytes = vox.render(Path(files["score"]).read_bytes(), Path(files["bank"]).read_bytes(),
                          Path(files["background"]).read_bytes(), layout=2)
    assert sha(by_path.wav()) == sha(by_bytes.wav())


def test_the_demo_from_its_sources_equals_demo_wav(demo, source):
    """The demo made in Python from demo/'s texts and the generated recording,
    as demo/render.sh makes it with the tool."""
    background = vox.import_background(demo / "background-source.wav", 22050)
    bank = vox.compile_bank((source / "demo" / "bank.vxb").read_text())
    score = vox.compile_score((source / "demo" / "demo.vxs").read_text())
    assert background == (demo / "background.wav").read_bytes()
    assert bank == (demo / "bank.bin").read_bytes()
    assert score == (demo / "demo.score").read_bytes()
    song = vox.render(score, bank, background, layout=2, rate=22050, envelope=0, weight=2,
                      echo=[(2205, 0.35), (4410, 0.2)])
    assert sha(song.wav()) == sha((demo / "demo.wav").read_bytes())
    assert song.caption_file("vtt") == (demo / "demo.vtt").read_text()
    # 180 cs (rest 20, a note of 40 + 10 + 30 + 10 + 60, rest 10), 240 cs
    # (notes of 30 + 20 + 30 and 40 + 10 + 20 + 10 + 60, rest 20) and 200 cs
    # (a note of 20 + 40 + 80, rest 60), at 22050 Hz
    assert song.phrases == [(0, 39690), (39690, 92610), (92610, 136710)]
    assert [(c.start_time, c.end_time) for c in song.captions] == [(0.0, 1.8), (1.8, 4.2), (4.2, 6.2)]
    assert song.captions[0].text == "vox: a wavetable voice over a soft background"


def blocks_text():
    return ("# three blocks in hertz\n"
            "note 9 0 A4@20 >10 E5@20 phrase\n"
            "\n"
            "rest 5 note 7 2 220@30 phrase\n"
            "note 8 1 C5@10 >5 G4@10\n")


@pytest.mark.parametrize("form", ["text", "path", "arrays"])
def test_render_blocks_equals_the_tool(tool, files, tmp_path, form):
    text = blocks_text()
    (tmp_path / "blocks.txt").write_text(text)
    out = tmp_path / "out.wav"
    r = tool.run("render-blocks", tmp_path / "blocks.txt", "-b", files["bank"], "-g", files["background"],
                 "-l", "2", "--echo", "2205:0.4", "-o", out)
    blocks = {"text": text, "path": tmp_path / "blocks.txt", "arrays": vox.compile_blocks(text)}[form]
    got = vox.render_blocks(blocks, files["bank"], files["background"], layout=2, echo=[(2205, 0.4)])
    assert sha(got.wav()) == sha(out.read_bytes())
    assert len(got.phrases) == 3
    assert got.library == "blockvox"
    if form == "path":  # the messages name the same file
        assert got.warnings == tool.warnings(r)


def test_a_bad_text_of_blocks_raises_a_format_error(files):
    with pytest.raises(vox.FormatError) as e:
        vox.render_blocks("rest 3 phrase\nnote 9 0 nonsense\n", files["bank"], files["background"], layout=2)
    assert e.value.line == 2 and str(e.value).startswith("blocks.txt:2: ")


def test_render_blocks_takes_one_array_or_rows(files):
    one = vox.compile_blocks("note 9 0 A4@20 >10 E5@20 phrase\n")[0]
    opts = dict(layout=2, echo=[(2205, 0.4)])
    by_list = vox.render_blocks([one, one], files["bank"], files["background"], **opts)
    by_rows = vox.render_blocks(np.stack([one, one]), files["bank"], files["background"], **opts)
    assert np.array_equal(by_list.samples, by_rows.samples) and len(by_rows.phrases) == 2
    alone = vox.render_blocks(one, files["bank"], files["background"], **opts)
    assert np.array_equal(alone.samples, by_list.phrase(0))
    with pytest.raises(vox.OptionError):
        vox.render_blocks([one.astype(np.float32)], files["bank"], files["background"], **opts)


def test_phrases_yield_the_render_one_phrase_at_a_time(files):
    opts = dict(layout=2, echo=[(2205, 0.35), (4410, 0.2)])
    whole = vox.render(files["score"], files["bank"], files["background"], **opts)
    with vox.phrases(files["score"], files["bank"], files["background"], **opts) as it:
        assert it.count == 3 and it.total == len(whole.samples)
        parts = list(it)
    assert [p.index for p in parts] == [0, 1, 2]
    assert [(p.start, p.start + len(p.samples)) for p in parts] == whole.phrases
    assert np.array_equal(np.concatenate([p.samples for p in parts]), whole.samples)
    assert it.captions == whole.captions
    assert it.warnings == whole.warnings


def test_warnings_name_the_same_problems_as_the_tool(tool, files, tmp_path):
    # A note above half the sample rate, on a background at another rate, forced.
    (tmp_path / "w.vxs").write_text("unit hz\nnote 9 0 15000@10 phrase\nend\n")
    tool.run("score", "compile", tmp_path / "w.vxs", "-o", tmp_path / "w.bin")
    r = tool.run("render", tmp_path / "w.bin", "-b", files["bank"], "-g", files["bg44"], "-l", "2",
                 "--dry", "--force", "-o", tmp_path / "w.wav")
    got = vox.render(tmp_path / "w.bin", files["bank"], files["bg44"], layout=2, library="dryvox", force=True)
    assert got.warnings == tool.warnings(r)
    assert len(got.warnings) >= 2
