"""replay: a game log as the replay viewer records it, against the game played through Env."""

import json
import os

import pytest

import tavrik
from conftest import program, random_lab, run, write


def robot_game(tmp_path, text):
    """A game of tavrik on the labyrinth: its log's path, and the same game through Env with
    the state after every move."""
    path = write(tmp_path, "lab.txt", text)
    assert run([program("tavrik"), path], cwd=tmp_path).returncode == 0
    env = tavrik.Env(tavrik.Board.load(path), max_moves=100000)
    robot = tavrik.BuiltinRobot(env)
    obs, info = env.reset()
    states = [(env.robot, env.visible_tiles(), info)]
    while True:
        obs, _, terminated, truncated, info = env.step(robot.act(obs))
        states.append((env.robot, env.visible_tiles(), info))
        if terminated or truncated:
            return str(tmp_path / "gameLog.txt"), env, states


@pytest.mark.parametrize("seed", [1, 2, 3])
def test_the_record_follows_the_game_move_for_move(tmp_path, seed):
    log, env, states = robot_game(tmp_path, random_lab(seed, w=14, h=10, vis=4, blocks=0.15))
    r = tavrik.replay(log)
    assert r.player_name == "TMyBehavior" and r.board == env.board
    assert r.outcome == ("won" if env.won else "error") and r.message == env.message
    assert len(r.steps) == len(states) - 1
    for n, (robot, tiles, info) in enumerate(states):
        assert r.state(n) == robot
        assert r.view(n) == tiles
        if n:
            step = r.steps[n - 1]
            assert step.counters == {k: v for k, v in info.items() if k not in ("message", "won", "action_mask")}
            assert step.legal and step.error == ""
    # The record is the one tavrik-replay writes as JSON.
    doc = json.loads(run([program("tavrik-replay"), "--json", "-o", "-", log]).stdout)
    assert [[(y, x, c) for x, y, c in v] for v in doc["views"]] == r.views
    assert [(m["x"], m["y"], m["view"]) for m in doc["moves"]] == [(s.x, s.y, s.view) for s in r.steps]
    # With the full-knowledge cost and the regret of every state.
    assert r.start_full_cost == doc["start"]["fullCost"] and r.start_full_cost is not None
    assert [(m["fullCost"], m["regret"]) for m in doc["moves"]] == [(s.full_cost, s.regret) for s in r.steps]
    assert r.regret(0) == 0 and (r.outcome != "won" or r.steps[-1].full_cost == 0)
    assert r.regret(len(r.steps)) == r.steps[-1].counters["TotalCost"] + r.steps[-1].full_cost - r.start_full_cost


def test_a_record_of_an_illegal_move_and_a_log_cut_short(tmp_path):
    text = "6 4 2\nZZZZZZ\nZ>.B.x\nZ....Z\nZZZZZZ\n"
    log = write(tmp_path, "g.log", text + "PlayerName me\nMove Forward\nMove PickUp\n"
                "Move TurnLeft\nMove Drop\nError Ne mores odloziti kocke, ce polje pred tabo ni prazno.\n")
    r = tavrik.replay(log)
    assert r.outcome == "error" and r.moves == [0, 4, 1, 5]
    assert [s.legal for s in r.steps] == [True, True, True, False]
    assert r.steps[1].changed == [(3, 1, tavrik.TILE_CLEAR)] and r.state(2) == (2, 1, 0, True)
    assert r.steps[3].error == "Ne mores odloziti kocke, ce polje pred tabo ni prazno."
    cut = write(tmp_path, "cut.log", text + "PlayerName me\nMove Forward\nMove Pick")
    r = tavrik.replay(cut)
    assert r.outcome == "unfinished" and r.moves == [0] and r.message == ""
    sealed = write(tmp_path, "sealed.log", "5 4 2\nZZZZZ\nZ>.#x\nZ..#Z\nZZZZZ\nPlayerName me\nMove Forward\n")
    r = tavrik.replay(sealed)
    assert r.start_full_cost is None and r.regret(0) is None
    assert (r.steps[0].full_cost, r.steps[0].regret, r.regret(1)) == (None, None, None)


@pytest.mark.parametrize("tail", [
    "PlayerName me\nMove Sideways\n",
    "PlayerName me\nMove UTurn\nWon Cestitamo, prisel si do izhoda.\n",
    "PlayerName me\nMove Forward\nMove Forward\nMove Forward\nMove Forward\nMove Forward\n",
])
def test_a_bad_log_fails_as_tavrik_replay_says(tmp_path, tail):
    log = write(tmp_path, "bad.log", "6 4 2\nZZZZZZ\nZ>...x\nZ....Z\nZZZZZZ\n" + tail)
    cli = run([program("tavrik-replay"), "--json", "-o", "-", log])
    assert cli.returncode == 3
    with pytest.raises(ValueError) as e:
        tavrik.replay(log)
    assert "tavrik-replay: " + str(e.value) == cli.stderr.decode("latin-1").strip()
    with pytest.raises(ValueError, match="none.log"):
        tavrik.replay(str(tmp_path / "none.log"))


def test_what_is_no_game_log_raises_the_words_of_tavrik_replay(tmp_path):
    notlog = write(tmp_path, "notlog.txt", "hello, world\n")
    for path, words in [(notlog, notlog + ":1:1: not a game log: the header needs three numbers: width, height, visibility; 'h' stands where the width belongs (ok == 3)"),
                        ("/dev/zero", "/dev/zero:1: not a game log: the line is longer than 65600 "
                                      "bytes, more than any line of a game log")]:
        with pytest.raises(ValueError) as e:
            tavrik.replay(path)
        assert str(e.value) == words
        shown = run([program("tavrik-replay"), "--json", path])
        assert shown.returncode == 3 and shown.stderr.decode() == "tavrik-replay: " + words + "\n"
    text = "4 3 1\nZZZZ\nZ>.x\nZZZZ\nPlayerName P\nMove Forward\nMove Forward\n"
    log = write(tmp_path, "g.log", text)
    assert len(tavrik.replay(log).steps) == 2
    with pytest.raises(ValueError, match="move 2 is past the move limit of 1"):
        tavrik.replay(log, max_moves=1)


def test_a_path_is_taken_as_open_takes_one(tmp_path):
    """str, bytes, os.PathLike and a file name that is not UTF-8 (Windows-1250), named by the one
    text policy in the record and in the error."""
    text = "4 3 1\nZZZZ\nZ>.x\nZZZZ\nPlayerName P\nMove Forward\n"
    folder = os.fsencode(str(tmp_path))
    with open(folder + b"/g-\xe8.log", "wb") as f:
        f.write(text.encode())
    with open(folder + b"/bad-\xe8.log", "wb") as f:
        f.write(b"hello\n")
    for path in [folder + b"/g-\xe8.log", tmp_path / os.fsdecode(b"g-\xe8.log")]:
        r = tavrik.replay(path)
        assert len(r.steps) == 1
        assert r.file_name == str(tmp_path) + "/g-\u010d.log"
    with pytest.raises(ValueError) as e:
        tavrik.replay(os.fsdecode(folder + b"/bad-\xe8.log"))
    assert str(e.value).startswith(str(tmp_path) + "/bad-\u010d.log:1:1: not a game log: ")
