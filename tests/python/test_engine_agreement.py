"""The environment against the engine: random actions through Env and through TGame::Step in
C++ (the program engine_trace) give the same states, rewards and endings."""

import os
import random
import subprocess

import pytest

import tavrik
from conftest import ENGINE_TRACE, careful_action, random_lab, write

if not os.path.exists(ENGINE_TRACE):
    pytest.skip("engine_trace is not built", allow_module_level=True)

def engine(path, start, actions):
    x, y, d = start
    out = subprocess.run([ENGINE_TRACE, path, str(x), str(y), str(d)] + [str(a) for a in actions],
                         capture_output=True, check=True, timeout=60).stdout.decode("latin-1")
    lines = out.splitlines()
    states, message = [], None
    for i, line in enumerate(lines):
        if line.startswith(("ok ", "illegal ")):
            word, *numbers = line.split()
            states.append((word == "ok",) + tuple(int(n) for n in numbers))
        else:
            message = line
    return states, message


@pytest.mark.parametrize("seed", range(16))
def test_random_actions_agree_with_the_engine(tmp_path, seed):
    rnd = random.Random(seed)
    text = random_lab(seed, w=rnd.randint(5, 20), h=rnd.randint(5, 20), vis=rnd.randint(1, 6),
                      blocks=0.15)
    path = write(tmp_path, "lab.txt", text)
    env = tavrik.Env(tavrik.Board.load(path), max_moves=300)
    obs, info = env.reset()
    start = env.start
    actions, ours, cost = [], [], 0
    terminated = truncated = False
    while not (terminated or truncated):
        a = careful_action(obs, rnd)
        obs, reward, terminated, truncated, info = env.step(a)
        cost -= reward
        actions.append(a)
        legal = not terminated or info["won"]
        x, y, d, burden = env.robot
        ours.append((legal, x, y, d, int(burden), int(cost)))
        assert info["TotalCost"] == cost
    states, message = engine(path, start, actions)
    assert ours == states
    if truncated:
        assert len(actions) == 300 and message is None and not env.won
    elif env.won:
        assert message is None and env.message == "Cestitamo, prisel si do izhoda."
    else:
        assert env.message == message
