# SPDX-License-Identifier: MIT
"""vox: the wavetable synthesis engine from Python.

Render a score into a numpy array::

    import vox
    song = vox.render("song.bin", "bank.bin", "background.wav", echo=[(2205, 0.35)])
    print(song.samples.shape, song.rate, song.warnings)

The text formats compile in memory (:func:`compile_score`,
:func:`compile_bank`, :func:`compile_blocks`, and back with
:func:`show_score`, :func:`show_bank`); :func:`import_background` makes
the background recording from a numpy array or any audio file. Everything
goes through the same code as the ``vox`` tool: the same messages, the
same warnings and, bit for bit, the same samples as ``vox render``.

The process rule
----------------
Each engine library (scorevox, dryvox, blockvox) keeps its state in
process-wide variables: one render at a time per library and process. vox
enforces it with one lock per library: a render holds its library from its
load to its last phrase, and a second thread that asks for the same library
waits (with the GIL released). Renders through different libraries run in
parallel threads, and every render releases the GIL while the engine works.
A :func:`phrases` iterator holds its library until it is exhausted, closed
or collected; the thread that holds one gets :class:`BusyError` if it asks
for the same library again, rather than waiting for itself.

To use every core, render in processes: :func:`render_many` takes a list of
jobs and runs them over a process pool (one engine per process), which it
keeps for later calls until :func:`shutdown`.

Each render loads its library afresh and lets it go at its end: the engine
keeps more between calls than a host can reset (the background's position,
for one), so a render starts from the state a new process starts from, as
``vox render`` does.

Inputs
------
Wherever a render takes a score, bank or background, it takes either the
file's contents as ``bytes`` (what :func:`compile_score`,
:func:`compile_bank` and :func:`import_background` return) or a path
(``str`` or :class:`os.PathLike`). Paths are read in place; contents are
written to a private temporary folder for the engine's loaders, which read
files, and the messages then name them ``score.bin``, ``bank.bin`` and
``background.wav``.
"""
from __future__ import annotations

import os
import tempfile
import warnings as _warnings
from dataclasses import dataclass, field
from typing import Any, List, Optional, Sequence, Tuple, Union

import numpy as np

from . import _vox, errors
from .errors import BusyError, EngineError, Error, FormatError, JobError, OptionError, VoxWarning

errors._define_codes(_vox.codes())
from ._batch import render_many, shutdown

try:
    from importlib.metadata import version as _version

    __version__ = _version("vox")
except Exception:  # pragma: no cover - not installed as a distribution
    __version__ = "unknown"

__all__ = [
    "compile_score", "show_score", "compile_bank", "show_bank", "compile_blocks",
    "import_background", "render", "render_blocks", "phrases", "render_many", "shutdown",
    "Rendering", "Phrase", "PhraseIterator", "Caption",
    "Error", "FormatError", "OptionError", "EngineError", "BusyError", "JobError", "VoxWarning",
]

PathLike = Union[str, "os.PathLike[str]"]
Source = Union[bytes, PathLike]
Taps = Sequence[Tuple[int, float]]

# ---------------------------------------------------------------------------
# The text formats


def compile_score(text: str, *, unit: str = "tenths", name: str = "<score>") -> bytes:
    """Compile score text into a binary score file, as ``vox score compile``.

    Args:
        text: the score text (see ``man 5 vox-score`` or ``vox help score``).
        unit: the pitch unit of the library that will play it, and of note
            names until the text says ``unit``: ``"tenths"`` of a hertz
            (scorevox) or ``"hz"`` (dryvox).
        name: what the messages call the text.

    Returns:
        The score file's bytes, for :func:`render` or to write to a file.

    Raises:
        FormatError: the text is not a well-formed score; ``e.line`` is the
            line and ``str(e)`` the vox tool's message (``<score>:3: ...``).

    Pitches that look like another unit than ``unit`` give a
    :class:`VoxWarning`.
    """
    data, notes = _vox.compile_score(text, unit, name)
    for w in notes:
        _warnings.warn(w, VoxWarning, stacklevel=2)
    return data


