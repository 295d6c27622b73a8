// The extension module tavrik._tavrik: the board, the environment, the batch of environments and
// the built-in robot.  The pure-Python package "tavrik" on top adds the spaces, rendering and
// the Gymnasium registration.
//
// A violated contract of the engine (a malformed labyrinth, a board no game can be played on)
// becomes ValueError with the same one line that the command-line programs print.
#define NPY_NO_DEPRECATED_API NPY_1_7_API_VERSION
#include <numpy/arrayobject.h>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "game/tavrik.h"
#include "gen/cost.h"
#include "gen/digest.h"
#include "gen/generate.h"
#include "gen/options.h"
#include "python/env.h"
#include "python/vecenv.h"
#include "replay/record.h"
#include "robot/tavrikmy.h"

namespace py = pybind11;

namespace {

// A labyrinth with the name that failures give as its place.
struct TPyBoard {
  TBoard board;
  std::string name;  // the file it was read from, or what the caller named the text
};

py::array_t<int8_t> TileArray(const TBoard& b) {
  py::array_t<int8_t> a({b.H(), b.W()});
  auto m = a.mutable_unchecked<2>();
  for (int y = 0; y < b.H(); ++y)
    for (int x = 0; x < b.W(); ++x) m(y, x) = int8_t(b.Get(x, y));
  return a;
}

py::object StartOf(const TBoard& b) {
  if (b.xStart < 0 || b.yStart < 0) return py::none();
  return py::make_tuple(b.xStart, b.yStart, b.dirStart);
}

// The start rule from Python: None (the board's marker, else random), "random", or (x, y, dir).
TStartRule StartRuleOf(const py::object& start) {
  TStartRule r;
  if (start.is_none()) return r;
  if (py::isinstance<py::str>(start)) {
    if (start.cast<std::string>() != "random")
      throw py::value_error("start must be None, \"random\" or (x, y, dir)");
    r.kind = TStartRule::Random;
    return r;
  }
  const auto t = start.cast<std::tuple<int, int, int>>();
  r.kind = TStartRule::Fixed;
  std::tie(r.x, r.y, r.dir) = t;
  return r;
}

void CheckMaxMoves(int maxMoves) {
  if (maxMoves < 1) throw py::value_error("max_moves must be at least 1");
}

// A step after the end of the game; EpisodeEndedError in Python.
struct TEpisodeEnded : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Sets the Python error of the project's own exceptions, each as one line: a violated contract
// (a bad labyrinth) and a bad game log as ValueError, a step after the end as
// EpisodeEndedError.  Rethrows every other exception.
void SetOwnError(std::exception_ptr p) {
  try {
    std::rethrow_exception(p);
  } catch (const TContractError& e) {
    PyErr_SetString(PyExc_ValueError, DescribeContractError(e).c_str());
  } catch (const TEpisodeEnded& e) {
    const py::object type = py::module_::import("tavrik._tavrik").attr("EpisodeEndedError");
    PyErr_SetString(type.ptr(), e.what());
  } catch (const replay::TReplayError& e) {
    PyErr_SetString(PyExc_ValueError, e.what());
  }
}

// The keys of "info", made once per environment.
struct TInfoKeys {
  py::str counter[11] = {"nStepsWithBurden", "nStepsWoBurden",  "nTurnsWithBurden",
                         "nTurnsWoBurden",   "nUTurnsWithBurden", "nUTurnsWoBurden",
                         "nPickups",         "nPickupAttempts", "nDrops",
                         "TotalMoves",       "TotalCost"};
  py::str message = "message", won = "won";
};

// Stores a new reference; false with the Python error set when the value is null or the store
// fails.
bool SetItem(PyObject* d, const py::str& key, PyObject* value) {
  if (!value) return false;
  const int rc = PyDict_SetItem(d, key.ptr(), value);
  Py_DECREF(value);
  return rc == 0;
}

py::object Steal(PyObject* o) {
  if (!o) throw py::error_already_set();
  return py::reinterpret_steal<py::object>(o);
}

// One environment as Python sees it.
class TPyEnv {
 public:
  TPyEnv(const TPyBoard& b, const py::object& start, int maxMoves) {
    CheckMaxMoves(maxMoves);
    env = std::make_unique<TEnvGame>(b.board, b.name, StartRuleOf(start), maxMoves);
    name = b.name;
    env->Seed(std::random_device()());
  }

