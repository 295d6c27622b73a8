"""What Gymnasium's environment checker (gymnasium.utils.env_checker.check_env) holds an
environment to, carried out here because Gymnasium is not installed on the development machine:
the spaces, the types and shapes of reset and step, determinism under a seed, rendering, closing,
and copies and pickles that go on as the original does.  Where Gymnasium is installed, its own
checker runs as well.  Also: info["action_mask"] is exactly the moves the rules allow."""

import copy
import inspect
import pickle
import random

import numpy as np
import pytest

import tavrik
from conftest import careful_action, random_lab, write


def environments(tmp_path):
    folder = tmp_path / "labs"
    folder.mkdir()
    for seed in range(3):
        write(folder, f"l{seed}.lab", random_lab(seed, w=10, h=8, vis=3))
    return {
        "default recipe": tavrik.Env(),
        "marked start": tavrik.Env(tavrik.Board.parse(random_lab(5), "m.lab"), max_moves=60),
        "random starts": tavrik.Env(tavrik.Board.parse(random_lab(6, start=False), "r.lab")),
        "recipe": tavrik.Env(recipe="rooms:size=20x14,vis=5", max_moves=200),
        "folder": tavrik.Env(folder=str(folder), start="random"),
    }


@pytest.fixture(params=["default recipe", "marked start", "random starts", "recipe", "folder"])
def env(request, tmp_path):
    return environments(tmp_path)[request.param]


def same(a, b):
    """Gymnasium's data_equivalence for what the environment gives: arrays, dicts, tuples."""
    if isinstance(a, dict):
        return isinstance(b, dict) and a.keys() == b.keys() and all(same(a[k], b[k]) for k in a)
    if isinstance(a, tuple):
        return isinstance(b, tuple) and len(a) == len(b) and all(map(same, a, b))
    if isinstance(a, np.ndarray):
        return isinstance(b, np.ndarray) and a.dtype == b.dtype and np.array_equal(a, b)
    return type(a) == type(b) and a == b


def play(env, actions):
    return [env.step(a) for a in actions]


def test_spaces_behave_as_gymnasiums(env):
    a, o = env.action_space, env.observation_space
    assert a.n == 6 and a.shape == () and a.dtype == np.int64
    for x in [0, 5, np.int64(3), np.int8(2), np.array(4)]:
        assert a.contains(x) and x in a
    for x in [6, -1, 1.5, "1", np.array([1]), None]:
        assert not a.contains(x)
    assert a.seed(7) == [7]
    first = [a.sample() for _ in range(20)]
    a.seed(7)
    assert [a.sample() for _ in range(20)] == first and set(first) <= set(range(6))
    mask = np.array([0, 0, 1, 0, 1, 0], np.int8)
    assert {int(a.sample(mask=mask)) for _ in range(50)} == {2, 4}
    assert a.sample(mask=np.zeros(6, np.int8)) == 0
    assert isinstance(a.seed(), list)
    assert o.shape == (env.vis + 1, 2 * env.vis + 1) and o.dtype == np.uint8
    assert o.seed(3) == [3] and o.contains(o.sample()) and not o.contains(o.high + 1)
    with pytest.raises(Exception):
        o.sample(mask=np.zeros(o.shape, np.int8))


def test_reset_and_step_give_gymnasiums_types_with_the_same_info_keys(env):
    sig = inspect.signature(env.reset).parameters
    assert sig["seed"].default is None and sig["options"].default is None
    obs, info = env.reset(seed=11, options={})
    assert isinstance(obs, np.ndarray) and obs in env.observation_space
    keys = set(info)
    assert {"action_mask", "message", "won", "TotalMoves", "TotalCost"} <= keys
    rnd = np.random.default_rng(2)
    for _ in range(300):
        mask = info["action_mask"]
        assert mask.dtype == np.int8 and mask.shape == (6,)
        obs, reward, terminated, truncated, info = env.step(env.action_space.sample(mask=mask)
                                                            if rnd.random() < 0.9 else 0)
        assert isinstance(obs, np.ndarray) and obs in env.observation_space
        assert isinstance(reward, float) and not np.isnan(reward)
        assert type(terminated) is bool and type(truncated) is bool
        assert isinstance(info, dict) and set(info) == keys
        if terminated or truncated:
            assert not info["action_mask"].any()
            obs, info = env.reset()
            assert set(info) == keys


