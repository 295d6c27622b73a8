// The extension module tavrik._tavrik: the board, the environment, the batch of environments,
// the built-in robot, the generator and the replay viewer's record.  The pure-Python package
// "tavrik" on top adds the spaces, rendering, the record's classes and the Gymnasium
// registration.
//
// A violated contract of the engine (a malformed labyrinth, a board no game can be played on)
// becomes ValueError with the same one line that the command-line programs print.
#include <chrono>
#include <string>
#include <tuple>

#include "python/binding.h"
#include "python/env.h"

namespace pybinding {

namespace {

// Seconds that the engine alone takes for TGame::Step over "actions" from the start (x, y, dir),
// starting again at an exit or after an illegal move: the yardstick of the environments'
// overhead in the benchmark.
double TimeEngine(const TPyBoard& b, std::tuple<int, int, int> start,
                  py::array_t<int64_t, py::array::c_style | py::array::forcecast> actions) {
  TBoard board = b.board;
  const auto [x, y, dir] = start;
  CheckPlayableFrom(board, x, y, dir, b.name);
  board.SetStart(x, y, dir);
  const TBoard fresh = board;
  TGame game(&board, board.Vis(), x, y, dir);
  const int64_t* a = actions.data();
  const py::ssize_t n = actions.size();
  for (py::ssize_t i = 0; i < n; ++i)
    if (a[i] < 0 || a[i] >= ActionCount) throw py::value_error("actions must lie in 0 .. 5");
  const py::gil_scoped_release unlocked;
  std::string err;
  const auto t0 = std::chrono::steady_clock::now();
  for (py::ssize_t i = 0; i < n; ++i)
    if (!game.Step(TMove_(a[i]), err) || board.Get(game.X(), game.Y()) == tileExit) {
      board = fresh;
      game.Reset(x, y, dir);
    }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

}  // namespace pybinding

using namespace pybinding;

PYBIND11_MODULE(_tavrik, m) {
  ImportNumpy();
  m.doc() = "The tavrik labyrinth game engine (see the package tavrik).";
  py::register_exception_translator([](std::exception_ptr p) {
    if (p) SetOwnError(p);
  });
  m.attr("EpisodeEndedError") = py::reinterpret_steal<py::object>(PyErr_NewExceptionWithDoc(
      "tavrik.EpisodeEndedError", "step() was called after the end of the game.",
      PyExc_RuntimeError, nullptr));
  m.attr("ACTION_COUNT") = ActionCount;
  m.attr("OBS_CODE_COUNT") = ObsCodeCount;
  // The game's own names, for the pure-Python layer.
  py::list actionNames;
  for (int a = moveForward; a <= moveDrop; ++a) actionNames.append(LogMoveName(TMove_(a)));
  m.attr("ACTION_NAMES") = py::tuple(actionNames);
  std::string tileChars;
  for (int t = tileClear; t <= tileWall; ++t) tileChars += TileChar(TTile_(t), false);
  m.attr("TILE_CHARS") = tileChars;
  m.attr("BORDER_WALL_CHAR") = std::string(1, BorderWallChar);
  std::string arrows;
  for (int d = 0; d < 4; ++d) arrows += DirMarker(d);
  m.attr("DIRECTION_ARROWS") = arrows;
  BindBoard(m);
  BindReplay(m);
  BindEnv(m);
  BindVecEnv(m);
  m.def("_time_engine", &TimeEngine, py::arg("board"), py::arg("start"), py::arg("actions"));
}
