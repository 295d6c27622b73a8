#!/usr/bin/env python3
"""A random agent in the tavrik environment: the smallest complete use of the package.

Usage (from the top of the project, after `make build`):
    PYTHONPATH=build/python /usr/bin/python3 examples/python/random_agent.py [LABYRINTH]
        [--episodes N] [--max-moves N] [--seed S]

Without LABYRINTH it plays a small labyrinth of its own.  Every episode starts on a fresh copy
of the labyrinth; the agent picks one of the moves that are legal now at random
(info["action_mask"]; with --any, one of all six) and the episode ends at an exit or an illegal
move (terminated) or at the move limit (truncated).  It prints one line per episode and the board
as the last episode left it.
"""

import argparse
import sys

import tavrik

SMALL = """9 7 3
ZZZZZZZZZ
Z...#...Z
Z.B.#.B.x
Z...#...Z
Z.>.....Z
Z.....B.Z
ZZZZxZZZZ
"""


def main():
    parser = argparse.ArgumentParser(description="A random agent in the tavrik environment.")
    parser.add_argument("labyrinth", nargs="?", help="a labyrinth file (default: a small one)")
    parser.add_argument("--episodes", type=int, default=5)
    parser.add_argument("--max-moves", type=int, default=200)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--any", action="store_true", help="any of the six moves, legal or not")
    args = parser.parse_args()
    try:
        board = (tavrik.Board.load(args.labyrinth) if args.labyrinth
                 else tavrik.Board.parse(SMALL, "small"))
        env = tavrik.Env(board, max_moves=args.max_moves)
    except ValueError as e:
        print(f"random_agent.py: {e}", file=sys.stderr)
        return 3

    env.action_space.seed(args.seed)
    for episode in range(args.episodes):
        obs, info = env.reset(seed=args.seed + episode)
        total = 0.0
        while True:
            action = env.action_space.sample(mask=None if args.any else info["action_mask"])
            obs, reward, terminated, truncated, info = env.step(action)
            total += reward
            if terminated or truncated:
                break
        ending = "won" if info["won"] else "truncated" if truncated else "illegal move"
        print(f"episode {episode}: {ending} after {info['TotalMoves']} moves, "
              f"return {total:g}: {info['message']}")
    print(env.render("ansi"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