def test_a_seed_makes_reset_and_step_deterministic(env):
    actions = [1, 0, 2, 0, 0, 4, 3, 0, 5, 1, 0, 0]
    def episode(seed):
        first = env.reset(seed=seed)
        steps = []
        for a in actions:
            steps.append(env.step(a))
            if steps[-1][2] or steps[-1][3]:
                break
        return first, steps, env.board, env.start
    one, two = episode(123), episode(123)
    assert same(one[0], two[0]) and all(same(x, y) for x, y in zip(one[1], two[1]))
    assert one[2] == two[2] and one[3] == two[3]
    # Another seed draws other starts (or labyrinths) where the environment draws any.
    drawn = {episode(s)[3] + (str(env.board),) for s in range(8)}
    draws = env._start_rule is not None or env._labyrinth.start is None or \
        env._recipe is not None or env._boards is not None
    assert len(drawn) > 1 if draws else len(drawn) == 1


def test_render_without_a_mode_gives_none(env):
    env.reset(seed=1)
    assert env.render() is None
    assert isinstance(env.render("ansi"), str)
    img = env.render("rgb_array")
    assert img.ndim == 3 and img.shape[2] == 3 and img.dtype == np.uint8
    env.close()
    env.close()


def test_copies_and_pickles_go_on_as_the_original(env):
    env.reset(seed=5)
    rnd = np.random.default_rng(9)
    obs = None
    info = env._info()
    for _ in range(6):
        obs, _, terminated, truncated, info = env.step(env.action_space.sample(mask=info["action_mask"]))
        if terminated or truncated:
            env.reset()
            info = env._info()
    copies = [copy.deepcopy(env), pickle.loads(pickle.dumps(env)), copy.copy(env)]
    for c in copies:
        assert type(c) is type(env) and c.board == env.board and c.start == env.start
        assert c.moves == env.moves and same(c._observation(), env._observation())
        assert same(c._info(), env._info())
    actions = [int(rnd.integers(6)) for _ in range(200)]
    def future(e):
        out = []
        for a in actions:
            if e.ended:
                out.append(e.reset())
            out.append(e.step(a))
        return out
    original = future(env)
    for k, c in enumerate(copies):
        assert all(same(x, y) for x, y in zip(future(c), original)), k
    # A copy of an environment whose game has ended has ended too.
    ended = copy.deepcopy(env)
    while not ended.ended:
        ended.step(tavrik.FORWARD)
    assert copy.deepcopy(ended).ended and pickle.loads(pickle.dumps(ended)).message == ended.message


def test_boards_pickle():
    b = tavrik.Board.parse(random_lab(3), "b.lab")
    c = pickle.loads(pickle.dumps(b))
    assert c == b and c.name == "b.lab" and c.start == b.start
    unmarked = tavrik.Board.parse(random_lab(3, start=False), "u.lab")
    assert pickle.loads(pickle.dumps(unmarked)).start is None


def test_the_action_mask_is_the_moves_the_rules_allow():
    r = random.Random(4)
    for seed in range(6):
        env = tavrik.Env(tavrik.Board.parse(random_lab(seed, blocks=0.2), "m.lab"), max_moves=80)
        obs, info = env.reset(seed=seed)
        while not env.ended:
            for a in range(6):
                trial = copy.deepcopy(env)
                trial.step(a)
                assert bool(info["action_mask"][a]) == (trial.moves == env.moves + 1), (seed, a)
            obs, _, _, _, info = env.step(careful_action(obs, r))
        assert not info["action_mask"].any()


def test_reset_options_start_sets_this_episodes_start():
    board = tavrik.Board.parse(random_lab(2, start=False), "s.lab")
    env = tavrik.Env(board, start="random")
    x, y = next((x, y) for y in range(board.h) for x in range(board.w)
                if board.tiles[y, x] == tavrik.TILE_CLEAR)
    env.reset(seed=1, options={"start": (x, y, 3)})
    assert env.start == (x, y, 3) and env.robot == (x, y, 3, False)
    # The episodes after it draw their starts again.
    assert len({env.reset()[0].tobytes() and env.start for _ in range(10)}) > 1
    with pytest.raises(ValueError, match=r"s.lab: the start \(0, 0\) is on a wall"):
        env.reset(options={"start": (0, 0, 0)})


def test_gymnasiums_own_checker_passes_where_it_is_installed():
    env_checker = pytest.importorskip("gymnasium.utils.env_checker")
    import gymnasium
    env_checker.check_env(gymnasium.make("Tavrik-v0").unwrapped)