  void Seed(uint64_t seed) { env->Seed(seed); }
  void Reset() { env->Reset(); }

  // The hot path of an agent's loop, in the interpreter's own calls: a new reference, or null
  // with the Python error set.
  PyObject* Step(PyObject* action) {
    const int a = CheckedAction(action);
    if (env->Ended())
      throw TEpisodeEnded("step() after the end of the game (" + env->Message() +
                          "); call reset() first");
    const TStepOutcome o = env->Step(a);
    PyObject* obs = NewObservation();
    PyObject* info = obs ? NewInfo() : nullptr;
    if (!info) {
      Py_XDECREF(obs);
      return nullptr;
    }
    PyObject* reward = PyFloat_FromDouble(-double(o.cost));
    PyObject* t = reward ? PyTuple_New(5) : nullptr;
    if (!t) {
      Py_XDECREF(reward);
      Py_DECREF(obs);
      Py_DECREF(info);
      return nullptr;
    }
    PyTuple_SET_ITEM(t, 0, obs);
    PyTuple_SET_ITEM(t, 1, reward);
    PyTuple_SET_ITEM(t, 2, PyBool_FromLong(o.terminated));
    PyTuple_SET_ITEM(t, 3, PyBool_FromLong(o.truncated));
    PyTuple_SET_ITEM(t, 4, info);
    return t;
  }

  PyObject* NewObservation() const {
    npy_intp dims[2] = {ObsRows(env->Vis()), ObsCols(env->Vis())};
    PyObject* a = PyArray_SimpleNew(2, dims, NPY_UINT8);
    if (a) env->WriteObservation(static_cast<uint8_t*>(PyArray_DATA((PyArrayObject*)a)));
    return a;
  }

  // A copy of the counters' dict, which is brought up to date first: a move changes at most three
  // of them, and copying a dict is cheaper than building one.
  PyObject* NewInfo() {
    const TGameStats& s = env->Game().Stats();
    const int32_t values[11] = {s.nStepsWithBurden, s.nStepsWoBurden,    s.nTurnsWithBurden,
                                s.nTurnsWoBurden,   s.nUTurnsWithBurden, s.nUTurnsWoBurden,
                                s.nPickups,         s.nPickupAttempts,   s.nDrops,
                                s.TotalMoves(),     s.TotalCost()};
    if (!counters) {
      counters = Steal(PyDict_New());
      for (int i = 0; i < 11; ++i) shown[i] = values[i] + 1;
    }
    for (int i = 0; i < 11; ++i) {
      if (values[i] == shown[i]) continue;
      if (!SetItem(counters.ptr(), keys.counter[i], PyLong_FromLong(values[i]))) return nullptr;
      shown[i] = values[i];
    }
    PyObject* d = PyDict_Copy(counters.ptr());
    if (!d) return nullptr;
    bool ok = true;
    if (env->Ended())
      ok = SetItem(d, keys.message,
                   PyUnicode_DecodeLatin1(env->Message().data(),
                                          Py_ssize_t(env->Message().size()), nullptr)) &&
           SetItem(d, keys.won, PyBool_FromLong(env->Won()));
    if (!ok) Py_CLEAR(d);
    return d;
  }

  py::object Observation() const { return Steal(NewObservation()); }
  py::object Info() { return Steal(NewInfo()); }

  py::list VisibleTiles() const {
    py::list l;
    for (const TVisibleTile& vt : env->Game().VisibleTiles())
      l.append(py::make_tuple(vt.y, vt.x, std::string(1, vt.c)));
    return l;
  }

