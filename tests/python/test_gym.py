"""gym_register: the environment under an id of Gymnasium, with Gymnasium's own spaces."""

import sys
import types

import numpy as np
import pytest

import tavrik
from conftest import random_lab


def fake_gymnasium():
    """The few parts of gymnasium that registration uses, when the real one is not installed."""
    gym = types.ModuleType("gymnasium")
    gym.registry = {}

    class Env:
        def reset(self, *, seed=None, options=None):
            self.seeded = seed

    class Discrete:
        def __init__(self, n):
            self.n = n

    class Box:
        def __init__(self, low, high, shape, dtype):
            self.low, self.high, self.shape, self.dtype = low, high, shape, dtype

    def register(id, entry_point, kwargs):
        gym.registry[id] = (entry_point, kwargs)

    def make(id, **kw):
        entry_point, kwargs = gym.registry[id]
        return entry_point(**{**kwargs, **kw})

    gym.Env = Env
    gym.spaces = types.SimpleNamespace(Discrete=Discrete, Box=Box)
    gym.register, gym.make = register, make
    return gym


@pytest.fixture
def gymnasium(monkeypatch):
    try:
        import gymnasium
        return gymnasium
    except ImportError:
        gym = fake_gymnasium()
        monkeypatch.setitem(sys.modules, "gymnasium", gym)
        return gym


def test_registered_environment_plays_the_game(gymnasium, tmp_path):
    path = tmp_path / "lab.txt"
    path.write_text(random_lab(9))
    env_id = tavrik.gym_register("TavrikTest-v0", max_moves=7)
    env = gymnasium.make(env_id, board=str(path))
    assert env.action_space.n == 6
    assert tuple(env.observation_space.shape) == (5, 9)
    obs, info = env.reset(seed=3)
    plain = tavrik.Env(str(path), max_moves=7)
    assert np.array_equal(obs, plain.reset(seed=3)[0])
    for _ in range(7):
        result = env.step(tavrik.TURN_LEFT)
        assert result[1] == plain.step(tavrik.TURN_LEFT)[1]
    assert result[3] is True  # the limit given at registration


def test_without_gymnasium_registration_says_so(monkeypatch):
    monkeypatch.setitem(sys.modules, "gymnasium", None)
    with pytest.raises(ImportError):
        tavrik.gym_register()
