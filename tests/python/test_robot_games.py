"""The built-in robot through Env plays exactly the moves of the local game tavrik."""

import os
import random

import numpy as np
import pytest

import tavrik
from conftest import TEST_DATA, program, random_lab, run, write

ACTION_OF_LOG = {name: i for i, name in enumerate(tavrik.ACTION_NAMES)}


def labyrinths():
    cases = [("scripted", open(os.path.join(TEST_DATA, "scripted.lab")).read())]
    for seed in range(10):
        rnd = random.Random(100 + seed)
        cases.append((f"random{seed}", random_lab(
            100 + seed, w=rnd.randint(6, 30), h=rnd.randint(6, 30), vis=rnd.randint(1, 8),
            walls=rnd.choice([0.05, 0.2, 0.3]), blocks=rnd.choice([0.0, 0.1, 0.25]),
            exits=rnd.randint(1, 3))))
    return cases


def play(env, robot):
    obs, info = env.reset()
    moves = []
    while True:
        a = robot.act(obs)
        moves.append(a)
        obs, reward, terminated, truncated, info = env.step(a)
        if terminated or truncated:
            return moves, info


@pytest.mark.parametrize("name,text", labyrinths(), ids=[n for n, _ in labyrinths()])
def test_builtin_robot_plays_the_moves_of_tavrik(tmp_path, name, text):
    path = write(tmp_path, "lab.txt", text)
    cli = run([program("tavrik"), path], cwd=tmp_path)
    assert cli.returncode == 0, cli.stderr
    log = (tmp_path / "gameLog.txt").read_text("latin-1").splitlines()
    logged = [ACTION_OF_LOG[l[5:]] for l in log if l.startswith("Move ")]
    verdict = log[-1]

    env = tavrik.Env(tavrik.Board.load(path), max_moves=100000)
    robot = tavrik.BuiltinRobot(env)
    moves, info = play(env, robot)
    assert moves == logged
    assert verdict == ("Won " if info["won"] else "Error ") + info["message"]
    # A second episode plays the same game again.
    assert play(env, robot)[0] == logged


def test_robot_needs_its_own_actions_and_a_matching_observation():
    env = tavrik.Env(tavrik.Board.parse(random_lab(5, blocks=0.0)))
    with pytest.raises(TypeError, match="needs a tavrik.Env"):
        tavrik.BuiltinRobot(env.board)
    robot = tavrik.BuiltinRobot(env)
    obs, _ = env.reset()
    with pytest.raises(ValueError, match="observation of this environment"):
        robot.act(np.zeros((2, 3), np.uint8))
    with pytest.raises(ValueError):
        robot.act(np.zeros_like(obs))  # no robot in its own cell
    a = robot.act(obs)
    # Another move than the robot's: its replay of its own move finds the view inconsistent
    # sooner or later, and says so instead of playing on blindly.
    with pytest.raises(RuntimeError, match="the robot's actions"):
        for _ in range(50):
            obs, _, terminated, truncated, _ = env.step(tavrik.U_TURN if a != tavrik.U_TURN else tavrik.TURN_LEFT)
            if terminated or truncated:
                obs, _ = env.reset()
            a = robot.act(obs)
    # After a reset the robot starts afresh.
    obs, _ = env.reset()
    robot.act(obs)