  py::array_t<int8_t> Seen() const {
    const TGame& g = env->Game();
    py::array_t<int8_t> a({g.H(), g.W()});
    auto m = a.mutable_unchecked<2>();
    for (int y = 0; y < g.H(); ++y)
      for (int x = 0; x < g.W(); ++x) m(y, x) = int8_t(g.GetSeen(x, y));
    return a;
  }

  py::tuple Robot() const {
    const TGame& g = env->Game();
    return py::make_tuple(g.X(), g.Y(), g.Dir(), g.Burden());
  }

  TEnvGame& Core() { return *env; }
  const std::string& Name() const { return name; }


 private:
  static int CheckedAction(PyObject* action);

  std::unique_ptr<TEnvGame> env;
  std::string name;
  TInfoKeys keys;
  py::object counters;    // the counters' dict of the last info, kept up to date
  int32_t shown[11] = {};  // the values in "counters"
};

int TPyEnv::CheckedAction(PyObject* action) {
  long long a = -1;
  if (PyLong_CheckExact(action)) {
    a = PyLong_AsLongLong(action);
  } else {
    // Booleans and floats are not moves; numpy's integer scalars are.
    if (PyBool_Check(action) || !PyIndex_Check(action))
      throw py::type_error("action must be an integer from 0 to 5, not " +
                           std::string(Py_TYPE(action)->tp_name));
    const py::object i = Steal(PyNumber_Index(action));
    a = PyLong_AsLongLong(i.ptr());
  }
  if (a == -1 && PyErr_Occurred()) PyErr_Clear();
  if (a < 0 || a >= ActionCount)
    throw py::value_error("action must be an integer from 0 to 5 (Forward, TurnLeft, "
                          "TurnRight, UTurn, PickUp, Drop), not " +
                          std::string(py::str(action)));
  return int(a);
}

// Env.step as a plain method of the interpreter: pybind11's general dispatch would cost more than
// the game's move.
PyObject* EnvStep(PyObject* self, PyObject* action) {
  try {
    return py::handle(self).cast<TPyEnv&>().Step(action);
  } catch (...) {
    try {
      SetOwnError(std::current_exception());
    } catch (py::error_already_set& e) {
      e.restore();
    } catch (py::builtin_exception& e) {
      e.set_error();
    } catch (const std::exception& e) {
      PyErr_SetString(PyExc_RuntimeError, e.what());
    }
  }
  return nullptr;
}

PyMethodDef envStepDef = {"step", EnvStep, METH_O,
                          "step(action): applies one move and gives (observation, reward, "
                          "terminated, truncated, info)."};

// N environments as Python sees them.
class TPyVecEnv {
 public:
  TPyVecEnv(const std::vector<TPyBoard>& boards, const py::object& start, int maxMoves,
            std::optional<uint64_t> seed, std::optional<int> threads) {
    CheckMaxMoves(maxMoves);
    if (boards.empty()) throw py::value_error("VecEnv needs at least one board");
    std::vector<std::unique_ptr<TEnvGame>> games;
    const TStartRule rule = StartRuleOf(start);
    for (const TPyBoard& b : boards) {
      if (b.board.vis != boards[0].board.vis)
        throw py::value_error("every board of a VecEnv needs the same visibility range");
      games.push_back(std::make_unique<TEnvGame>(b.board, b.name, rule, maxMoves));
    }
    int n = threads.value_or(int(std::thread::hardware_concurrency()));
    if (n < 1) n = 1;
    n = std::min(n, int(games.size()));
    vec = std::make_unique<TVecEnv>(std::move(games), n);
    nThreads = n;
    Seed(seed ? *seed : std::random_device()());
  }

  void Seed(uint64_t seed) {
    for (int i = 0; i < vec->Size(); ++i) vec->Game(i).Seed(seed + uint64_t(i));
  }

  py::array_t<uint8_t> Reset() {
    py::array_t<uint8_t> obs(ObsShape());
    uint8_t* p = obs.mutable_data();
    {
      const py::gil_scoped_release unlocked;
      vec->Reset(p);
    }
    return obs;
  }

