#!/usr/bin/env python3
"""Steps per second of the Python package: Env.step from Python, VecEnv.step on 1, 2, 4, 8 and all
cores, and the engine's own Step in C++ on the same moves, so that the package's overhead shows.

    PYTHONPATH=build/python /usr/bin/python3 bench/python_bench.py [--steps N] [--games N]
        [--calls N] [--threads 1,2,4] [--reps N]

The labyrinth is a generated field of 50 x 50 at vis 5 with 10% walls and 5% blocks, the same on
every machine.  The policy is a walker: forward when the view shows the front free, otherwise (and one time in four)
a turn.  Its moves are recorded in an untimed first pass and then replayed, so every figure
measures the same games.  No pass of the timed ones decides anything in Python but the end of a
game.  The batch's figures are medians of interleaved runs, each with the cores that the process
got meanwhile: on a machine that other work keeps busy it gets fewer than it has threads, and its
steps per CPU second are then the figure to compare.
"""

import argparse
import os
import statistics
import sys
import time

import numpy as np

import tavrik

SIZE, VIS = 50, 5


def labyrinth():
    return tavrik.generate("field", size=(SIZE, SIZE), vis=VIS, seed=1, walls=0.1, blocks=0.05)


def walker(front, r):
    """The walker's action for the codes of the cells in front and random numbers r in [0, 1)."""
    free = (front == tavrik.CLEAR) | (front == tavrik.EXIT)
    turn = 1 + (r * 12).astype(np.int64) % 3
    return np.where(free & (r >= 0.25), tavrik.FORWARD, turn)


def record_env_moves(board, steps):
    env = tavrik.Env(board, max_moves=10 ** 9)
    obs, _ = env.reset()
    rng = np.random.default_rng(1)
    r = rng.random(steps)
    actions = np.empty(steps, np.int64)
    for i in range(steps):
        a = int(walker(np.array(obs[VIS - 1, VIS]), r[i]))
        actions[i] = a
        obs, _, terminated, truncated, _ = env.step(a)
        if terminated or truncated:
            obs, _ = env.reset()
    return actions


def time_env(board, actions):
    env = tavrik.Env(board, max_moves=10 ** 9)
    env.reset()
    step, reset = env.step, env.reset
    moves = actions.tolist()
    t0 = time.perf_counter()
    for a in moves:
        _, _, terminated, truncated, _ = step(a)
        if terminated or truncated:
            reset()
    return len(moves) / (time.perf_counter() - t0)


def record_vec_moves(board, games, calls):
    vec = tavrik.VecEnv([board] * games, start="random", max_moves=1000, seed=5, threads=None)
    obs, _ = vec.reset(seed=5)
    rng = np.random.default_rng(2)
    actions = np.empty((calls, games), np.int64)
    for c in range(calls):
        actions[c] = walker(obs[:, VIS - 1, VIS], rng.random(games))
        obs = vec.step(actions[c])[0]
    return actions


def time_vec(vec, actions):
    """Steps per second of one replay of the recorded moves, and the cores that the process used
    meanwhile (its CPU time over the wall time: on a busy machine it gets less than its threads)."""
    vec.reset(seed=5)
    step = vec.step
    cpu0, t0 = time.process_time(), time.perf_counter()
    for a in actions:
        step(a)
    wall = time.perf_counter() - t0
    return actions.size / wall, (time.process_time() - cpu0) / wall


def scan_threads(board, actions, counts, reps):
    """{threads: ([steps/s], [cores used])} over reps interleaved replays per thread count, so
    that a change of the machine's load touches every count alike."""
    games = actions.shape[1]
    vecs = {t: tavrik.VecEnv([board] * games, start="random", max_moves=1000, seed=5, threads=t)
            for t in counts}
    runs = {t: ([], []) for t in counts}
    for _ in range(reps):
        for t in counts:
            rate, cores = time_vec(vecs[t], actions)
            runs[t][0].append(rate)
            runs[t][1].append(cores)
    return runs


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--steps", type=int, default=1_000_000, help="moves of the single game")
    parser.add_argument("--games", type=int, default=256, help="games of the batch")
    parser.add_argument("--calls", type=int, default=4000, help="steps of the batch")
    parser.add_argument("--threads", type=lambda t: [int(n) for n in t.split(",")],
                        default=[1, 2, 4, 8, len(os.sched_getaffinity(0))],
                        help="the thread counts of the batch, comma-separated (default 1,2,4,8 "
                             "and the cores this process may run on)")
    parser.add_argument("--reps", type=int, default=5, help="runs per thread count")
    args = parser.parse_args()
    board = labyrinth()
    cores = len(os.sched_getaffinity(0))
    load = os.getloadavg()[0]
    print(f"labyrinth {board.name}; {cores} cores, load average {load:.1f} "
          f"(figures of a busy machine are low)", flush=True)

    print("recording the walker's moves ...", flush=True)
    actions = record_env_moves(board, args.steps)
    engine = len(actions) / tavrik._tavrik._time_engine(board, board.start, actions)
    env = time_env(board, actions)
    overhead = (1 / env - 1 / engine) * 1e9
    print(f"engine Step alone (C++, 1 thread)     {engine:12,.0f} steps/s", flush=True)
    print(f"Env.step from Python                  {env:12,.0f} steps/s   "
          f"(target 300,000; {overhead:.0f} ns per step above the engine)", flush=True)

    print(f"recording {args.games} games x {args.calls} steps ...", flush=True)
    vec_actions = record_vec_moves(board, args.games, args.calls)
    counts = sorted({min(t, args.games) for t in args.threads})
    print(f"VecEnv.step, {args.games} games, medians of {args.reps} runs "
          f"(target 3,000,000 steps/s on all cores):", flush=True)
    runs = scan_threads(board, vec_actions, counts, args.reps)
    for t in counts:
        rates, cores = runs[t]
        rate, used = statistics.median(rates), statistics.median(cores)
        print(f"  {t:3d} threads {rate:12,.0f} steps/s   (runs {min(rates):,.0f} .. "
              f"{max(rates):,.0f}; {used:.2f} cores used, {rate / used:,.0f} steps per CPU second)",
              flush=True)
    print(f"load average now {os.getloadavg()[0]:.1f}", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