def show_score(data: Source, *, offset: int = 0, name: Optional[str] = None) -> str:
    """A binary score file as text, as ``vox score show``.

    Args:
        data: the score file's bytes, or its path.
        offset: the byte offset at which the score begins in the file.
        name: what the messages call the file (default: its path, or ``<score>``).

    Raises:
        FormatError: the file is not a well-formed score.
    """
    raw, label = _read(data, name, "<score>")
    return _vox.show_score(raw, offset, label)


def compile_bank(text: str, *, name: str = "<bank>") -> bytes:
    """Build a wavetable bank file from its text, as ``vox bank build``.

    Raises:
        FormatError: the text is not a well-formed bank.
    """
    return _vox.compile_bank(text, name)


def show_bank(data: Source, *, layout: int = 0, name: Optional[str] = None) -> str:
    """A bank file as text, as ``vox bank show``.

    Args:
        data: the bank file's bytes, or its path.
        layout: the bank layout 0 to 4 (layout 2 reads 5 sets, the others 11).

    Raises:
        FormatError: the file is not a bank of that layout.
    """
    raw, label = _read(data, name, "<bank>")
    return _vox.show_bank(raw, layout, label)


def compile_blocks(text: str, *, name: str = "<blocks>") -> List[np.ndarray]:
    """Compile a text of score blocks, one block per line, for blockvox.

    Returns:
        One ``int16`` array of words per block (blank and comment lines hold
        none), for :func:`render_blocks`.

    Raises:
        FormatError: a line is not a well-formed block.
    """
    blocks, _lines = _vox.compile_blocks(text, name)
    return blocks


# ---------------------------------------------------------------------------
# The background recording


def import_background(audio: Union[np.ndarray, Source], rate: Optional[int] = None, *,
                      audio_rate: Optional[int] = None, name: Optional[str] = None) -> bytes:
    """Make the background recording the loaders read, as ``vox background import``.

    The result is the canonical WAV file: 16-bit mono PCM with a 44-byte
    header. Channels are mixed down to one, the rate is converted with
    libsamplerate's best sinc converter when it differs, and the samples
    are rounded and clipped to 16 bits: the same code as the tool's.

    Args:
        audio: a numpy array of shape ``(n,)`` (mono) or ``(n, channels)``
            (frames by channels; stereo is ``(n, 2)``), of any integer or
            floating dtype: integers are full-scale PCM of their width
            (``uint8`` centred on 128), floats span -1.0 to 1.0. Or an
            audio file that libsndfile reads (WAV, FLAC, Ogg, AIFF, ...),
            by its path or as its bytes.
        rate: the background's sample rate, that of the renders it is for;
            None keeps the input's rate.
        audio_rate: the array's sample rate (default: ``rate``); files say
            their own.
        name: what the messages call the input.

    Returns:
        The WAV file's bytes, for :func:`render` or to write to a file.

    Raises:
        Error: the input is not audio, or is too short (fewer than 500
            samples after conversion) or too long for a background.
    """
    if isinstance(audio, np.ndarray):
        inrate = audio_rate if audio_rate is not None else rate
        if inrate is None:
            raise ValueError("import_background: give rate (or audio_rate) for an array")
        source: Any = _floatwav(audio, int(inrate))
        label = name or "<array>"
    elif isinstance(audio, (bytes, bytearray, memoryview)):
        source, label = bytes(audio), name or "<audio>"
    else:
        source = os.fspath(audio)
        label = name or source
    wav, *_info = _vox.import_audio(source, label, int(rate or 0))
    return wav