  py::tuple Step(const py::array& actions);

  int Size() const { return vec->Size(); }
  int Threads() const { return nThreads; }
  int Vis() const { return vec->Vis(); }
  TEnvGame& Game(int i) {
    if (i < 0 || i >= vec->Size()) throw py::index_error("no such game");
    return vec->Game(i);
  }

 private:
  std::vector<py::ssize_t> ObsShape() const {
    return {vec->Size(), ObsRows(vec->Vis()), ObsCols(vec->Vis())};
  }

  std::unique_ptr<TVecEnv> vec;
  int nThreads = 1;  // worker threads, the caller's included
};

py::tuple TPyVecEnv::Step(const py::array& actions) {
  const py::ssize_t n = vec->Size();
  const char kind = actions.dtype().kind();
  if (kind != 'i' && kind != 'u')
    throw py::type_error("actions must be an array of integers");
  if (actions.ndim() != 1 || actions.shape(0) != n)
    throw py::value_error("actions must have the shape (" + std::to_string(n) + ",)");
  const auto a = py::array_t<int64_t, py::array::c_style | py::array::forcecast>::ensure(actions);
  const int64_t* ap = a.data();
  for (py::ssize_t i = 0; i < n; ++i)
    if (ap[i] < 0 || ap[i] >= ActionCount)
      throw py::value_error("actions[" + std::to_string(i) + "] = " + std::to_string(ap[i]) +
                            ": an action is an integer from 0 to 5");
  py::array_t<uint8_t> obs(ObsShape());
  py::array_t<double> reward(n);
  py::array_t<bool> terminated(n), truncated(n), won(n);
  py::array_t<int32_t> moves(n), cost(n);
  const TVecStepOut out{obs.mutable_data(),   reward.mutable_data(), terminated.mutable_data(),
                        truncated.mutable_data(), won.mutable_data(), moves.mutable_data(),
                        cost.mutable_data()};
  {
    const py::gil_scoped_release unlocked;
    vec->Step(ap, out);
  }
  py::list messages(n);
  const py::str empty("");
  for (py::ssize_t i = 0; i < n; ++i) {
    const std::string& m = vec->Message(int(i));
    messages[size_t(i)] = m.empty() ? py::object(empty) : py::str(m);
  }
  py::dict info;
  info["TotalMoves"] = moves;
  info["TotalCost"] = cost;
  info["won"] = won;
  info["message"] = messages;
  return py::make_tuple(obs, reward, terminated, truncated, info);
}

// The built-in robot as a policy for one environment.
TPyEnv* EnvOf(const py::object& env) {
  if (!py::isinstance<TPyEnv>(env)) throw py::type_error("BuiltinRobot needs a tavrik.Env");
  return env.cast<TPyEnv*>();
}

class TPyRobot {
 public:
  explicit TPyRobot(py::object env_) : envObj(std::move(env_)), env(EnvOf(envObj)) {}

  int Act(const py::array& observation) {
    const TEnvGame& g = env->Core();
    const int vis = g.Vis(), w = g.Start().W(), h = g.Start().H(), episode = g.Episode();
    const auto obs = py::array_t<uint8_t, py::array::c_style>::ensure(observation);
    if (!obs) PyErr_Clear();
    if (!obs || obs.ndim() != 2 || obs.shape(0) != ObsRows(vis) || obs.shape(1) != ObsCols(vis))
      throw py::value_error("act() needs an observation of this environment: a uint8 array of " +
                            std::to_string(ObsRows(vis)) + " x " + std::to_string(ObsCols(vis)));
    bool burden = false;
    std::vector<TVisibleTile> tiles;
    DecodeView(vis, obs.data(), burden, tiles);
    // The robot may plan for a while; other Python threads go on meanwhile.
    const py::gil_scoped_release unlocked;
    const std::lock_guard<std::mutex> lock(mu);
    if (robotEpisode != episode) {
      robot = CreateMyBehavior();
      robot->NewGame(w, h, vis);
      robotEpisode = episode;
    }
    try {
      return int(robot->GetMove(burden, std::move(tiles)));
    } catch (const TContractError& e) {
      // The robot replays its own last move: it stops when the game went another way.
      robot.reset();
      robotEpisode = -1;
      throw std::runtime_error(std::string("the built-in robot's map disagrees with what it "
                                           "sees (") + e.Condition() +
                               "): step the environment with the robot's actions");
    }
  }

