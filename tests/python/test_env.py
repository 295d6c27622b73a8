"""Env: the reset/step interface, rewards, endings, starts, errors and rendering."""

import numpy as np
import pytest

import tavrik
from tavrik import DROP, FORWARD, PICK_UP, TURN_LEFT, TURN_RIGHT, U_TURN

# A corridor: the robot at (1, 2) facing east; a block ahead at (2, 2), an inner wall at (1, 1),
# the exit at (6, 2).
CORRIDOR = """8 5 3
ZZZZZZZZ
Z#.....Z
Z>B....x
Z......Z
ZZZZZZZZ
"""


def make(text=CORRIDOR, **kw):
    env = tavrik.Env(tavrik.Board.parse(text, "corridor.lab"), **kw)
    return env, env.reset()


def test_spaces_describe_actions_and_observations():
    env, (obs, info) = make()
    assert env.action_space.n == 6
    o = env.observation_space
    assert o.shape == (4, 7) and o.dtype == np.uint8
    assert o.low.min() == 0 and o.high.max() == tavrik.ROBOT_BLOCK
    assert o.contains(obs) and obs.shape == o.shape
    assert all(env.action_space.contains(a) for a in range(6))
    assert not env.action_space.contains(6)
    assert info["TotalMoves"] == 0 and info["TotalCost"] == 0
    assert info["message"] == "" and info["won"] is False


# (moves, rewards, the counter that each legal move raises)
RULES = [
    ("turns and a U-turn cost 1", [TURN_LEFT, TURN_RIGHT, U_TURN], [-1, -1, -1],
     ["nTurnsWoBurden", "nTurnsWoBurden", "nUTurnsWoBurden"]),
    ("a pick-up costs 2, then moves with the block 2, a drop 1",
     [PICK_UP, TURN_RIGHT, DROP, TURN_LEFT, FORWARD],
     [-2, -2, -1, -1, -1],
     ["nPickups", "nTurnsWithBurden", "nDrops", "nTurnsWoBurden", "nStepsWoBurden"]),
    ("forward with a block costs 2", [PICK_UP, FORWARD, U_TURN], [-2, -2, -2],
     ["nPickups", "nStepsWithBurden", "nUTurnsWithBurden"]),
    ("a pick-up aimed at a wall costs 1", [TURN_LEFT, PICK_UP], [-1, -1],
     ["nTurnsWoBurden", "nPickupAttempts"]),
]


@pytest.mark.parametrize("name,moves,rewards,counters", RULES, ids=[r[0] for r in RULES])
def test_reward_is_minus_the_moves_cost(name, moves, rewards, counters):
    env, _ = make()
    before = env._info()
    for a, want, counter in zip(moves, rewards, counters):
        obs, reward, terminated, truncated, info = env.step(a)
        assert (reward, terminated, truncated) == (want, False, False)
        assert info[counter] == before[counter] + 1
        assert info["TotalCost"] == before["TotalCost"] - want
        assert info["TotalMoves"] == before["TotalMoves"] + 1
        assert isinstance(reward, float) and isinstance(terminated, bool)
        before = info


ILLEGAL = [
    ("forward into a block", [FORWARD], "Zadel si se v zid."),
    ("a pick-up facing clear floor", [TURN_RIGHT, PICK_UP],
     "Ne mores pobrati kocke, ce je pred tabo prazno polje."),
    ("a second pick-up", [PICK_UP, PICK_UP], "Ne mores pobrati kocke, ce eno ze nosis."),
    ("a drop without a block", [DROP], "Ne mores spustiti kocke, ce je ne nosis."),
    ("a drop onto a wall", [PICK_UP, TURN_LEFT, DROP],
     "Ne mores odloziti kocke, ce polje pred tabo ni prazno."),
]


@pytest.mark.parametrize("name,moves,message", ILLEGAL, ids=[r[0] for r in ILLEGAL])
def test_an_illegal_move_ends_the_game_with_its_message(name, moves, message):
    env, _ = make()
    for a in moves[:-1]:
        env.step(a)
    cost = env._info()["TotalCost"]
    obs, reward, terminated, truncated, info = env.step(moves[-1])
    assert (reward, terminated, truncated) == (0.0, True, False)
    assert info["message"] == message and info["won"] is False
    assert info["TotalCost"] == cost and info["TotalMoves"] == len(moves) - 1
    assert env.ended and env.message == message


