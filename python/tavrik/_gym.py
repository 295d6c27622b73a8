"""The environment as a gymnasium.Env, for gymnasium.make and the tools built on it: imported only
where Gymnasium is installed (tavrik.gym_register names it as the entry point)."""

import gymnasium

from . import Env


class GymEnv(gymnasium.Env):
    """A tavrik.Env behind Gymnasium's own class: the same spaces, observations, rewards, endings
    and info, and Gymnasium's np_random seeded by reset as Gymnasium expects."""

    metadata = Env.metadata

    def __init__(self, board=None, start=None, max_moves=1000, render_mode=None, recipe=None,
                 folder=None):
        self.env = Env(board, start=start, max_moves=max_moves, render_mode=render_mode,
                       recipe=recipe, folder=folder)
        self.render_mode = render_mode
        self.action_space = self.env.action_space
        self.observation_space = self.env.observation_space

    def reset(self, *, seed=None, options=None):
        super().reset(seed=seed)
        return self.env.reset(seed=seed, options=options)

    def step(self, action):
        return self.env.step(action)

    def render(self):
        return self.env.render()

    def action_masks(self):
        return self.env.action_masks()

    def close(self):
        self.env.close()