 private:
  py::object envObj;  // keeps the environment alive
  TPyEnv* env;
  std::mutex mu;      // one act at a time
  std::unique_ptr<IBehavior> robot;
  int robotEpisode = -1;  // the environment's episode that the robot plays
};

TPyBoard LoadBoard(const std::string& path) {
  TPyBoard b;
  b.board.Load(path);
  b.name = path;
  return b;
}

TPyBoard ParseBoard(const std::string& text, const std::string& name) {
  TPyBoard b;
  b.board.LoadText(text, name);
  b.name = name;
  return b;
}

// The labyrinth of a generator specification ("maze:size=50x50,vis=5,seed=3"), named by the
// specification of its options in full.
TPyBoard GenerateBoard(const std::string& text) {
  TGenSpec spec;
  std::string err;
  if (!ParseGenSpec(text, spec, err)) throw py::value_error(err);
  if (spec.count != 1) throw py::value_error("generate() makes one labyrinth: no count or seeds");
  TPyBoard b;
  b.board = Generate(spec.options);
  b.name = FormatSpec(spec.options);
  return b;
}

py::object FullKnowledgeCostOf(const TPyBoard& b, const py::object& start) {
  int x = b.board.xStart, y = b.board.yStart, dir = b.board.dirStart;
  if (!start.is_none())
    std::tie(x, y, dir) = start.cast<std::tuple<int, int, int>>();
  else if (x < 0 || y < 0)
    throw py::value_error("the labyrinth marks no start: give full_knowledge_cost a start");
  const std::optional<int> cost = FullKnowledgeCost(b.board, x, y, dir);
  return cost ? py::object(py::int_(*cost)) : py::object(py::none());
}

py::list TileList(const std::vector<TVisibleTile>& tiles) {
  py::list l;
  for (const TVisibleTile& vt : tiles) l.append(py::make_tuple(vt.y, vt.x, std::string(1, vt.c)));
  return l;
}

py::dict CounterDict(const TGameStats& s) {
  int values[9];
  replay::CounterValues(s, values);
  py::dict d;
  for (int i = 0; i < 9; ++i) d[replay::CounterNames[i]] = values[i];
  d["TotalMoves"] = s.TotalMoves();
  d["TotalCost"] = s.TotalCost();
  return d;
}

// The log's bytes, one character each (the texts are Windows-1250 at most; this never fails).
py::str Latin1(const std::string& s) {
  return Steal(PyUnicode_DecodeLatin1(s.data(), Py_ssize_t(s.size()), nullptr));
}

// The replay viewer's game record of a log, as plain Python values; the package wraps it.
py::dict ReplayLog(const std::string& path) {
  const replay::TGameRecord r = replay::ReplayFile(path);
  py::list views;
  for (const auto& v : r.views) views.append(TileList(v));
  py::list steps;
  for (const replay::TReplayStep& st : r.steps) {
    py::list changed;
    for (const replay::TChangedTile& c : st.changed) changed.append(py::make_tuple(c.x, c.y, int(c.tile)));
    py::dict d;
    d["move"] = int(st.move);
    d["line"] = st.line;
    d["legal"] = st.legal;
    d["error"] = Latin1(st.error);
    d["x"] = st.x;
    d["y"] = st.y;
    d["dir"] = st.dir;
    d["burden"] = st.burden;
    d["view"] = st.view;
    d["changed"] = changed;
    d["counters"] = CounterDict(st.stats);
    steps.append(d);
  }
  py::list stats;
  for (const replay::TLogStat& st : r.stats) stats.append(py::make_tuple(Latin1(st.name), Latin1(st.value), st.line));
  py::dict d;
  d["file_name"] = Latin1(r.fileName);
  d["player_name"] = Latin1(r.playerName);
  d["board"] = TPyBoard{r.board, r.fileName};
  d["views"] = views;
  d["start_view"] = r.startView;
  d["steps"] = steps;
  d["outcome"] = replay::OutcomeName(r.outcome);
  d["message"] = Latin1(r.message);
  d["verdict_line"] = r.verdictLine;
  d["stats"] = stats;
  return d;
}

void BindBoard(py::module_& m) {
  py::class_<TPyBoard>(m, "Board", "A labyrinth: tiles, the start and the visibility range.")
      .def_static("load", &LoadBoard, py::arg("path"),
                  "Reads a labyrinth file; ValueError names the place of a fault.")
      .def_static("parse", &ParseBoard, py::arg("text"), py::arg("name") = "<text>",
                  "Reads a labyrinth from the text of a labyrinth file; 'name' names it in "
                  "errors.")
      .def_property_readonly("w", [](const TPyBoard& b) { return b.board.W(); })
      .def_property_readonly("h", [](const TPyBoard& b) { return b.board.H(); })
      .def_property_readonly("vis", [](const TPyBoard& b) { return b.board.vis; })
      .def_property_readonly("name", [](const TPyBoard& b) { return b.name; })
      .def_property_readonly("start", [](const TPyBoard& b) { return StartOf(b.board); },
                             "(x, y, dir) of the start marker, or None.")
      .def_property_readonly("tiles", [](const TPyBoard& b) { return TileArray(b.board); },
                             "The tiles as an h x w array of the tile codes (a copy).")
      .def("full_knowledge_cost", &FullKnowledgeCostOf, py::arg("start") = py::none(),
           "The cheapest cost from the start (the board's, or (x, y, dir)) to an exit for a "
           "robot that knew the whole board and planned as the built-in one; None when no "
           "exit can be reached.")
      .def("text", [](const TPyBoard& b) { return LabyrinthText(b.board); },
           "The labyrinth file's text.")
      .def("__str__", [](const TPyBoard& b) { return LabyrinthText(b.board); })
      .def("__eq__", [](const TPyBoard& a, const TPyBoard& b) { return a.board == b.board; })
      .def("__repr__", [](const TPyBoard& b) {
        return "<tavrik.Board " + std::to_string(b.board.W()) + "x" + std::to_string(b.board.H()) +
               " vis " + std::to_string(b.board.vis) + (b.name.empty() ? "" : " " + b.name) + ">";
      });
}

void BindEnv(py::module_& m) {
  py::class_<TPyEnv> env(m, "_Env", py::dynamic_attr());
  env
      .def(py::init<const TPyBoard&, py::object, int>(), py::arg("board"), py::arg("start"),
           py::arg("max_moves"))
      .def("_seed", &TPyEnv::Seed)
      .def("_reset", &TPyEnv::Reset)
      .def("_observation", &TPyEnv::Observation)
      .def("_info", &TPyEnv::Info)
      .def("_seen", &TPyEnv::Seen)
      .def("_tiles", [](TPyEnv& e) { return TileArray(e.Core().Board()); })
      .def("visible_tiles", &TPyEnv::VisibleTiles,
           "The game's visible-tiles list: (y, x, code) in the list's order.")
      .def_property_readonly("robot", &TPyEnv::Robot, "(x, y, dir, burden) on the board.")
      .def_property_readonly("vis", [](TPyEnv& e) { return e.Core().Vis(); })
      .def_property_readonly("max_moves", [](TPyEnv& e) { return e.Core().MaxMoves(); })
      .def_property_readonly("moves", [](TPyEnv& e) { return e.Core().Moves(); })
      .def_property_readonly("ended", [](TPyEnv& e) { return e.Core().Ended(); })
      .def_property_readonly("won", [](TPyEnv& e) { return e.Core().Won(); })
      .def_property_readonly("message", [](TPyEnv& e) { return e.Core().Message(); })
      .def_property_readonly("episode", [](TPyEnv& e) { return e.Core().Episode(); })
      .def_property_readonly("start", [](TPyEnv& e) { return StartOf(e.Core().Start()); },
                             "(x, y, dir) where the current episode started.")
      .def_property_readonly("board", [](TPyEnv& e) {
        return TPyBoard{e.Core().Start(), e.Name()};
      }, "The labyrinth as the current episode started.");
  PyObject* step = PyDescr_NewMethod(reinterpret_cast<PyTypeObject*>(env.ptr()), &envStepDef);
  if (!step || PyObject_SetAttrString(env.ptr(), "step", step) != 0) {
    Py_XDECREF(step);
    throw py::error_already_set();
  }
  Py_DECREF(step);
}

void BindVecEnv(py::module_& m) {
  py::class_<TPyVecEnv>(m, "_VecEnv", py::dynamic_attr())
      .def(py::init<const std::vector<TPyBoard>&, py::object, int, std::optional<uint64_t>,
                    std::optional<int>>(),
           py::arg("boards"), py::arg("start"), py::arg("max_moves"), py::arg("seed"),
           py::arg("threads"))
      .def("_seed", &TPyVecEnv::Seed)
      .def("_reset", &TPyVecEnv::Reset)
      .def("step", &TPyVecEnv::Step, py::arg("actions"),
           "Steps every game: (observations, rewards, terminated, truncated, infos).  A game "
           "that ends starts again at once; its observation is then the new game's first.")
      .def_property_readonly("num_envs", &TPyVecEnv::Size)
      .def_property_readonly("vis", &TPyVecEnv::Vis)
      .def_property_readonly("threads", &TPyVecEnv::Threads)
      .def("_robot", [](TPyVecEnv& v, int i) {
        const TGame& g = v.Game(i).Game();
        return py::make_tuple(g.X(), g.Y(), g.Dir(), g.Burden());
      });
}

// Seconds that the engine alone takes for TGame::Step over "actions" from the start (x, y, dir),
// starting again at an exit or after an illegal move: the yardstick of the environments'
// overhead in the benchmark.
double TimeEngine(const TPyBoard& b, std::tuple<int, int, int> start,
                  py::array_t<int64_t, py::array::c_style | py::array::forcecast> actions) {
  TBoard board = b.board;
  const auto [x, y, dir] = start;
  board.xStart = x;
  board.yStart = y;
  board.dirStart = dir;
  CheckPlayable(board, b.name);
  const TBoard fresh = board;
  TGame game(&board, board.vis, x, y, dir);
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

PYBIND11_MODULE(_tavrik, m) {
  if (_import_array() < 0) throw py::error_already_set();
  m.doc() = "The tavrik labyrinth game engine (see the package tavrik).";
  py::register_exception_translator([](std::exception_ptr p) {
    if (p) SetOwnError(p);
  });
  m.attr("EpisodeEndedError") = py::reinterpret_steal<py::object>(
      PyErr_NewExceptionWithDoc("tavrik.EpisodeEndedError",
                                "step() was called after the end of the game.",
                                PyExc_RuntimeError, nullptr));
  m.attr("ACTION_COUNT") = ActionCount;
  m.attr("OBS_CODE_COUNT") = ObsCodeCount;
  BindBoard(m);
  BindEnv(m);
  BindVecEnv(m);
  py::class_<TPyRobot>(m, "BuiltinRobot",
                       "The built-in robot as a policy: after each reset of its environment, "
                       "act(observation) gives its next action.")
      .def(py::init<py::object>(), py::arg("env"))
      .def("act", &TPyRobot::Act, py::arg("observation"));
  m.def("_generate", &GenerateBoard, py::arg("spec"));
  m.def("_replay", &ReplayLog, py::arg("path"));
  m.def("_time_engine", &TimeEngine, py::arg("board"), py::arg("start"), py::arg("actions"));
}