def test_reaching_an_exit_terminates_and_wins():
    env, _ = make(start=(6, 2, 0))
    obs, reward, terminated, truncated, info = env.step(FORWARD)
    assert (reward, terminated, truncated) == (-1.0, True, False)
    assert info["won"] is True and info["message"] == "Cestitamo, prisel si do izhoda."


def test_the_move_limit_truncates_but_the_last_allowed_move_still_wins():
    env, _ = make(start=(5, 2, 0), max_moves=2)
    assert env.step(TURN_LEFT)[2:4] == (False, False)
    obs, reward, terminated, truncated, info = env.step(TURN_RIGHT)
    assert (terminated, truncated) == (False, True)
    assert info["message"] == "Naredil si prevec korakov." and info["TotalMoves"] == 2
    env.reset()
    env.step(FORWARD)
    assert env.step(FORWARD)[2:4] == (True, False) and env.won


def test_stepping_after_the_end_raises_until_reset():
    env, _ = make()
    env.step(FORWARD)
    with pytest.raises(tavrik.EpisodeEndedError, match="call reset"):
        env.step(TURN_LEFT)
    assert isinstance(tavrik.EpisodeEndedError("x"), RuntimeError)
    obs, info = env.reset()
    assert env.step(TURN_LEFT)[1] == -1.0


@pytest.mark.parametrize("action,error", [
    (6, ValueError), (-1, ValueError), (2 ** 70, ValueError), (1.0, TypeError),
    ("1", TypeError), (None, TypeError), (True, TypeError), (np.float32(1), TypeError),
])
def test_a_bad_action_raises_and_changes_nothing(action, error):
    env, (obs, _) = make()
    with pytest.raises(error, match="action must be an integer from 0 to 5"):
        env.step(action)
    assert env.moves == 0 and not env.ended
    assert np.array_equal(env._observation(), obs)


def test_numpy_integers_are_actions():
    env, _ = make()
    for a in (np.int64(1), np.int32(2), np.uint8(3)):
        assert env.step(a)[1] == -1.0


def test_a_block_moved_in_one_episode_is_back_in_the_next():
    env, (first, _) = make()
    for a in (PICK_UP, TURN_RIGHT, DROP, TURN_LEFT):
        env.step(a)
    assert env._tiles()[2, 2] == tavrik.TILE_CLEAR and env._tiles()[3, 1] == tavrik.TILE_BLOCK
    obs, info = env.reset()
    assert np.array_equal(obs, first) and info["TotalCost"] == 0
    assert env._tiles()[2, 2] == tavrik.TILE_BLOCK and env.robot == (1, 2, 0, False)


def test_observation_codes_and_burden_flag():
    env, (obs, _) = make()
    rows, cols = obs.shape
    robot_row, mid = rows - 1, cols // 2
    assert obs[robot_row, mid] == tavrik.ROBOT
    # The block straight ahead hides all the rest of the cone.
    assert obs[robot_row - 1, mid] == tavrik.SOLID
    assert np.count_nonzero(obs) == 2
    obs = env.step(PICK_UP)[0]
    assert obs[robot_row, mid] == tavrik.ROBOT_BLOCK
    assert (obs[robot_row - 1, mid - 1:mid + 2] == tavrik.CLEAR).all()
    # The border rows two ahead to the left and right, and nothing seen past their corners.
    assert obs[robot_row - 2, mid - 2] == tavrik.BORDER == obs[robot_row - 2, mid + 2]
    assert obs[0, mid - 3] == tavrik.UNSEEN == obs[0, mid + 3]
    # Nothing beside the robot or outside the cone is ever seen.
    assert (obs[robot_row, :mid] == tavrik.UNSEEN).all() and (obs[robot_row, mid + 1:] == 0).all()
    for r in range(rows - 1):
        d = rows - 1 - r
        assert (obs[r, :mid - d] == tavrik.UNSEEN).all() and (obs[r, mid + d + 1:] == 0).all()


