// One environment, its fast step, and the built-in robot as its policy.
#define TAVRIK_NUMPY_IMPORT
#include "python/numpy_api.h"

#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "python/binding.h"
#include "robot/tavrikmy.h"

namespace pybinding {

namespace {

// The keys of "info", made once per environment: the counters, TotalMoves and TotalCost.
constexpr int InfoCounters = CounterCount + 2;
struct TInfoKeys {
  TInfoKeys() {
    for (int i = 0; i < CounterCount; ++i) counter[i] = py::str(Counters[i].name);
    counter[CounterCount] = py::str("TotalMoves");
    counter[CounterCount + 1] = py::str("TotalCost");
  }
  py::str counter[InfoCounters];
  py::str message = "message", won = "won", actionMask = "action_mask";
};

// Stores a new reference; false with the Python error set when the value is null or the store
// fails.
bool SetItem(PyObject* d, const py::str& key, PyObject* value) {
  if (!value) return false;
  const int rc = PyDict_SetItem(d, key.ptr(), value);
  Py_DECREF(value);
  return rc == 0;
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
  void ResetAt(int x, int y, int dir) { env->ResetAt(x, y, dir); }

  // Plays on another labyrinth of the same visibility range from the next reset on, with the
  // random generator and the count of episodes going on.
  void SetBoard(const TPyBoard& b, const py::object& start) {
    if (b.board.Vis() != env->Vis())
      throw py::value_error(b.name + ": visibility range " + std::to_string(b.board.Vis()) +
                            ", not " + std::to_string(env->Vis()) +
                            " as the environment's observations have");
    auto next = std::make_unique<TEnvGame>(b.board, b.name, StartRuleOf(start), env->MaxMoves());
    next->ContinueFrom(*env);
    env = std::move(next);
    name = b.name;
  }

  // What a copy needs beside the labyrinth and the start rule: the random generator's state, the
  // count of episodes, where this episode started and its actions so far.
  py::tuple State() const {
    const TBoard& s = env->Start();
    const std::vector<uint8_t>& a = env->Actions();
    return py::make_tuple(env->RngState(), env->Episode(), s.XStart(), s.YStart(), s.DirStart(),
                          py::bytes(reinterpret_cast<const char*>(a.data()), a.size()));
  }
  // Takes the state State gave: the episode again from its start, its actions replayed.
  void Restore(const py::tuple& state) {
    if (state.size() != 6) throw py::value_error("not the state of a tavrik environment");
    const std::string rng = state[0].cast<std::string>();
    const int episode = state[1].cast<int>();
    env->ResetAt(state[2].cast<int>(), state[3].cast<int>(), state[4].cast<int>());
    for (const char a : state[5].cast<std::string>()) {
      if (env->Ended() || uint8_t(a) >= ActionCount)
        throw py::value_error("not the state of a tavrik environment");
      env->Step(uint8_t(a));
    }
    if (!env->SetRngState(rng)) throw py::value_error("not the state of a tavrik environment");
    env->SetEpisode(episode);
  }

  // The legal actions now as an int8 array of 1 and 0, one of 64 kept arrays that cannot be
  // written to: a new reference.
  PyObject* NewActionMask() {
    const unsigned bits = env->LegalActions();
    py::object& kept = masks[bits];
    if (!kept) {
      npy_intp n = ActionCount;
      PyObject* a = PyArray_SimpleNew(1, &n, NPY_INT8);
      if (!a) return nullptr;
      int8_t* p = static_cast<int8_t*>(PyArray_DATA((PyArrayObject*)a));
      for (int i = 0; i < ActionCount; ++i) p[i] = int8_t((bits >> i) & 1u);
      PyArray_CLEARFLAGS((PyArrayObject*)a, NPY_ARRAY_WRITEABLE);
      kept = Steal(a);
    }
    Py_INCREF(kept.ptr());
    return kept.ptr();
  }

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

  // A copy of the info dict, which is brought up to date first: a move changes at most three of
  // the counters, and copying a dict is cheaper than building one.  Its keys are the same at every
  // step: the counters, "message" and "won" ("" and False while the game runs), "action_mask".
  PyObject* NewInfo() {
    const TGameStats& s = env->Game().Stats();
    int32_t values[InfoCounters];
    for (int i = 0; i < CounterCount; ++i) values[i] = s.*Counters[i].field;
    values[CounterCount] = s.TotalMoves();
    values[CounterCount + 1] = s.TotalCost();
    if (!counters) {
      counters = Steal(PyDict_New());
      for (int i = 0; i < InfoCounters; ++i) shown[i] = values[i] + 1;
      shownEnded = shownMask = -1;
    }
    for (int i = 0; i < InfoCounters; ++i) {
      if (values[i] == shown[i]) continue;
      if (!SetItem(counters.ptr(), keys.counter[i], PyLong_FromLong(values[i]))) return nullptr;
      shown[i] = values[i];
    }
    const long endKey = 2L * env->Episode() + long(env->Ended());
    if (shownEnded != endKey) {
      if (!SetItem(counters.ptr(), keys.message, Text(env->Message()).release().ptr()) ||
          !SetItem(counters.ptr(), keys.won, PyBool_FromLong(env->Won())))
        return nullptr;
      shownEnded = endKey;
    }
    if (shownMask != int(env->LegalActions())) {
      if (!SetItem(counters.ptr(), keys.actionMask, NewActionMask())) return nullptr;
      shownMask = int(env->LegalActions());
    }
    return PyDict_Copy(counters.ptr());
  }

  py::object Observation() const { return Steal(NewObservation()); }
  py::object Info() { return Steal(NewInfo()); }

  py::list VisibleTiles() const { return TileList(env->Game().VisibleTiles()); }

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
  py::object counters;               // the info dict of the last info, kept up to date
  int32_t shown[InfoCounters] = {};  // the counters' values in "counters"
  long shownEnded = -1;  // the episode and end that "counters" shows, 2 * episode + ended
  int shownMask = -1;    // the legal actions that "counters" holds (-1: none yet)
  py::object masks[1 << ActionCount];  // the action masks made so far, by their bits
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
    throw py::value_error(
        "action must be an integer from 0 to 5 (Forward, TurnLeft, "
        "TurnRight, UTurn, PickUp, Drop), not " +
        std::string(py::str(action)));
  return int(a);
}

// Env.step as a plain method of the interpreter: pybind11's general dispatch would cost more than
// the game's move.
PyObject* EnvStep(PyObject* self, PyObject* action) {
  return Guarded([&] { return py::handle(self).cast<TPyEnv&>().Step(action); });
}

PyMethodDef envStepDef = {"step", EnvStep, METH_O,
                          "step(action): applies one move and gives (observation, reward, "
                          "terminated, truncated, info)."};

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
                                           "sees (") +
                               e.Condition() + "): step the environment with the robot's actions");
    }
  }

 private:
  py::object envObj;  // keeps the environment alive
  TPyEnv* env;
  std::mutex mu;  // one act at a time
  std::unique_ptr<IBehavior> robot;
  int robotEpisode = -1;  // the environment's episode that the robot plays
};

}  // namespace

