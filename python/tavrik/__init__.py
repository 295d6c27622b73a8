"""The tavrik labyrinth game as a reset/step environment for learning agents.

A robot stands in a grid labyrinth of clear tiles, walls, movable blocks and exits on the border.
It sees a 90-degree cone in front of it, moves by six commands with costs, may carry one block,
and must reach an exit.  The engine is the project's own C++ game, exact and fast; this package
puts it in the shape of Gymnasium's reset/step interface without depending on Gymnasium: its
spaces are Gymnasium's where Gymnasium is installed (and "Tavrik-v0" is registered with it), and
the package's own with the same behaviour elsewhere.

    import tavrik
    board = tavrik.Board.load("lab.txt")
    env = tavrik.Env(board, max_moves=1000)      # or Env(): a new labyrinth at every reset
    obs, info = env.reset(seed=1)
    action = env.action_space.sample(mask=info["action_mask"])   # a legal move
    obs, reward, terminated, truncated, info = env.step(action)

Actions are the game's moves in its order: FORWARD 0, TURN_LEFT 1, TURN_RIGHT 2, U_TURN 3,
PICK_UP 4, DROP 5.  The reward of a step is minus the move's cost (1, or 2 with a block; a
pick-up 2, a pick-up attempt on a wall 1, a drop 1; an illegal move costs nothing).  An episode
is terminated when the robot reaches an exit or makes an illegal move (info["message"] says
which) and truncated when max_moves moves have been made.

The observation is the robot's own view: a uint8 array of vis + 1 rows by 2 * vis + 1 columns,
the farthest row first and the robot's left on the left, so that the robot stands in the middle
of the last row looking up.  Codes: UNSEEN, CLEAR, EXIT, SOLID (a block or an inner wall: the two
look alike), BORDER (a wall on the border), and in the robot's own cell ROBOT or, when it carries
a block, ROBOT_BLOCK.  The cells are exactly the tiles that the test server sends in its view.
"""

import copy
import os
from typing import NamedTuple, Optional

import numpy as np

from . import _tavrik
from ._tavrik import Board, BuiltinRobot, EpisodeEndedError

__all__ = [
    "Board", "Env", "VecEnv", "BuiltinRobot", "EpisodeEndedError", "Discrete", "Box",
    "generate", "replay", "GameRecord", "ReplayStep", "gym_register", "ACTION_NAMES",
    "DEFAULT_RECIPE",
    "FORWARD", "TURN_LEFT", "TURN_RIGHT", "U_TURN", "PICK_UP", "DROP",
    "UNSEEN", "CLEAR", "EXIT", "SOLID", "BORDER", "ROBOT", "ROBOT_BLOCK",
]

# Actions: the game's moves in the game's order.
FORWARD, TURN_LEFT, TURN_RIGHT, U_TURN, PICK_UP, DROP = range(6)
ACTION_NAMES = _tavrik.ACTION_NAMES

# Observation codes.
UNSEEN, CLEAR, EXIT, SOLID, BORDER, ROBOT, ROBOT_BLOCK = range(7)

# Board tile codes, as Board.tiles holds them.
TILE_CLEAR, TILE_EXIT, TILE_BLOCK, TILE_BLOCK_EXIT, TILE_WALL = range(5)

# Directions: east, north, west, south; y grows downward.
DIRECTION_ARROWS = _tavrik.DIRECTION_ARROWS


class _Space:
    """What the package's own spaces share with Gymnasium's: a shape, a dtype, and a random
    generator made as Gymnasium makes it, so that the same seed draws the same samples."""

    def __init__(self, shape, dtype, seed=None):
        self._shape = None if shape is None else tuple(shape)
        self.dtype = None if dtype is None else np.dtype(dtype)
        self._np_random = None
        if seed is not None:
            self.seed(seed)

    @property
    def shape(self):
        return self._shape

    @property
    def np_random(self):
        if self._np_random is None:
            self.seed()
        return self._np_random

    def seed(self, seed=None):
        """Seeds the samples; gives the list of the seeds used, [seed], or [a fresh one]."""
        if seed is not None and not (isinstance(seed, (int, np.integer)) and seed >= 0):
            raise ValueError(f"a seed is a whole number from 0 on, not {seed!r}")
        sequence = np.random.SeedSequence(None if seed is None else int(seed))
        self._np_random = np.random.Generator(np.random.PCG64(sequence))
        return [int(sequence.entropy)]

    def __contains__(self, x):
        return self.contains(x)


