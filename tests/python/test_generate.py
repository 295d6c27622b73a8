"""generate and full_knowledge_cost: the generator's labyrinths and yardstick from Python."""

import pytest

import tavrik
from conftest import program, run


def test_generate_gives_the_bytes_of_tavrik_gen(tmp_path):
    out = tmp_path / "maze.lab"
    cli = run([program("tavrik-gen"), "braid", "--size", "17x13", "--vis", "4", "--seed", "9",
               "--blocks", "0.1", "--loops", "0.25", "-o", str(out)])
    assert cli.returncode == 0, cli.stderr
    b = tavrik.generate("braid", size=(17, 13), vis=4, seed=9, blocks=0.1, loops=0.25)
    assert b.text() == out.read_text()
    assert b == tavrik.generate("braid:size=17x13,vis=4,seed=9,blocks=0.1,loops=0.25")
    assert b != tavrik.generate("braid", size=(17, 13), vis=4, seed=10, blocks=0.1, loops=0.25)
    assert b.name.startswith("braid:size=17x13,vis=4,seed=9")


@pytest.mark.parametrize("kind", ["maze", "braid", "rooms", "field", "caves"])
def test_every_kind_plays_and_has_a_cost(kind):
    b = tavrik.generate(kind, size="23x15", vis=3, seed=4, hidden_walls=0.5, blocks=0.05)
    assert (b.w, b.h, b.vis) == (23, 15, 3)
    env = tavrik.Env(b, max_moves=100000)
    robot = tavrik.BuiltinRobot(env)
    obs, _ = env.reset()
    while True:
        obs, _, terminated, truncated, info = env.step(robot.act(obs))
        if terminated or truncated:
            break
    assert info["won"]
    assert info["TotalCost"] >= b.full_knowledge_cost() > 0
    sealed = tavrik.generate(kind, size="23x15", vis=3, seed=4, sealed=True)
    assert sealed.full_knowledge_cost() is None


def test_full_knowledge_cost_from_a_start():
    b = tavrik.Board.parse("6 3 2\nZZZZZZ\nZ>...Z\nZZZxZZ\n")
    # Forward twice to (3, 1), a right turn, forward onto the exit.
    assert b.full_knowledge_cost() == 4
    assert b.full_knowledge_cost((3, 1, 3)) == 1
    assert b.full_knowledge_cost((1, 1, 2)) == 5
    # A block in the way with no room beside the robot: carried through for 8.
    assert tavrik.Board.parse("6 3 2\nZZZZZZ\nZ>B..Z\nZZZxZZ\n").full_knowledge_cost() == 11
    assert tavrik.Board.parse("4 3 1\nZZZZ\nZ.#x\nZZZZ\n").full_knowledge_cost((1, 1, 0)) is None
    with pytest.raises(ValueError, match="marks no start"):
        tavrik.Board.parse("4 3 1\nZZZZ\nZ..x\nZZZZ\n").full_knowledge_cost()


@pytest.mark.parametrize("options,message", [
    (dict(size="2x2"), "size needs"),
    (dict(blocks=1.5), "blocks needs"),
    (dict(walls=0.2), "walls applies only to field and caves"),
    (dict(bogus=1), "unknown option bogus"),
    (dict(exits=0), "exits"),
])
def test_bad_options_raise_value_error_naming_them(options, message):
    with pytest.raises(ValueError, match=message):
        tavrik.generate("maze", **options)
    with pytest.raises(ValueError, match="unknown kind"):
        tavrik.generate("labyrinth")