void ImportNumpy() {
  if (_import_array() < 0) throw py::error_already_set();
}

void BindEnv(py::module_& m) {
  py::class_<TPyEnv> env(m, "_Env", py::dynamic_attr());
  env.def(py::init<const TPyBoard&, py::object, int>(), py::arg("board"), py::arg("start"),
          py::arg("max_moves"))
      .def("_seed", &TPyEnv::Seed)
      .def("_reset", &TPyEnv::Reset)
      .def("_reset_at", &TPyEnv::ResetAt)
      .def("_set_board", &TPyEnv::SetBoard)
      .def("_state", &TPyEnv::State)
      .def("_restore", &TPyEnv::Restore)
      .def("_action_mask", [](TPyEnv& e) { return Steal(e.NewActionMask()); })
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
      .def_property_readonly(
          "start", [](TPyEnv& e) { return StartOf(e.Core().Start()); },
          "(x, y, dir) where the current episode started.")
      .def_property_readonly(
          "board",
          [](TPyEnv& e) {
            return TPyBoard{e.Core().Start(), e.Name()};
          },
          "The labyrinth as the current episode started.");
  AddPlainMethod(env, envStepDef);
  py::class_<TPyRobot>(m, "BuiltinRobot",
                       "The built-in robot as a policy: after each reset of its environment, "
                       "act(observation) gives its next action.")
      .def(py::init<py::object>(), py::arg("env"))
      .def("act", &TPyRobot::Act, py::arg("observation"));
}

}  // namespace pybinding