class Discrete(_Space):
    """The actions start .. start + n - 1, with the behaviour of Gymnasium's Discrete (used in
    its place when Gymnasium is not installed): sample(mask=...) draws among the actions whose
    mask entry is 1 (an int8 array of n), and the start when there is none."""

    def __init__(self, n, seed=None, start=0):
        self.n = np.int64(n)
        self.start = np.int64(start)
        super().__init__((), np.int64, seed)

    def sample(self, mask=None, probability=None):
        if probability is not None:
            raise ValueError("this Discrete draws with a mask only, not with probabilities")
        if mask is None:
            return self.start + self.np_random.integers(self.n)
        if not isinstance(mask, np.ndarray) or mask.dtype != np.int8 or mask.shape != (self.n,):
            raise AssertionError(f"the mask is an int8 array of shape ({self.n},), not {mask!r}")
        if not np.all((mask == 0) | (mask == 1)):
            raise AssertionError(f"every entry of the mask is 0 or 1, not {mask!r}")
        valid = np.where(mask)[0]
        if valid.size == 0:
            return self.start
        return self.start + self.np_random.choice(valid)

    def contains(self, x):
        if isinstance(x, int):
            value = np.int64(x)
        elif isinstance(x, (np.generic, np.ndarray)) and np.issubdtype(x.dtype, np.integer) \
                and x.shape == ():
            value = np.int64(x)
        else:
            return False
        return bool(self.start <= value < self.start + self.n)

    def __eq__(self, other):
        return isinstance(other, Discrete) and self.n == other.n and self.start == other.start

    def __repr__(self):
        return f"Discrete({self.n})" if self.start == 0 else f"Discrete({self.n}, start={self.start})"


class Box(_Space):
    """An array of a fixed shape and dtype between bounds, with the behaviour of Gymnasium's Box
    (used in its place when Gymnasium is not installed)."""

    def __init__(self, low, high, shape=None, dtype=np.float32, seed=None):
        dtype = np.dtype(dtype)
        if shape is None:
            shape = np.shape(low) if np.ndim(low) else np.shape(high)
        super().__init__(shape, dtype, seed)
        self.low = np.full(self.shape, low, dtype=dtype)
        self.high = np.full(self.shape, high, dtype=dtype)

    def is_bounded(self, manner="both"):
        return True

    def sample(self, mask=None):
        if mask is not None:
            raise TypeError(f"Box.sample cannot be given a mask, not {mask!r}")
        if self.dtype.kind == "f":
            return self.np_random.uniform(self.low, self.high, size=self.shape).astype(self.dtype)
        high = self.high.astype("int64") + 1
        sample = np.floor(self.np_random.uniform(low=self.low, high=high, size=self.shape))
        return sample.astype(self.dtype)

    def contains(self, x):
        if not isinstance(x, np.ndarray):
            try:
                x = np.asarray(x, dtype=self.dtype)
            except (ValueError, TypeError):
                return False
        return bool(np.can_cast(x.dtype, self.dtype) and x.shape == self.shape
                    and np.all(x >= self.low) and np.all(x <= self.high))

    def __eq__(self, other):
        return (isinstance(other, Box) and self.shape == other.shape and self.dtype == other.dtype
                and np.array_equal(self.low, other.low) and np.array_equal(self.high, other.high))

    def __repr__(self):
        low = self.low.flat[0] if self.low.size and np.all(self.low == self.low.flat[0]) else self.low
        high = self.high.flat[0] if self.high.size and np.all(self.high == self.high.flat[0]) else self.high
        return f"Box({low}, {high}, {self.shape}, {self.dtype})"


try:
    import gymnasium as _gymnasium
except ImportError:
    _gymnasium = None
else:
    # Gymnasium's own spaces, so that its checker and wrappers know them.
    from gymnasium.spaces import Box, Discrete  # noqa: F811


def _board_of(board):
    return Board.load(board) if isinstance(board, (str, os.PathLike)) else board


