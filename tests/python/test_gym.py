"""Gymnasium: registration under an id, make() with and without arguments, and one clear error
without Gymnasium.  Gymnasium is not installed on the development machine: these tests use a
stand-in with the parts of its interface that registration and make use (register, make with a
"module:attr" entry point, Env.reset seeding np_random), and the real package where it is."""

import importlib
import sys
import types

import numpy as np
import pytest

import tavrik
from conftest import random_lab


def stand_in_gymnasium():
    gym = types.ModuleType("gymnasium")
    gym.registry = {}

    class Env:
        def reset(self, *, seed=None, options=None):
            self._np_random = np.random.default_rng(seed)

        @property
        def unwrapped(self):
            return self

    def register(id, entry_point, kwargs=None):
        gym.registry[id] = (entry_point, kwargs or {})

    def make(id, **kw):
        entry_point, kwargs = gym.registry[id]
        module, attr = entry_point.split(":")
        return getattr(importlib.import_module(module), attr)(**{**kwargs, **kw})

    gym.Env = Env
    gym.register, gym.make = register, make
    return gym


@pytest.fixture
def gymnasium(monkeypatch):
    try:
        import gymnasium
        return gymnasium
    except ImportError:
        monkeypatch.setitem(sys.modules, "gymnasium", stand_in_gymnasium())
        monkeypatch.delitem(sys.modules, "tavrik._gym", raising=False)
        return sys.modules["gymnasium"]


def test_registered_environment_plays_the_game(gymnasium, tmp_path):
    path = tmp_path / "lab.txt"
    path.write_text(random_lab(9))
    env_id = tavrik.gym_register("TavrikTest-v0", max_moves=7)
    env = gymnasium.make(env_id, board=str(path))
    assert isinstance(env.unwrapped, gymnasium.Env)
    assert env.action_space.n == 6
    assert tuple(env.observation_space.shape) == (5, 9)
    obs, info = env.reset(seed=3)
    plain = tavrik.Env(str(path), max_moves=7)
    assert np.array_equal(obs, plain.reset(seed=3)[0])
    for _ in range(7):
        result = env.step(tavrik.TURN_LEFT)
        assert result[1] == plain.step(tavrik.TURN_LEFT)[1]
    assert result[3] is True  # the limit given at registration


def test_make_without_arguments_draws_a_labyrinth_of_the_default_recipe_each_reset(gymnasium):
    tavrik.gym_register()
    env = gymnasium.make("Tavrik-v0")
    boards = []
    for seed in (1, 2, 1):
        env.reset(seed=seed)
        boards.append(env.unwrapped.env.board)
    assert boards[0] == boards[2] and boards[0] != boards[1]
    assert (boards[0].w, boards[0].h) == (15, 15)
    # Or a recipe, a board, a folder of labyrinths.
    small = gymnasium.make("Tavrik-v0", recipe="caves:size=12x9,vis=3")
    obs, _ = small.reset(seed=4)
    assert obs.shape == (4, 7) and small.unwrapped.env.board.w == 12


def test_without_gymnasium_registration_says_what_to_install(monkeypatch):
    monkeypatch.setitem(sys.modules, "gymnasium", None)
    with pytest.raises(ImportError, match="pip install gymnasium"):
        tavrik.gym_register()