def _floatwav(a: np.ndarray, rate: int) -> bytes:
    """The array as a 64-bit float WAV file, which libsndfile reads exactly."""
    if a.ndim == 1:
        a = a[:, None]
    if a.ndim != 2 or a.shape[1] < 1:
        raise ValueError(f"import_background: an array of shape {a.shape} is not (n,) or (n, channels)")
    if a.dtype.kind == "b" or a.dtype.kind not in "iuf":
        raise ValueError(f"import_background: arrays of {a.dtype} are not audio")
    if a.dtype.kind == "f":
        x = a.astype("<f8")
    else:
        bits = a.dtype.itemsize * 8
        centre = 2 ** (bits - 1) if a.dtype.kind == "u" else 0
        x = (a.astype(np.float64) - centre) / float(2 ** (bits - 1))
        x = x.astype("<f8")
    data = np.ascontiguousarray(x).tobytes()
    ch = a.shape[1]
    import struct
    fmt = struct.pack("<HHIIHH", 3, ch, rate, rate * ch * 8, ch * 8, 64)
    return (b"RIFF" + struct.pack("<I", 4 + 8 + len(fmt) + 8 + len(data)) + b"WAVE"
            + b"fmt " + struct.pack("<I", len(fmt)) + fmt
            + b"data" + struct.pack("<I", len(data)) + data)


# ---------------------------------------------------------------------------
# Renders


@dataclass(frozen=True)
class Caption:
    """A caption of the score with the time at which it shows.

    ``start`` and ``end`` count samples of the render; ``start_time`` and
    ``end_time`` are the same in seconds. A caption shows until the next
    one, the last until the end of the render. ``text`` is the caption as
    UTF-8 (bytes that are not become U+FFFD); ``raw`` its bytes.
    """

    start: int
    end: int
    text: str
    start_time: float
    end_time: float
    # The caption's bytes as the score holds them, for the caption files.
    raw: bytes = field(default=b"", repr=False, compare=False)


@dataclass(frozen=True)
class Rendering:
    """What a render gives: the samples and what the tool would report.

    Attributes:
        samples: the 16-bit mono samples, a numpy ``int16`` array.
        rate: their sample rate.
        phrases: ``(start, stop)`` of each phrase in ``samples``.
        captions: the score's captions with their times (none for blocks).
        warnings: the warnings ``vox render`` would print, in its words.
        peak: the largest magnitude of a sample.
        library: the library that rendered it.
    """

    samples: np.ndarray
    rate: int
    phrases: List[Tuple[int, int]]
    captions: List[Caption] = field(default_factory=list)
    warnings: List[str] = field(default_factory=list)
    peak: int = 0
    library: str = "scorevox"

    @property
    def duration(self) -> float:
        """The length in seconds."""
        return len(self.samples) / self.rate

    def phrase(self, k: int) -> np.ndarray:
        """The samples of phrase ``k`` (counted from 0), a view."""
        start, stop = self.phrases[k]
        return self.samples[start:stop]

    def wav(self) -> bytes:
        """The WAV file ``vox render`` writes: 44-byte header, then the samples."""
        return _vox.wav_header(len(self.samples), self.rate) + self.samples.astype("<i2").tobytes()

    def caption_file(self, format: str = "vtt") -> str:
        """The captions as a WebVTT (``"vtt"``) or SubRip (``"srt"``) file, as ``vox render -c``.

        Caption bytes that are not UTF-8 show as U+FFFD, as in the tool's
        file. The tool warns of them when it writes the file; here,
        ``Caption.raw`` keeps the bytes beside ``Caption.text``.
        """
        if format not in ("vtt", "srt"):
            raise ValueError(f"caption_file: format '{format}' is not vtt or srt")
        caps = [(c.start, c.end, c.raw or c.text.encode("utf-8")) for c in self.captions]
        return _vox.caption_file(caps, self.rate, format == "srt").decode("utf-8")


@dataclass(frozen=True)
class Phrase:
    """One phrase of a :func:`phrases` iteration.

    Attributes:
        index: the phrase's number, counted from 0.
        start: the sample at which it begins in the whole render.
        samples: its samples, a numpy ``int16`` array.
    """

    index: int
    start: int
    samples: np.ndarray


def _read(data: Source, name: Optional[str], default: str) -> Tuple[bytes, str]:
    if isinstance(data, (bytes, bytearray, memoryview)):
        return bytes(data), name or default
    path = os.fspath(data)
    with open(path, "rb") as f:
        return f.read(), name or path