def _observation_space(vis):
    return Box(0, ROBOT_BLOCK, (vis + 1, 2 * vis + 1), np.uint8)


# The labyrinths of an environment made without one: a new one of this recipe at every reset.
DEFAULT_RECIPE = "maze:size=15x15,vis=4,blocks=0.05"

# The files of a folder of labyrinths.
_LABYRINTH_SUFFIXES = (".lab", ".txt")


def _folder_boards(folder):
    names = sorted(n for n in os.listdir(folder) if n.endswith(_LABYRINTH_SUFFIXES))
    if not names:
        raise ValueError(f"{folder}: no labyrinth files (*.lab, *.txt) in the folder")
    boards = [Board.load(os.path.join(folder, n)) for n in names]
    for b in boards[1:]:
        if b.vis != boards[0].vis:
            raise ValueError(f"{b.name}: visibility range {b.vis}, not {boards[0].vis} as "
                             f"{boards[0].name} has: the labyrinths of one environment share it")
    return boards


def _start_option(start):
    """(x, y, dir) of reset's option "start", as ints."""
    try:
        x, y, d = start
        if all(isinstance(v, (int, np.integer)) and not isinstance(v, bool) for v in (x, y, d)):
            return int(x), int(y), int(d)
    except (TypeError, ValueError):
        pass
    raise ValueError(f"the option start is (x, y, dir) in whole numbers, not {start!r}")


# Colours of the RGB rendering.
_COLOURS = {
    "clear": (236, 236, 230), "clear_seen": (255, 246, 190),
    "wall": (90, 90, 100), "border": (45, 45, 55),
    "block": (170, 110, 50), "exit": (60, 170, 80), "robot": (210, 40, 40),
}


def _rebuild_env(cls, labyrinth, start, max_moves, state, attributes):
    """An environment from what Env.__reduce__ gave: for pickle and copy."""
    env = cls.__new__(cls)
    _tavrik._Env.__init__(env, labyrinth, start, max_moves)
    env._restore(state)
    env.__dict__.update(attributes)
    return env


