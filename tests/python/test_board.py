"""Board: reading labyrinths, and errors that say what the command line says."""

import os
import pickle
import random

import numpy as np
import pytest

import tavrik
from conftest import TEST_DATA, program, random_lab, run, write

LAB = """6 5 3
Z#ZZZZ
Z>.W.Z
Z.b..:
#....Z
ZZZZZZ
"""


def test_parse_reads_tiles_start_and_range():
    b = tavrik.Board.parse(LAB, "lab.txt")
    assert (b.w, b.h, b.vis, b.start, b.name) == (6, 5, 3, (1, 1, 0), "lab.txt")
    t = b.tiles
    assert t.shape == (5, 6)
    assert t[1, 3] == tavrik.TILE_WALL and t[2, 2] == tavrik.TILE_BLOCK
    assert t[2, 5] == tavrik.TILE_EXIT and t[1, 2] == tavrik.TILE_CLEAR
    # The file's own spellings come back in the writer's: border walls as Z, inner ones as #.
    assert b.text() == "6 5 3\nZZZZZZ\nZ>.#.Z\nZ.B..x\nZ....Z\nZZZZZZ\n"
    assert tavrik.Board.parse(b.text()) == b


def test_load_equals_parse_and_no_marker_means_no_start(tmp_path):
    text = random_lab(3, start=False)
    b = tavrik.Board.load(write(tmp_path, "a.lab", text))
    assert b == tavrik.Board.parse(text)
    assert b.start is None


def test_tiles_are_a_copy():
    b = tavrik.Board.parse(LAB)
    b.tiles[:] = 0
    assert b.tiles[0, 0] == tavrik.TILE_WALL


BAD = [
    ("inner z", "3 3 1\n...\n.z.\n...\n"),
    ("two markers", "3 3 1\n>..\n...\n..<\n"),
    ("short row", "3 3 1\n..\n...\n...\n"),
    ("no header", "3 3\n"),
    ("too wide", "101 3 1\n"),
    ("letter after row", "3 3 1\n... a\n...\n...\n"),
    ("end of file inside", "3 3 1\n...\n"),
]


@pytest.mark.parametrize("name,text", BAD, ids=[n for n, _ in BAD])
def test_a_malformed_labyrinth_fails_as_on_the_command_line(tmp_path, name, text):
    path = write(tmp_path, "bad.lab", text)
    cli = run([program("tavrik"), path], cwd=tmp_path)
    assert cli.returncode == 3
    expected = cli.stderr.decode("latin-1").strip()
    with pytest.raises(ValueError) as e:
        tavrik.Board.load(path)
    assert "tavrik: " + str(e.value) == expected
    with pytest.raises(ValueError) as e:
        tavrik.Board.parse(text, path)
    assert "tavrik: " + str(e.value) == expected


UNPLAYABLE = [
    ("corner exit only", "4 4 2\nxZZZ\nZ>.Z\nZ..Z\nZZZZ\n"),
    ("hole in the border", "4 4 2\nZ.ZZ\nZ>.x\nZ..Z\nZZZZ\n"),
    ("exit inside", "5 4 2\nZZZZZ\nZ>x.x\nZ...Z\nZZZZZ\n"),
    ("start on a block", "4 4 2\nZZZZ\nZB.x\nZ..Z\nZZZZ\n"),
]


@pytest.mark.parametrize("name,text", UNPLAYABLE, ids=[n for n, _ in UNPLAYABLE])
def test_an_unplayable_labyrinth_fails_as_on_the_command_line(tmp_path, name, text):
    if name == "start on a block":
        # A marker stands on clear floor; ask for the block's tile as the start instead.
        text = text.replace(">", ".")
    path = write(tmp_path, "bad.lab", text)
    board = tavrik.Board.load(path)  # reading alone does not judge the game
    start = (1, 1, 0) if name == "start on a block" else None
    with pytest.raises(ValueError) as e:
        tavrik.Env(board, start=start)
    if start is None:
        cli = run([program("tavrik"), path], cwd=tmp_path)
        assert cli.returncode == 3
        assert "tavrik: " + str(e.value) == cli.stderr.decode("latin-1").strip()
    else:
        assert str(e.value) == (path + ": the start (1, 1) is on a block; a robot starts on clear "
                                "floor or an exit (tile == tileClear || tile == tileExit)")


