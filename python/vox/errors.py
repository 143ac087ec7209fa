# SPDX-License-Identifier: MIT
"""The exceptions of the vox package.

Every exception vox raises derives from :class:`vox.Error`:

- :class:`FormatError` (also a :class:`ValueError`): a score, bank or
  blocks text, or a compiled file, that is not well formed; it carries the
  line number and the vox tool's message.
- :class:`EngineError`: an engine library returned a result code; it
  carries the library, the code, and the code's name and text from the
  engine's code table (``vox.errors.CODES``). Each name of the table has
  its own subclass, named as in the C headers
  (``vox.errors.SCOREVOX_BANK_OPEN``, ``vox.errors.VOX_BAD_PARAMS``), so
  that one code can be caught alone.
- :class:`OptionError` (also a :class:`ValueError`): an option's value that
  the vox tool would refuse, such as a rate outside 100 to 192000 or echo
  taps that reach past the echo tail.
- :class:`BusyError` (also a :class:`RuntimeError`): a thread asked for a
  library that it holds itself with an unfinished phrase iterator.
- :class:`JobError`: a job of :func:`vox.render_many` failed; it carries
  the job's index and the job's own exception (also as ``__cause__``).
- :class:`Error` itself: anything else the vox tool would refuse, such as
  an input file that is not what its place asks for.

All of them pickle, so that they cross from a worker process intact.
"""
from __future__ import annotations

from typing import List, Optional, Tuple

__all__ = ["Error", "FormatError", "OptionError", "EngineError", "BusyError", "JobError", "VoxWarning"]


class Error(Exception):
    """Something vox refused, with the message the vox tool gives."""

    def __init__(self, message: str) -> None:
        super().__init__(message)
        self.message = message

    def __reduce__(self):
        return (_rebuild, (type(self), self.__dict__))


def _rebuild(cls, state):
    e = cls.__new__(cls)
    Exception.__init__(e, state.get("message", ""))
    e.__dict__.update(state)
    return e


class FormatError(Error, ValueError):
    """A text or a compiled file that is not well formed.

    Attributes:
        name: what the text was called in the message (a file name, or
            ``"<score>"`` for a string).
        line: the line number (counted from 1), or None where the message
            names none (a compiled file's errors name a byte offset).
        reason: the message after ``name:line:``.
    """

    name: str
    line: Optional[int]
    reason: str

    def __init__(self, message: str, line: Optional[int] = None, reason: Optional[str] = None) -> None:
        super().__init__(message)
        if line:
            self.line, self.reason = line, reason if reason is not None else message
            self.name = message[: len(message) - len(self.reason)].rsplit(f":{line}: ", 1)[0]
        else:
            head, sep, rest = message.partition(": ")
            self.name, self.line, self.reason = (head, None, rest) if sep else ("", None, message)


class OptionError(Error, ValueError):
    """An option's value that the vox tool would refuse; the message names
    the argument (``rate: '50' is not a whole number in 100..192000``)."""


class EngineError(Error):
    """A result code from an engine library.

    Attributes:
        library: ``"scorevox"``, ``"dryvox"`` or ``"blockvox"``.
        code: the result code the library returned.
        name: the code's name in the library's header (``"SCOREVOX_BANK_OPEN"``),
            or None for a code the table does not name.
        text: what the code means, from the engine's code table.
    """

    library: str
    code: int
    name: Optional[str]
    text: str

    def __init__(self, message: str, library: str = "", code: int = 0,
                 name: Optional[str] = None, text: str = "") -> None:
        super().__init__(message)
        self.library, self.code, self.name, self.text = library, code, name, text


class BusyError(Error, RuntimeError):
    """The library is held by an unfinished render of the same thread."""


class JobError(Error):
    """A job of :func:`vox.render_many` failed.

    Attributes:
        index: the job's place in the list, counted from 0.
        error: the job's own exception (also the ``__cause__``).
    """

    index: int
    error: BaseException

    def __init__(self, index: int, error: BaseException) -> None:
        super().__init__(f"job {index}: {error}")
        self.index, self.error = index, error


# The engine's code table, one row per code or family of codes:
# (library, "loader" or "renderer", first, last, step, name, text).
CODES: List[Tuple[str, str, int, int, int, str, str]] = []


def _define_codes(rows: List[Tuple[str, str, int, int, int, str, str]]) -> None:
    """One subclass of EngineError per name of the code table, in this module."""
    CODES[:] = rows
    for _lib, _stage, _first, _last, _step, name, text in rows:
        if name not in globals():
            globals()[name] = type(name, (EngineError,), {"__doc__": f"{name}: {text}.", "__module__": __name__})
            __all__.append(name)


class VoxWarning(UserWarning):
    """A warning the vox tool would give, such as pitches that look like
    another unit than the library's."""


def _native(kind: str, message: str, library: str, code: int, name: Optional[str], text: str,
            line: int = 0, problem: str = "") -> Error:
    """The exception for an error of the extension module."""
    if kind == "format":
        return FormatError(message, line or None, problem if line else None)
    if kind == "option":
        return OptionError(message)
    if kind == "busy":
        return BusyError(message)
    if kind == "engine":
        cls = globals().get(name, EngineError) if name else EngineError
        return cls(message, library, code, name, text)
    return Error(message)