class Env(_tavrik._Env):
    """One game as a reset/step environment.

    The labyrinth is one of: board, a Board or the path of a labyrinth file; recipe, a
    generator recipe such as "maze:size=20x20,vis=5" (see generate), from which every reset makes
    a new labyrinth, its seed drawn from the environment's seed; folder, a folder of labyrinth
    files (*.lab, *.txt, all of one visibility range), of which every reset draws one.  With none
    of the three, every reset makes a labyrinth of DEFAULT_RECIPE.

    start: None (the labyrinth's start marker, or a random clear tile drawn at every reset when
    it has none), "random" (a random start at every reset), or (x, y, dir).  max_moves: the move
    limit of an episode.  render_mode: None (render() gives None), "ansi" (the board as text) or
    "rgb_array" (an RGB array).
    """

    metadata = {"render_modes": ["ansi", "rgb_array"], "render_fps": 10}

    def __init__(self, board=None, start=None, max_moves=1000, render_mode=None, *, recipe=None,
                 folder=None):
        if render_mode not in (None, "ansi", "rgb_array"):
            raise ValueError(f"render_mode must be None, 'ansi' or 'rgb_array', not {render_mode!r}")
        if sum(x is not None for x in (board, recipe, folder)) > 1:
            raise ValueError("an environment takes one of board, recipe and folder")
        if board is None and folder is None and recipe is None:
            recipe = DEFAULT_RECIPE
        self._recipe = recipe
        self._boards = _folder_boards(folder) if folder is not None else None
        self._labyrinth_rng = np.random.default_rng()
        if recipe is not None:
            labyrinth = self._recipe_board(0)
        elif folder is not None:
            labyrinth = self._boards[0]
        else:
            labyrinth = _board_of(board)
        super().__init__(labyrinth, start, max_moves)
        self._made = True
        self._labyrinth = labyrinth
        self._start_rule = start
        self.render_mode = render_mode
        self.action_space = Discrete(6)
        self.observation_space = _observation_space(self.vis)

    def _recipe_board(self, seed):
        return generate(self._recipe + ("," if ":" in self._recipe else ":") + f"seed={seed}")

    def _next_labyrinth(self):
        """The labyrinth of the next episode, drawn from the environment's generator."""
        if self._recipe is not None:
            return self._recipe_board(int(self._labyrinth_rng.integers(2 ** 63)))
        return self._boards[int(self._labyrinth_rng.integers(len(self._boards)))]

    def reset(self, *, seed=None, options=None):
        """Starts a new episode on a fresh copy of the labyrinth (with recipe or folder, a new
        one): (observation, info).

        seed seeds the drawing of random starts and labyrinths; the spaces have seeds of their
        own.  options: {"start": (x, y, dir)} starts this episode there."""
        options = dict(options or {})
        start = options.pop("start", None)
        if options:
            raise ValueError(f"reset() takes the option start alone, not {sorted(options)}")
        if start is not None:
            start = _start_option(start)
        if seed is not None:
            self._seed(seed)
            self._labyrinth_rng = np.random.default_rng(seed)
        if self._recipe is not None or self._boards is not None:
            self._labyrinth = self._next_labyrinth()
            self._set_board(self._labyrinth, self._start_rule)
        if start is None:
            self._reset()
        else:
            self._reset_at(*start)
        return self._observation(), self._info()

    def action_masks(self):
        """The actions that are legal now, as info["action_mask"] holds them."""
        return self._action_mask()

    def render(self, mode=None):
        """The board as text ("ansi") or as an RGB array ("rgb_array"), in the environment's
        render mode or the one given; None when there is neither."""
        mode = mode or self.render_mode
        if mode is None:
            return None
        if mode == "ansi":
            return self._text()
        if mode == "rgb_array":
            return self._rgb()
        raise ValueError(f"unknown render mode {mode!r}")

    def close(self):
        pass

    @property
    def unwrapped(self):
        return self

    def __reduce__(self):
        # The labyrinth and the rule make the environment; its state replays the episode so far.
        return (_rebuild_env, (type(self), self._labyrinth, self._start_rule, self.max_moves,
                               self._state(), dict(self.__dict__)))

    def __copy__(self):
        # A game is a value: a copy shares nothing with the original, its random generators
        # included, as a deep copy would.
        return copy.deepcopy(self)

    def _text(self):
        tiles = self._tiles()
        h, w = tiles.shape
        x0, y0, d, _ = self.robot
        rows = []
        for y in range(h):
            row = []
            for x in range(w):
                t = tiles[y, x]
                if (x, y) == (x0, y0):
                    row.append(DIRECTION_ARROWS[d])
                elif t == TILE_WALL and (x in (0, w - 1) or y in (0, h - 1)):
                    row.append(_tavrik.BORDER_WALL_CHAR)
                else:
                    # A block on an exit shows as a block.
                    row.append(_tavrik.TILE_CHARS[TILE_BLOCK if t == TILE_BLOCK_EXIT else t])
            rows.append("".join(row))
        return "\n".join(rows) + "\n"

    def _rgb(self, cell=8):
        tiles = self._tiles()
        h, w = tiles.shape
        seen_now = self._seen() == 2
        border = np.zeros((h, w), dtype=bool)
        border[[0, -1], :] = border[:, [0, -1]] = True
        colour = np.empty((h, w, 3), dtype=np.uint8)
        colour[:] = _COLOURS["clear"]
        colour[(tiles == TILE_CLEAR) & seen_now] = _COLOURS["clear_seen"]
        colour[tiles == TILE_EXIT] = _COLOURS["exit"]
        colour[(tiles == TILE_BLOCK) | (tiles == TILE_BLOCK_EXIT)] = _COLOURS["block"]
        colour[(tiles == TILE_WALL) & ~border] = _COLOURS["wall"]
        colour[(tiles == TILE_WALL) & border] = _COLOURS["border"]
        img = np.repeat(np.repeat(colour, cell, axis=0), cell, axis=1)
        x0, y0, d, burden = self.robot
        img[y0 * cell:(y0 + 1) * cell, x0 * cell:(x0 + 1) * cell] = self._robot_sprite(
            cell, d, burden, colour[y0, x0])
        return img

    @staticmethod
    def _robot_sprite(cell, d, burden, ground):
        """A triangle pointing in the robot's direction; a block in its middle when it carries one."""
        sprite = np.empty((cell, cell, 3), dtype=np.uint8)
        sprite[:] = ground
        c = (cell - 1) / 2
        for r in range(cell):
            for k in range(cell):
                # Forward distance f and lateral offset s from the cell's centre, facing east.
                f, s = {0: (k - c, r - c), 1: (c - r, k - c), 2: (c - k, c - r), 3: (r - c, c - k)}[d]
                if abs(s) <= (c - f) / 2 + 0.5 and f >= -c:
                    sprite[r, k] = _COLOURS["robot"]
        if burden:
            q = cell // 4
            sprite[q:cell - q, q:cell - q] = _COLOURS["block"]
        return sprite

    def __repr__(self):
        if not self.__dict__.get("_made"):  # its making failed: there is no game to show
            return "<tavrik.Env, not made>"
        return f"<tavrik.Env vis {self.vis} max_moves {self.max_moves} on {self.board!r}>"