class _Inputs:
    """The render's files: paths as given, contents in a private folder."""

    def __init__(self) -> None:
        self._dir: Optional[tempfile.TemporaryDirectory] = None

    def path(self, source: Source, filename: str, what: str) -> str:
        if isinstance(source, (bytes, bytearray, memoryview)):
            if self._dir is None:
                self._dir = tempfile.TemporaryDirectory(prefix="vox-")
            p = os.path.join(self._dir.name, filename)
            with open(p, "wb") as f:
                f.write(source)
            return p
        if isinstance(source, np.ndarray):
            raise TypeError(f"{what}: an array is not a file; make it one with "
                            f"{'vox.import_background' if what == 'background' else 'vox.compile_' + what}")
        try:
            return os.fspath(source)
        except TypeError:
            raise TypeError(f"{what}: give the file's bytes or its path, not {type(source).__name__}") from None

    def tidy(self, e: Error) -> Error:
        """The error with the private folder left out of its message."""
        if self._dir is not None:
            prefix = self._dir.name + os.sep
            for k, v in list(vars(e).items()):
                if isinstance(v, str):
                    setattr(e, k, v.replace(prefix, ""))
            e.args = tuple(a.replace(prefix, "") if isinstance(a, str) else a for a in e.args)
        return e

    def close(self) -> None:
        if self._dir is not None:
            self._dir.cleanup()
            self._dir = None


_LIBDIR = os.path.dirname(os.path.abspath(__file__))


def _libpath(lib: str) -> str:
    """The bundled library, else the one the dynamic loader finds."""
    bundled = os.path.join(_LIBDIR, f"lib{lib}.so.1")
    return bundled if os.path.exists(bundled) else ""


def _settings(library: str, inputs: _Inputs, bank: Source, background: Source, rate: int,
              envelope: int, weight: int, echo: Optional[Taps], transpose: Tuple[int, int],
              layout: int, force: bool) -> "_vox.Settings":
    if library not in ("scorevox", "dryvox", "blockvox"):
        raise ValueError(f"library: '{library}' is not scorevox, dryvox or blockvox")
    s = _vox.Settings()
    s.lib = library
    s.libpath = _libpath(library)
    s.bank = inputs.path(bank, "bank.bin", "bank")
    s.background = inputs.path(background, "background.wav", "background")
    s.rate, s.envelope, s.weight, s.layout, s.force = int(rate), int(envelope), int(weight), int(layout), bool(force)
    s.echo = [(int(d), float(g)) for d, g in (echo or [])]
    num, den = transpose
    s.transnum, s.transden = int(num), int(den)
    return s


def _open(settings_of, *args) -> Tuple["_vox.Render", _Inputs]:
    inputs = _Inputs()
    try:
        return _vox.Render(settings_of(inputs, *args)), inputs
    except Error as e:
        inputs.tidy(e)
        inputs.close()
        raise e from None
    except BaseException:
        inputs.close()
        raise


def _score_settings(inputs: _Inputs, score: Source, bank: Source, background: Source, library: str,
                    rate: int, envelope: int, weight: int, echo: Optional[Taps],
                    transpose: Tuple[int, int], layout: int, offset: int, force: bool) -> "_vox.Settings":
    if library not in ("scorevox", "dryvox"):
        raise ValueError(f"library: '{library}' does not play score files (scorevox or dryvox; "
                         "blockvox plays blocks: vox.render_blocks)")
    s = _settings(library, inputs, bank, background, rate, envelope, weight, echo, transpose, layout, force)
    s.score = inputs.path(score, "score.bin", "score")
    s.offset = int(offset)
    return s


def _captions(native: "_vox.Render") -> List[Caption]:
    r = native.rate
    return [Caption(int(s), int(e), t.decode("utf-8", "replace"), s / r, e / r, t) for s, e, t in native.captions()]


def _finish(native: "_vox.Render", inputs: _Inputs, library: str, samples: np.ndarray,
            ends: List[int]) -> Rendering:
    warnings, peak, _jumps = native.summary()
    starts = [0] + ends[:-1]
    result = Rendering(samples=samples, rate=native.rate, phrases=list(zip(starts, ends)),
                       captions=_captions(native), warnings=[_tidytext(inputs, w) for w in warnings],
                       peak=peak, library=library)
    return result


