# SPDX-License-Identifier: MIT
"""The engine's result codes by name and text (the engine's code table)."""
from __future__ import annotations

from typing import Optional, Tuple


def lookup(library: str, code: int) -> Tuple[Optional[str], str]:
    """The name and the text of a library's result code."""
    return None, ""