class VecEnv(_tavrik._VecEnv):
    """N games stepped by one call, in C++ on worker threads, without the interpreter lock.

    boards: a list of Boards or labyrinth paths, all with the same visibility range.  start and
    max_moves as for Env.  seed: game i draws its random starts from seed + i.  threads: the
    worker threads (default: the cores this process may run on, at most one per game).

    step(actions) takes an integer array of shape (N,) and gives stacked arrays: observations
    (N, vis + 1, 2 * vis + 1), rewards, terminated, truncated, and infos with the arrays
    "TotalMoves", "TotalCost" and "won" and the list "message" (the verdict of each game that
    ended in this step, else "").  A game that ends starts again at once: its observation is the
    new game's first, its info entries describe the game that ended, but "action_mask" (N, 6),
    the legal moves of every game now, which for a game that started again are the new game's.
    """

    def __init__(self, boards, start=None, max_moves=1000, seed=None, threads=None):
        boards = [_board_of(b) for b in boards]
        super().__init__(boards, start, max_moves, seed, threads)
        self.single_action_space = Discrete(6)
        self.single_observation_space = _observation_space(self.vis)
        self.action_space = Box(0, 5, (self.num_envs,), np.int64)
        self.observation_space = Box(0, ROBOT_BLOCK, (self.num_envs,) + self.single_observation_space.shape,
                                     np.uint8)

    def reset(self, *, seed=None, options=None):
        """Starts every game anew: (observations, infos)."""
        if options:
            raise ValueError(f"reset() takes no options, not {sorted(options)}")
        if seed is not None:
            self._seed(seed)
        obs = self._reset()
        n = self.num_envs
        return obs, {"TotalMoves": np.zeros(n, np.int32), "TotalCost": np.zeros(n, np.int32),
                     "won": np.zeros(n, bool), "message": [""] * n,
                     "action_mask": self._action_masks()}

    def close(self):
        pass


def _option_text(name, value):
    """One piece of a generator recipe: "name=value", or "name" for a flag."""
    name = name.replace("_", "-")
    if value is True:
        return name
    if name == "size" and isinstance(value, tuple):
        value = "%dx%d" % value
    elif name == "start" and isinstance(value, tuple):
        x, y, d = value
        value = f"{x},{y},{'ENWS'[d] if isinstance(d, int) and 0 <= d < 4 else d}"
    elif isinstance(value, float):
        value = f"{value:.6f}".rstrip("0").rstrip(".") if value == round(value, 6) else repr(value)
    return f"{name}={value}"


def generate(kind, **options):
    """A labyrinth of the generator: kind is "maze", "braid", "rooms", "field" or "caves" (or a
    whole recipe such as "maze:size=50x50,vis=5"), and the options are those of
    tavrik-gen without the dashes, "_" for "-": size (a "WxH" text, (w, h) or n), vis, seed,
    exits, blocks, hidden_walls, sealed, start ("random", "none" or (x, y, dir)), algo, loops,
    walls, pockets.  The same options give the same labyrinth on every machine.  A bad option
    raises ValueError naming it."""
    pieces = [_option_text(n, v) for n, v in options.items() if v is not False and v is not None]
    recipe = kind + (("," if ":" in kind else ":") + ",".join(pieces) if pieces else "")
    return _tavrik._generate(recipe)


