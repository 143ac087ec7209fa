# SPDX-License-Identifier: MIT
"""Many renders over a pool of processes: one engine per process."""
from __future__ import annotations

import atexit
import concurrent.futures
import multiprocessing
import os
import threading
from concurrent.futures.process import BrokenProcessPool
from typing import Any, List, Mapping, Optional, Sequence, Tuple

from .errors import JobError

__all__ = ["render_many", "shutdown"]


def _run(job: Mapping[str, Any]) -> Any:
    import vox

    if not isinstance(job, Mapping):
        raise TypeError(f"a job is a dict of render()'s arguments, not {type(job).__name__}")
    args = dict(job)
    if "blocks" in args:
        return vox.render_blocks(**args)
    return vox.render(**args)


def _guarded(job: Mapping[str, Any]) -> Tuple[bool, Any]:
    """A job's result, or the exception it raised, as a value: the pool then
    keeps going, and the caller learns which job failed."""
    try:
        return True, _run(job)
    except Exception as e:  # every failure goes back to the caller
        return False, e


def _context() -> multiprocessing.context.BaseContext:
    # forkserver: the workers fork from a clean server process that has
    # imported vox and numpy once, so they start in milliseconds without
    # inheriting the caller's threads and locks (fork's hazard).
    if "forkserver" in multiprocessing.get_all_start_methods():
        ctx = multiprocessing.get_context("forkserver")
        ctx.set_forkserver_preload(["vox"])
        return ctx
    return multiprocessing.get_context("spawn")


# The pools render_many made, by their size, kept for the next call: a pool
# takes tens of milliseconds to start, as long as dozens of short renders.
_pools: dict = {}
_pools_lock = threading.Lock()


def _pool(workers: int) -> concurrent.futures.ProcessPoolExecutor:
    with _pools_lock:
        pool = _pools.get(workers)
        if pool is None:
            pool = concurrent.futures.ProcessPoolExecutor(max_workers=workers, mp_context=_context())
            _pools[workers] = pool
        return pool


def _drop(workers: int, pool: concurrent.futures.Executor) -> None:
    with _pools_lock:
        if _pools.get(workers) is pool:
            del _pools[workers]
    pool.shutdown(wait=False, cancel_futures=True)


@atexit.register
def shutdown() -> None:
    """End the worker processes that :func:`render_many` keeps."""
    with _pools_lock:
        pools = list(_pools.values())
        _pools.clear()
    for pool in pools:
        pool.shutdown(wait=True, cancel_futures=True)


def _cores() -> int:
    """The cores this process may run on (a container or taskset may allow
    fewer than the machine has)."""
    try:
        return len(os.sched_getaffinity(0)) or 1
    except (AttributeError, OSError):
        return os.cpu_count() or 1


def render_many(jobs: Sequence[Mapping[str, Any]], processes: Optional[int] = None, *,
                executor: Optional[Any] = None,
                chunksize: Optional[int] = None) -> List[Any]:
    """Render many jobs over a pool of processes; the results come back in order.

    Each engine library is one engine per process (see ``help(vox)``), so
    processes are how renders use every core: each worker renders its jobs
    one after another.

    Args:
        jobs: one dict per render, holding the keyword arguments of
            :func:`vox.render` (``score``, ``bank``, ``background`` and any
            options), or of :func:`vox.render_blocks` when it has
            ``blocks``. Paths are read by the workers; bytes travel with
            the job.
        processes: the workers of the pool vox makes (default: one per
            core this process may run on). vox keeps the pool for the next call
            with as many processes, until :func:`vox.shutdown` or the end
            of the interpreter.
        executor: where to run the jobs instead of vox's own pool: any
            object whose ``map(fn, jobs)`` gives the results in order, as
            a :class:`concurrent.futures.Executor` does. This is how the
            same call goes beyond one machine: Dask's
            ``distributed.Client(...).get_executor()``, or Ray's
            ``ray.util.multiprocessing.Pool()``, whose workers have the
            wheel installed. The executor stays open for the caller.
        chunksize: jobs sent to a worker at a time (default, for vox's
            pool: about a quarter of each worker's share, for few round
            trips with an even finish), passed on to ``executor.map``.

    Returns:
        One :class:`vox.Rendering` per job, in the order of ``jobs``.

    Raises:
        JobError: a job failed; ``e.index`` is its place in ``jobs`` and
            ``e.error`` (also ``e.__cause__``) its own exception. The first
            failing job in order is the one raised; the jobs after it are
            not waited for.
    """
    jobs = list(jobs)
    if not jobs:
        return []
    if executor is not None:
        extra = {"chunksize": chunksize} if chunksize else {}
        return _collect(executor.map(_guarded, jobs, **extra))
    workers = max(1, processes or _cores())
    size = chunksize or max(1, len(jobs) // (4 * workers))
    pool = _pool(workers)
    try:
        return _collect(pool.map(_guarded, jobs, chunksize=size))
    except (BrokenProcessPool, KeyboardInterrupt):
        # A worker died (killed, out of memory) or the caller gave up: the
        # next call starts a new pool.
        _drop(workers, pool)
        raise


def _collect(outcomes: Any) -> List[Any]:
    results = []
    try:
        for index, (ok, value) in enumerate(outcomes):
            if not ok:
                raise JobError(index, value) from value
            results.append(value)
    finally:
        # Closing map's generator cancels the jobs not yet started.
        close = getattr(outcomes, "close", None)
        if close is not None:
            close()
    return results