def _tidytext(inputs: _Inputs, text: str) -> str:
    if inputs._dir is None:
        return text
    return text.replace(inputs._dir.name + os.sep, "")


def _whole(native: "_vox.Render", inputs: _Inputs, library: str) -> Rendering:
    try:
        samples, ends = native.rest()
        return _finish(native, inputs, library, samples, list(ends))
    except Error as e:
        raise inputs.tidy(e) from None
    finally:
        native.close()
        inputs.close()


def render(score: Source, bank: Source, background: Source, *, library: str = "scorevox",
           rate: int = 22050, envelope: int = 0, weight: int = 2, echo: Optional[Taps] = None,
           transpose: Tuple[int, int] = (1, 1), layout: int = 0, offset: int = 0,
           force: bool = False) -> Rendering:
    """Render a score file, as ``vox render`` does, into memory.

    The same inputs and options give, bit for bit, the samples that
    ``vox render`` writes, with the same captions and warnings. The
    defaults are the tool's.

    Args:
        score: the score file (from :func:`compile_score`), as bytes or a path.
        bank: the wavetable bank (from :func:`compile_bank`), as bytes or a path.
        background: the background recording (from :func:`import_background`),
            as bytes or a path; a canonical 16-bit mono WAV at ``rate``.
        library: ``"scorevox"`` (pitches in tenths of a hertz, echo,
            transposition) or ``"dryvox"`` (pitches in hertz, no echo).
        rate: the sample rate.
        envelope: the envelope type, 0 to 4.
        weight: the background's weight in the mix; the tone weighs 10.
        echo: the echo taps as ``(delay, gain)`` pairs, delays in samples:
            tap 0 at the first delay, tap t at the first delay plus delays
            0..t-1; each tap keeps 1 - gain of the sound. None: no echo.
        transpose: the transposition ratio ``(num, den)``, 16-bit terms.
        layout: the bank layout 0 to 4 (layout 2 reads 5 sets, the others 11).
        offset: the byte offset of the score in its file.
        force: play a background that is not canonical at ``rate``, with a
            warning, as ``--force``.

    Returns:
        A :class:`Rendering`: samples, phrase boundaries, captions, warnings.

    Raises:
        EngineError: a loader or renderer returned a result code.
        Error: an input is not what its place asks for (the message says
            how to make it so), or the options cannot be played.
        BusyError: this thread holds the library with an unfinished
            :func:`phrases` iterator.

    The render holds its library's lock (see the process rule in
    ``help(vox)``) and releases the GIL while the engine works.
    """
    native, inputs = _open(_score_settings, score, bank, background, library, rate, envelope, weight,
                           echo, transpose, layout, offset, force)
    return _whole(native, inputs, library)


def _block_settings(inputs: _Inputs, blocks: Union[str, "os.PathLike[str]", Sequence[np.ndarray]],
                    bank: Source, background: Source, rate: int, envelope: int, weight: int,
                    echo: Optional[Taps], layout: int, force: bool) -> "_vox.Settings":
    s = _settings("blockvox", inputs, bank, background, rate, envelope, weight, echo, (1, 1), layout, force)
    if isinstance(blocks, str):
        s.blocksfile = inputs.path(blocks.encode("utf-8"), "blocks.txt", "blocks")
    elif isinstance(blocks, os.PathLike):
        s.blocksfile = os.fspath(blocks)
    else:
        if isinstance(blocks, np.ndarray) and blocks.ndim == 1:
            blocks = [blocks]  # one block
        s.blockwords = [_words(b) for b in blocks]
        s.blocksname = "blocks"
    return s


def _words(block: Any) -> np.ndarray:
    a = np.asarray(block)
    if a.ndim != 1 or a.dtype.kind not in "iu" or (a.size and (a.min() < -32768 or a.max() > 32767)):
        raise OptionError(f"blocks: a block is a 1-D array of 16-bit words, not {a.dtype} of shape {a.shape}")
    return a.astype(np.int16)