class ReplayStep(NamedTuple):
    """One move of a replayed game log and the state it led to."""
    move: int          # the action, 0 .. 5
    line: int          # its "Move" line in the log
    legal: bool        # False: the illegal move that ended the game
    error: str         # its reason; "" for a legal move
    x: int             # the robot after the move
    y: int
    dir: int
    burden: bool
    view: int          # what the robot sees after the move: an index into GameRecord.views
    changed: list      # the tiles the move changed: (x, y, tile)
    counters: dict     # the game's counters after the move, as Env's info holds them
    full_cost: Optional[int]  # the full-knowledge cost from the state after the move, on the
                              # board as it then stands; 0 once an exit is reached; None when
                              # no exit can be reached
    regret: Optional[int]     # cost so far + full_cost - the start's full_cost; None when
                              # either is None


class GameRecord:
    """A game log replayed through the game engine, as the replay viewer records it.

    States are numbered by the moves made: state 0 is the start, state n follows steps[n - 1].
    views holds the distinct visible-tiles lists of the game, each as (y, x, code) in the
    game's order; start_view and each step's view index it.  outcome is "won", "error" or
    "unfinished" (a log cut short); stats holds the log's "Stats" lines as (name, value, line).
    start_full_cost is the full-knowledge cost from the start (the arena's full_cost; None when
    no exit can be reached), and each step has the full-knowledge cost from where it led and the
    regret, as tavrik-replay's record has them (docs/replay.md, "Regret").
    """

    def __init__(self, d):
        self.file_name = d["file_name"]
        self.player_name = d["player_name"]
        self.board = d["board"]
        self.views = d["views"]
        self.start_view = d["start_view"]
        self.start_full_cost = d["start_full_cost"]
        self.steps = [ReplayStep(**s) for s in d["steps"]]
        self.outcome = d["outcome"]
        self.message = d["message"]
        self.verdict_line = d["verdict_line"]
        self.stats = d["stats"]

    @property
    def moves(self):
        return [s.move for s in self.steps]

    def state(self, n):
        """(x, y, dir, burden) in state n."""
        if n == 0:
            x, y, d = self.board.start
            return x, y, d, False
        s = self.steps[n - 1]
        return s.x, s.y, s.dir, s.burden

    def view(self, n):
        """The visible tiles in state n."""
        return self.views[self.start_view if n == 0 else self.steps[n - 1].view]

    def regret(self, n):
        """The regret in state n: 0 at the start, None where no exit can be reached."""
        if n == 0:
            return None if self.start_full_cost is None else 0
        return self.steps[n - 1].regret

    def __repr__(self):
        return (f"<tavrik.GameRecord {self.file_name}: {self.player_name}, {len(self.steps)} "
                f"moves, {self.outcome}>")


def replay(log_path, max_moves=100000):
    """The game log at log_path (a str, bytes or os.PathLike, as open() takes; of tavrik or
    tavrik-server) replayed through the game engine: a GameRecord.  The log is read one line at a time and may hold at most max_moves moves (the
    move limit of the game that wrote it).  A malformed log, one longer than that, or one that
    contradicts its labyrinth, raises ValueError with the line tavrik-replay prints."""
    return GameRecord(_tavrik._replay(log_path, max_moves))


GYMNASIUM_MISSING = ("gym_register needs Gymnasium, which is not installed: pip install gymnasium "
                     "(the environment itself, tavrik.Env, works without it)")


def gym_register(env_id="Tavrik-v0", **kwargs):
    """Registers the environment with Gymnasium under env_id, with kwargs as its defaults;
    gymnasium.make(env_id) then builds it: with no arguments on a new labyrinth of
    DEFAULT_RECIPE at every reset, or with board, recipe or folder, start, max_moves and
    render_mode as for Env.  "Tavrik-v0" is registered when the package is imported where
    Gymnasium is installed.  Without Gymnasium it raises ImportError saying what to install."""
    try:
        import gymnasium
    except ImportError:
        raise ImportError(GYMNASIUM_MISSING) from None
    gymnasium.register(id=env_id, entry_point="tavrik._gym:GymEnv", kwargs=kwargs)
    return env_id


if _gymnasium is not None and "Tavrik-v0" not in getattr(_gymnasium, "registry", {}):
    gym_register()
