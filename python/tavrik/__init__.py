"""The tavrik labyrinth game as a reset/step environment for learning agents.

A robot stands in a grid labyrinth of clear tiles, walls, movable blocks and exits on the border.
It sees a 90-degree cone in front of it, moves by six commands with costs, may carry one block,
and must reach an exit.  The engine is the project's own C++ game, exact and fast; this package
puts it in the shape of Gymnasium's reset/step interface without depending on Gymnasium.

    import tavrik
    board = tavrik.Board.load("lab.txt")
    env = tavrik.Env(board, max_moves=1000)
    obs, info = env.reset(seed=1)
    obs, reward, terminated, truncated, info = env.step(tavrik.FORWARD)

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

from typing import NamedTuple

import numpy as np

from . import _tavrik
from ._tavrik import Board, BuiltinRobot, EpisodeEndedError

__all__ = [
    "Board", "Env", "VecEnv", "BuiltinRobot", "EpisodeEndedError", "Discrete", "Box",
    "generate", "replay", "GameRecord", "ReplayStep", "gym_register", "ACTION_NAMES",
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


class Discrete:
    """The actions 0 .. n - 1, described as Gymnasium's Discrete space is."""

    def __init__(self, n, seed=None):
        self.n = int(n)
        self.shape = ()
        self.dtype = np.dtype(np.int64)
        self._rng = np.random.default_rng(seed)

    def seed(self, seed=None):
        self._rng = np.random.default_rng(seed)

    def sample(self):
        return int(self._rng.integers(self.n))

    def contains(self, x):
        try:
            return 0 <= int(x) < self.n and int(x) == x
        except (TypeError, ValueError):
            return False

    __contains__ = contains

    def __repr__(self):
        return f"Discrete({self.n})"


class Box:
    """An array of a fixed shape and dtype with bounds, described as Gymnasium's Box is."""

    def __init__(self, low, high, shape, dtype, seed=None):
        self.shape = tuple(shape)
        self.dtype = np.dtype(dtype)
        self.low = np.full(self.shape, low, dtype=self.dtype)
        self.high = np.full(self.shape, high, dtype=self.dtype)
        self._rng = np.random.default_rng(seed)

    def seed(self, seed=None):
        self._rng = np.random.default_rng(seed)

    def sample(self):
        return self._rng.integers(self.low, self.high, endpoint=True, dtype=self.dtype)

    def contains(self, x):
        x = np.asarray(x)
        return (x.shape == self.shape and x.dtype == self.dtype
                and bool(np.all(x >= self.low)) and bool(np.all(x <= self.high)))

    __contains__ = contains

    def __repr__(self):
        return f"Box({self.low.min()}, {self.high.max()}, {self.shape}, {self.dtype})"


def _board_of(board):
    return Board.load(board) if isinstance(board, str) else board


def _observation_space(vis):
    return Box(0, ROBOT_BLOCK, (vis + 1, 2 * vis + 1), np.uint8)


# Colours of the RGB rendering.
_COLOURS = {
    "clear": (236, 236, 230), "clear_seen": (255, 246, 190),
    "wall": (90, 90, 100), "border": (45, 45, 55),
    "block": (170, 110, 50), "exit": (60, 170, 80), "robot": (210, 40, 40),
}


class Env(_tavrik._Env):
    """One game as a reset/step environment.

    board: a Board or the path of a labyrinth file.  start: None (the board's start marker, or a
    random clear tile drawn at every reset when it has none), "random" (a random start at every
    reset), or (x, y, dir).  max_moves: the move limit of an episode.  render_mode: None, "ansi"
    (render() gives the board as text) or "rgb_array" (an RGB array).
    """

    metadata = {"render_modes": ["ansi", "rgb_array"], "render_fps": 10}

    def __init__(self, board, start=None, max_moves=1000, render_mode=None):
        if render_mode not in (None, "ansi", "rgb_array"):
            raise ValueError(f"render_mode must be None, 'ansi' or 'rgb_array', not {render_mode!r}")
        super().__init__(_board_of(board), start, max_moves)
        self.render_mode = render_mode
        self.action_space = Discrete(6)
        self.observation_space = _observation_space(self.vis)

    def reset(self, *, seed=None, options=None):
        """Starts a new episode on a fresh copy of the labyrinth: (observation, info).

        seed seeds the drawing of random starts; the spaces have seeds of their own."""
        if options:
            raise ValueError(f"reset() takes no options, not {sorted(options)}")
        if seed is not None:
            self._seed(seed)
        self._reset()
        return self._observation(), self._info()

    def render(self, mode=None):
        """The board as text ("ansi", also without a render mode) or as an RGB array."""
        mode = mode or self.render_mode or "ansi"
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
    new game's first, its info entries describe the game that ended.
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
                     "won": np.zeros(n, bool), "message": [""] * n}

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


class GameRecord:
    """A game log replayed through the game engine, as the replay viewer records it.

    States are numbered by the moves made: state 0 is the start, state n follows steps[n - 1].
    views holds the distinct visible-tiles lists of the game, each as (y, x, code) in the
    game's order; start_view and each step's view index it.  outcome is "won", "error" or
    "unfinished" (a log cut short); stats holds the log's "Stats" lines as (name, value, line).
    """

    def __init__(self, d):
        self.file_name = d["file_name"]
        self.player_name = d["player_name"]
        self.board = d["board"]
        self.views = d["views"]
        self.start_view = d["start_view"]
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

    def __repr__(self):
        return (f"<tavrik.GameRecord {self.file_name}: {self.player_name}, {len(self.steps)} "
                f"moves, {self.outcome}>")


def replay(log_path, max_moves=100000):
    """The game log at log_path (of tavrik or tavrik-server) replayed through the game engine:
    a GameRecord.  The log is read one line at a time and may hold at most max_moves moves (the
    move limit of the game that wrote it).  A malformed log, one longer than that, or one that
    contradicts its labyrinth, raises ValueError with the line tavrik-replay prints."""
    return GameRecord(_tavrik._replay(log_path, max_moves))


def gym_register(env_id="Tavrik-v0", **kwargs):
    """Registers the environment with Gymnasium under env_id; gymnasium.make(env_id, board=...)
    then builds it.  Needs the package gymnasium."""
    import gymnasium

    gymnasium.register(id=env_id, entry_point=_gym_env_class(gymnasium), kwargs=kwargs)
    return env_id


def _gym_env_class(gymnasium):
    """A gymnasium.Env with Gymnasium's own spaces around an Env."""
    spaces = gymnasium.spaces

    class GymEnv(gymnasium.Env):
        metadata = Env.metadata

        def __init__(self, board, start=None, max_moves=1000, render_mode=None):
            self.env = Env(board, start=start, max_moves=max_moves, render_mode=render_mode)
            self.render_mode = render_mode
            self.action_space = spaces.Discrete(6)
            o = self.env.observation_space
            self.observation_space = spaces.Box(0, ROBOT_BLOCK, o.shape, o.dtype)

        def reset(self, *, seed=None, options=None):
            super().reset(seed=seed)
            return self.env.reset(seed=seed, options=options)

        def step(self, action):
            return self.env.step(action)

        def render(self):
            return self.env.render()

    return GymEnv