def render_blocks(blocks: Union[str, "os.PathLike[str]", Sequence[np.ndarray]], bank: Source,
                  background: Source, *, rate: int = 22050, envelope: int = 0, weight: int = 2,
                  echo: Optional[Taps] = None, layout: int = 0, force: bool = False) -> Rendering:
    """Render score blocks through blockvox, one call per block, as ``vox render-blocks``.

    Args:
        blocks: a text of blocks (a ``str``, one block per line; see
            ``vox help blocks``), a text file of blocks (an
            :class:`os.PathLike` such as :class:`pathlib.Path`), or blocks
            already compiled: a sequence of ``int16`` arrays of words (from
            :func:`compile_blocks`), a 2-D array whose rows are blocks, or
            a 1-D array holding one block.
        bank, background, rate, envelope, weight, echo, layout, force: as
            for :func:`render`.

    Returns:
        A :class:`Rendering`, one phrase per block played.

    Raises:
        FormatError: a line of the text is not a well-formed block.
        EngineError, Error, BusyError: as for :func:`render`.
    """
    native, inputs = _open(_block_settings, blocks, bank, background, rate, envelope, weight, echo,
                           layout, force)
    return _whole(native, inputs, "blockvox")


class PhraseIterator:
    """The phrases of one render, one at a time (from :func:`phrases`).

    It holds its library from its creation until it is exhausted, closed
    (:meth:`close`, or the end of a ``with`` block) or collected.

    Attributes:
        count: the phrases the render will give.
        total: the samples of the whole render.
        rate: the sample rate.
        captions: the captions with their times, once the last phrase is out.
        warnings: the warnings so far; the warnings about the result join
            them once the last phrase is out.
        peak: the largest magnitude of a sample so far (after the last phrase).
    """

    def __init__(self, native: "_vox.Render", inputs: _Inputs) -> None:
        self._native: Optional["_vox.Render"] = native
        self._inputs = inputs
        self.count: int = native.phrases
        self.total: int = native.total
        self.rate: int = native.rate
        self._at = 0
        self._index = 0
        self.captions: List[Caption] = []
        self.peak = 0
        self.warnings: List[str] = self._summary()

    def _summary(self) -> List[str]:
        assert self._native is not None
        warnings, self.peak, _jumps = self._native.summary()
        return [_tidytext(self._inputs, w) for w in warnings]

    def __iter__(self) -> "PhraseIterator":
        return self

    def __next__(self) -> Phrase:
        if self._native is None:
            raise StopIteration
        try:
            samples = self._native.next()
            if samples is None:
                self.captions = _captions(self._native)
                self.warnings = self._summary()
                self.close()
                raise StopIteration
        except Error as e:
            self.close()
            raise self._inputs.tidy(e) from None
        p = Phrase(self._index, self._at, samples)
        self._index += 1
        self._at += len(samples)
        return p

    def close(self) -> None:
        """Stop the render and let its library go."""
        if self._native is not None:
            self._native.close()
            self._native = None
            self._inputs.close()

    def __enter__(self) -> "PhraseIterator":
        return self

    def __exit__(self, *exc: object) -> None:
        self.close()

    def __del__(self) -> None:
        self.close()


def phrases(score: Source, bank: Source, background: Source, *, library: str = "scorevox",
            rate: int = 22050, envelope: int = 0, weight: int = 2, echo: Optional[Taps] = None,
            transpose: Tuple[int, int] = (1, 1), layout: int = 0, offset: int = 0,
            force: bool = False) -> PhraseIterator:
    """Render a score one phrase at a time, for long scores.

    Takes the arguments of :func:`render` and yields :class:`Phrase`
    objects; only one phrase is in memory at a time, and the phrases
    together are the samples :func:`render` returns. The iterator holds
    its library until it ends: use it in a ``with`` block, or close it, to
    let the library go early. Errors found before playing raise here;
    errors of a phrase raise from the iteration.

    Example::

        with vox.phrases("long.bin", "bank.bin", "bg.wav") as it:
            for p in it:
                sink.write(p.samples)
    """
    native, inputs = _open(_score_settings, score, bank, background, library, rate, envelope, weight,
                           echo, transpose, layout, offset, force)
    return PhraseIterator(native, inputs)
