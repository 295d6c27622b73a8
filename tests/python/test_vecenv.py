"""VecEnv: N games stepped at once equal N separate Envs stepped in turn."""

import os
import random

import numpy as np
import pytest

import tavrik
from conftest import careful_action, random_lab


def boards(n, vis=4):
    return [tavrik.Board.parse(random_lab(200 + i % 3, w=10 + i % 3, h=8, vis=vis, blocks=0.15),
                               f"lab{i % 3}") for i in range(n)]


@pytest.mark.parametrize("threads", [1, 3, 8])
def test_vecenv_equals_separate_envs_stepped_in_turn(threads):
    n, steps, limit = 12, 400, 40
    bs = boards(n)
    vec = tavrik.VecEnv(bs, start="random", max_moves=limit, threads=threads)
    assert vec.num_envs == n and vec.threads == min(threads, n)
    envs = [tavrik.Env(b, start="random", max_moves=limit) for b in bs]
    vobs, vinfo = vec.reset(seed=11)
    obs = np.stack([e.reset(seed=11 + i)[0] for i, e in enumerate(envs)])
    assert np.array_equal(vobs, obs) and vobs.shape == (n, 5, 9)
    assert vinfo["action_mask"].shape == (n, 6) and vinfo["action_mask"].dtype == np.int8
    assert vec.observation_space.shape == vobs.shape and vec.single_action_space.n == 6
    rnd = random.Random(3)
    endings = set()
    for _ in range(steps):
        actions = np.array([careful_action(o, rnd, slip=0.05) for o in obs])
        vobs, vrew, vterm, vtrunc, vinfo = vec.step(actions)
        for i, e in enumerate(envs):
            o, r, te, tr, info = e.step(actions[i])
            assert (vrew[i], vterm[i], vtrunc[i]) == (r, te, tr)
            assert vinfo["TotalCost"][i] == info["TotalCost"]
            assert vinfo["TotalMoves"][i] == info["TotalMoves"]
            assert vinfo["won"][i] == info.get("won", False)
            assert vinfo["message"][i] == info.get("message", "")
            if te or tr:
                endings.add("won" if info["won"] else "truncated" if tr else "illegal")
                o, info = e.reset()  # the batch starts such a game again at once
            obs[i] = o
            # The legal moves now, of the new game where one started again.
            assert np.array_equal(vinfo["action_mask"][i], info["action_mask"])
        assert np.array_equal(vobs, obs)
        assert vrew.dtype == np.float64 and vterm.dtype == bool
    assert endings == {"won", "truncated", "illegal"}


def test_bad_actions_raise_before_any_game_moves():
    vec = tavrik.VecEnv(boards(4), max_moves=50, threads=2)
    obs, _ = vec.reset(seed=1)
    robots = [vec._robot(i) for i in range(4)]
    for actions, error in [
        (np.array([1, 2, 3, 6]), ValueError), (np.array([1, 2, -1, 0]), ValueError),
        (np.array([1, 2, 3]), ValueError), (np.ones((2, 2), np.int64), ValueError),
        (np.array([1.0, 2.0, 3.0, 0.0]), TypeError), ([1, 2, 3, 0], TypeError),
    ]:
        with pytest.raises(error):
            vec.step(actions)
    assert [vec._robot(i) for i in range(4)] == robots
    vec.step(np.array([1, 1, 1, 1], np.uint8))
    assert [vec._robot(i)[2] for i in range(4)] == [(r[2] + 1) % 4 for r in robots]


def test_boards_need_one_visibility_range_and_a_game():
    with pytest.raises(ValueError, match="same visibility range"):
        tavrik.VecEnv(boards(1, vis=3) + boards(1, vis=4))
    with pytest.raises(ValueError, match="at least one board"):
        tavrik.VecEnv([])
    with pytest.raises(ValueError, match="hasExits"):
        tavrik.VecEnv([tavrik.Board.parse("4 4 2\nZZZZ\nZ>.Z\nZ..Z\nZZZZ\n", "closed.lab")])


def test_default_threads_are_the_cores_the_process_may_run_on():
    allowed = os.sched_getaffinity(0)
    try:
        for cores in ({min(allowed)}, set(sorted(allowed)[:2])):
            os.sched_setaffinity(0, cores)
            assert tavrik.VecEnv(boards(6)).threads == len(cores)
        os.sched_setaffinity(0, allowed)
        assert tavrik.VecEnv(boards(3)).threads == min(3, len(allowed))
    finally:
        os.sched_setaffinity(0, allowed)