def test_observation_matches_the_games_visible_tiles():
    env, (obs, _) = make(start=(3, 3, 1))
    codes = {".": tavrik.CLEAR, "x": tavrik.EXIT, "#": tavrik.SOLID, "Z": tavrik.BORDER}
    vis = env.vis
    tiles = env.visible_tiles()
    assert tiles  # this start sees the border and the floor
    expected = np.zeros_like(obs)
    expected[vis, vis] = tavrik.ROBOT
    for y, x, c in tiles:
        expected[vis - y, vis + x] = codes[c]
    assert np.array_equal(obs, expected)


def test_starts_fixed_random_and_from_the_board():
    env, _ = make(start=(3, 3, 2))
    assert env.robot == (3, 3, 2, False) and env.start == (3, 3, 2)
    env, _ = make()
    assert env.start == (1, 2, 0)
    no_marker = CORRIDOR.replace(">", ".")
    starts = []
    for text, start in ((no_marker, None), (CORRIDOR, "random")):
        env = tavrik.Env(tavrik.Board.parse(text), start=start)
        seq = []
        for i in range(20):
            env.reset(seed=7 if i == 0 else None)
            x, y, d, _ = env.robot
            assert env._tiles()[y, x] == tavrik.TILE_CLEAR and 0 <= d < 4
            seq.append((x, y, d))
        starts.append(seq)
        assert len(set(seq)) > 5
    # The same seed, the same starts.
    assert starts[0] == starts[1]


@pytest.mark.parametrize("start,message", [
    ((0, 0, 0), "the start (0, 0) is on a wall; a robot starts on clear floor or an exit "
                "(tile == tileClear || tile == tileExit)"),
    ((9, 2, 0), "the start (9, 2) lies outside the 8 x 5 board (0 <= x && x < w && 0 <= y && y < h)"),
    ((2, 2, 0), "the start (2, 2) is on a block; a robot starts on clear floor or an exit "
                "(tile == tileClear || tile == tileExit)"),
    ((3, 3, 4), "start direction 4; directions are 0 to 3 (0 <= dir && dir < 4)"),
])
def test_a_bad_start_raises_value_error(start, message):
    with pytest.raises(ValueError) as e:
        make(start=start)
    assert str(e.value) == "corridor.lab: " + message


def test_bad_arguments_raise_value_error():
    board = tavrik.Board.parse(CORRIDOR)
    with pytest.raises(ValueError, match="max_moves"):
        tavrik.Env(board, max_moves=0)
    with pytest.raises(ValueError, match="start"):
        tavrik.Env(board, start="somewhere")
    with pytest.raises(ValueError, match="render_mode"):
        tavrik.Env(board, render_mode="human")
    with pytest.raises(ValueError, match="the option start alone, not \\['level'\\]"):
        tavrik.Env(board).reset(options={"level": 2})
    with pytest.raises(ValueError, match="the option start is \\(x, y, dir\\)"):
        tavrik.Env(board).reset(options={"start": (1, 1)})


def test_render_text_and_rgb():
    env, _ = make(render_mode="rgb_array")
    assert env.render("ansi") == CORRIDOR.split("\n", 1)[1]
    env.step(PICK_UP)
    env.step(U_TURN)
    assert env.render("ansi").splitlines()[2] == "Z<.....x"
    img = env.render()
    assert img.shape == (5 * 8, 8 * 8, 3) and img.dtype == np.uint8
    # The robot's cell differs from the floor, the exit from the wall, the border from the floor.
    cell = lambda x, y: img[y * 8:(y + 1) * 8, x * 8:(x + 1) * 8]
    assert not np.array_equal(cell(1, 2), cell(1, 3))
    assert not np.array_equal(cell(7, 2), cell(7, 1))
    assert (cell(7, 2) == cell(7, 2)[0, 0]).all()


def test_env_takes_a_path(tmp_path):
    path = tmp_path / "c.lab"
    path.write_text(CORRIDOR)
    env = tavrik.Env(str(path))
    assert env.reset()[0].shape == (4, 7) and env.board.name == str(path)