def malformed_cases():
    """The table of malformed labyrinths that every program reports in the same words."""
    path = os.path.join(TEST_DATA, "malformed", "messages.tsv")
    with open(path, encoding="utf-8") as f:
        rows = [line.rstrip("\n").split("\t") for line in f if line.strip() and line[0] != "#"]
    return rows


@pytest.mark.parametrize("name,what,message", malformed_cases(),
                         ids=[row[0] for row in malformed_cases()])
def test_a_malformed_labyrinth_raises_the_programs_words(monkeypatch, name, what, message):
    monkeypatch.chdir(os.path.join(TEST_DATA, "malformed"))
    with pytest.raises(ValueError) as e:
        tavrik.Env(tavrik.Board.load(name))
    assert str(e.value) == message
    if what == "file":
        with open(name, "rb") as f:
            text = f.read()
        with pytest.raises(ValueError) as e:
            tavrik.Board.parse(text, name)
        assert str(e.value) == message


def test_a_path_is_taken_as_open_takes_one(tmp_path):
    """str, bytes and os.PathLike, and a file name that is not UTF-8 (a Windows-1250 name, as
    os.listdir gives it with surrogates): loaded, named by the one text policy, and its faults
    raised with their words."""
    good = os.fsencode(str(tmp_path)) + b"/lab-\xe8.lab"
    with open(good, "wb") as f:
        f.write(LAB.encode("latin-1"))
    for path in [good, os.fsdecode(good), tmp_path / os.fsdecode(b"lab-\xe8.lab")]:
        board = tavrik.Board.load(path)
        assert board.text() == tavrik.Board.parse(LAB).text()
        assert board.name == str(tmp_path) + "/lab-\u010d.lab"
        assert "lab-\u010d.lab" in repr(board)
        assert pickle.loads(pickle.dumps(board)).name == board.name
    assert tavrik.Env(board=tmp_path / os.fsdecode(b"lab-\xe8.lab")).reset() is not None
    assert len(tavrik.Env(folder=tmp_path).reset()) == 2
    bad = os.fsencode(str(tmp_path)) + b"/bad-\xe8.lab"
    with open(bad, "wb") as f:
        f.write(b"3 3\n")
    with pytest.raises(ValueError) as e:
        tavrik.Board.load(os.fsdecode(bad))
    assert str(e.value) == (str(tmp_path) + "/bad-\u010d.lab:2:1: the header needs three numbers: "
                            "width, height, visibility; the file ends before the visibility "
                            "(ok == 3)")
    with pytest.raises(TypeError):
        tavrik.Board.load(3)


def test_a_missing_file_names_it(tmp_path):
    path = str(tmp_path / "none.lab")
    with pytest.raises(ValueError, match="none.lab: No such file or directory"):
        tavrik.Board.load(path)


def test_board_text_is_the_game_log_head(tmp_path):
    path = write(tmp_path, "lab.txt", LAB)
    cli = run([program("tavrik"), path], cwd=tmp_path)
    assert cli.returncode == 0
    log = (tmp_path / "gameLog.txt").read_text("latin-1")
    assert log.startswith(tavrik.Board.load(path).text())


def test_damaged_labyrinths_raise_value_error_and_nothing_worse():
    rnd = random.Random(1)
    good = random_lab(1, w=8, h=6, vis=3).encode("latin-1")
    outcomes = set()
    for _ in range(3000):
        text = bytearray(good)
        for _ in range(rnd.randint(1, 4)):
            i = rnd.randrange(len(text))
            choice = rnd.random()
            if choice < 0.6:
                text[i] = rnd.choice(b".#ZzBbOxX:><^vWw \n\r\t0123456789-o\xe8\x00")
            elif choice < 0.8:
                del text[i]
            else:
                text.insert(i, rnd.randrange(256))
        try:
            board = tavrik.Board.parse(text.decode("latin-1"), "damaged")
        except ValueError as e:
            assert str(e).startswith("damaged")
            outcomes.add("unreadable")
            continue
        try:
            env = tavrik.Env(board, max_moves=20)
        except ValueError as e:
            assert str(e).startswith("damaged: ")
            outcomes.add("unplayable")
            continue
        obs, _ = env.reset(seed=1)
        for a in range(6):
            if env.ended:
                break
            env.step(a)
        outcomes.add("played")
    assert outcomes == {"unreadable", "unplayable", "played"}
