#!/usr/bin/env python3
"""A simple policy against the built-in robot on generated labyrinths, each measured by the ratio
of its cost to the labyrinth's full-knowledge cost (what a robot that knew the whole board in
advance would pay).  The built-in robot is the baseline that a learning agent must beat.

Usage (from the top of the project, after `make build`):
    PYTHONPATH=build/python /usr/bin/python3 examples/python/compare_policies.py
        [--kind maze] [--size 21x21] [--vis 5] [--count 20] [--max-moves 5000]

The simple policy is the wall follower of examples/wall_follower.py, here fed with the
environment's observations instead of the test server's view lines.  A game it does not win
counts as lost; the ratios are over the games won.
"""

import argparse
import os
import statistics
import sys

import tavrik

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from wall_follower import WallFollower  # noqa: E402

WORD_ACTION = {"naprej": tavrik.FORWARD, "levo": tavrik.TURN_LEFT, "desno": tavrik.TURN_RIGHT,
               "uturn": tavrik.U_TURN, "poberi": tavrik.PICK_UP, "spusti": tavrik.DROP}
CODE_CHAR = {tavrik.CLEAR: ".", tavrik.EXIT: "x", tavrik.SOLID: "#", tavrik.BORDER: "Z"}


class FollowerPolicy:
    """The wall follower on observations: the view grid becomes its {(y, x): code} map."""

    def __init__(self, env):
        self.env = env
        self.follower = WallFollower()

    def reset(self):
        b = self.env.board
        self.follower.new_game(b.w, b.h, b.vis)

    def act(self, obs):
        vis = obs.shape[0] - 1
        tiles = {(vis - r, c - vis): CODE_CHAR[obs[r, c]]
                 for r in range(vis) for c in range(2 * vis + 1) if obs[r, c] in CODE_CHAR}
        burden = obs[vis, vis] == tavrik.ROBOT_BLOCK
        return WORD_ACTION[self.follower.choose(burden, tiles)]


class RobotPolicy:
    def __init__(self, env):
        self.robot = tavrik.BuiltinRobot(env)

    def reset(self):
        pass

    def act(self, obs):
        return self.robot.act(obs)


def play(env, policy):
    """The cost of one game, or None when it was not won."""
    obs, _ = env.reset()
    policy.reset()
    while True:
        obs, _, terminated, truncated, info = env.step(policy.act(obs))
        if terminated or truncated:
            return info["TotalCost"] if info["won"] else None


def summary(name, ratios, games):
    if not ratios:
        return f"{name:14s} won 0 of {games}"
    return (f"{name:14s} won {len(ratios)} of {games}; cost / full-knowledge cost: "
            f"median {statistics.median(ratios):.2f}, mean {statistics.mean(ratios):.2f}, "
            f"worst {max(ratios):.2f}")


def main():
    parser = argparse.ArgumentParser(description="A simple policy against the built-in robot.")
    parser.add_argument("--kind", default="maze")
    parser.add_argument("--size", default="21x21")
    parser.add_argument("--vis", type=int, default=5)
    parser.add_argument("--blocks", default="0")
    parser.add_argument("--count", type=int, default=20)
    parser.add_argument("--max-moves", type=int, default=5000)
    args = parser.parse_args()

    ratios = {"wall follower": [], "built-in robot": []}
    print(f"{args.count} labyrinths: {args.kind} {args.size}, vis {args.vis}, blocks {args.blocks}")
    for seed in range(1, args.count + 1):
        try:
            board = tavrik.generate(args.kind, size=args.size, vis=args.vis, seed=seed,
                                    blocks=args.blocks)
        except ValueError as e:
            print(f"compare_policies.py: {e}", file=sys.stderr)
            return 2
        best = board.full_knowledge_cost()
        env = tavrik.Env(board, max_moves=args.max_moves)
        costs = {}
        for name, policy in (("wall follower", FollowerPolicy(env)),
                             ("built-in robot", RobotPolicy(env))):
            costs[name] = play(env, policy)
            if costs[name] is not None and best:
                ratios[name].append(costs[name] / best)
        shown = ", ".join(f"{n} {c if c is not None else 'lost'}" for n, c in costs.items())
        print(f"seed {seed:3d}: full-knowledge cost {best}; {shown}", flush=True)
    for name, r in ratios.items():
        print(summary(name, r, args.count))
    return 0


if __name__ == "__main__":
    sys.exit(main())
