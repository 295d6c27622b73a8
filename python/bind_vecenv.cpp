// N environments stepped in C++ on worker threads, without the interpreter lock.
#include <pybind11/stl.h>
#include <sched.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "python/binding.h"
#include "python/numpy_api.h"
#include "python/vecenv.h"

namespace pybinding {

namespace {

// The cores that this thread may run on, which its workers inherit: fewer than the machine's
// under taskset, a container's cpuset or a batch system's allocation, where a thread per core of
// the machine would only take turns with the others.
int UsableCores() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
  return int(std::thread::hardware_concurrency());
}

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
      if (b.board.Vis() != boards[0].board.Vis())
        throw py::value_error("every board of a VecEnv needs the same visibility range");
      // No VecEnv game is rendered: none needs the seen map.  All share the first one's tables.
      games.push_back(std::make_unique<TEnvGame>(b.board, b.name, rule, maxMoves, TSeenMap::none,
                                                 games.empty() ? nullptr : games[0].get()));
    }
    int n = threads ? *threads : UsableCores();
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

  // The hot path: a new reference.
  PyObject* Step(PyObject* actions);
  // The legal actions of every game now: an (N, 6) int8 array of 1 and 0.
  py::object ActionMasks();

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

  // The str of a verdict, made at its first use.
  PyObject* VerdictText(const std::string& text) {
    for (const auto& [t, s] : verdictTexts)
      if (t == text) return s.ptr();
    verdictTexts.emplace_back(text, Text(text));
    return verdictTexts.back().second.ptr();
  }

  std::unique_ptr<TVecEnv> vec;
  int nThreads = 1;  // worker threads, the caller's included
  const py::str empty = py::str("");
  // The keys of the infos.
  struct {
    py::str moves = "TotalMoves", cost = "TotalCost", won = "won", message = "message",
            actionMask = "action_mask";
  } keys;
  std::vector<std::pair<std::string, py::str>> verdictTexts;  // each verdict seen so far
};

// The actions as int64 in C order: the array itself when it is so already, else a converted copy.
// Throws TypeError or ValueError, naming what is wrong, before any game moves.
py::object ActionsOf(PyObject* actions, npy_intp n) {
  if (!PyArray_Check(actions)) throw py::type_error("actions must be an array of integers");
  PyArrayObject* a = reinterpret_cast<PyArrayObject*>(actions);
  const char kind = PyArray_DESCR(a)->kind;
  if (kind != 'i' && kind != 'u') throw py::type_error("actions must be an array of integers");
  if (PyArray_NDIM(a) != 1 || PyArray_DIM(a, 0) != n)
    throw py::value_error("actions must have the shape (" + std::to_string(n) + ",)");
  if (PyArray_TYPE(a) == NPY_INT64 && PyArray_ISCARRAY_RO(a))
    return py::reinterpret_borrow<py::object>(actions);
  return Steal(PyArray_FromAny(actions, PyArray_DescrFromType(NPY_INT64), 1, 1,
                               NPY_ARRAY_CARRAY_RO | NPY_ARRAY_FORCECAST, nullptr));
}

// A new array of n0 (x n1 x n2) elements of the numpy type "type".
PyArrayObject* NewArray(int type, npy_intp n0, npy_intp n1 = 0, npy_intp n2 = 0) {
  npy_intp dims[3] = {n0, n1, n2};
  PyObject* a = PyArray_SimpleNew(n1 ? 3 : 1, dims, type);
  if (!a) throw py::error_already_set();
  return reinterpret_cast<PyArrayObject*>(a);
}

template <class T>
T* DataOf(const py::object& a) {
  return static_cast<T*>(PyArray_DATA(reinterpret_cast<PyArrayObject*>(a.ptr())));
}

py::object TPyVecEnv::ActionMasks() {
  const npy_intp n = vec->Size();
  npy_intp dims[2] = {n, ActionCount};
  const py::object masks = Steal(PyArray_SimpleNew(2, dims, NPY_INT8));
  int8_t* p = DataOf<int8_t>(masks);
  for (npy_intp i = 0; i < n; ++i) {
    const unsigned bits = vec->Game(int(i)).LegalActions();
    for (int a = 0; a < ActionCount; ++a) *p++ = int8_t((bits >> a) & 1u);
  }
  return masks;
}

PyObject* TPyVecEnv::Step(PyObject* actionsArg) {
  const npy_intp n = vec->Size();
  const py::object actions = ActionsOf(actionsArg, n);
  const int64_t* ap = DataOf<const int64_t>(actions);
  for (npy_intp i = 0; i < n; ++i)
    if (ap[i] < 0 || ap[i] >= ActionCount)
      throw py::value_error("actions[" + std::to_string(i) + "] = " + std::to_string(ap[i]) +
                            ": an action is an integer from 0 to 5");
  const int vis = vec->Vis();
  const auto own = [](PyArrayObject* a) {
    return py::reinterpret_steal<py::object>(reinterpret_cast<PyObject*>(a));
  };
  const py::object obs = own(NewArray(NPY_UINT8, n, ObsRows(vis), ObsCols(vis)));
  const py::object reward = own(NewArray(NPY_FLOAT64, n));
  const py::object terminated = own(NewArray(NPY_BOOL, n)), truncated = own(NewArray(NPY_BOOL, n));
  const py::object won = own(NewArray(NPY_BOOL, n));
  const py::object moves = own(NewArray(NPY_INT32, n)), cost = own(NewArray(NPY_INT32, n));
  const TVecStepOut out{DataOf<uint8_t>(obs),    DataOf<double>(reward), DataOf<bool>(terminated),
                        DataOf<bool>(truncated), DataOf<bool>(won),      DataOf<int32_t>(moves),
                        DataOf<int32_t>(cost)};
  {
    const py::gil_scoped_release unlocked;
    vec->Step(ap, out);
  }
  // The verdicts' texts are few: each is made into a str once.
  const py::object messages = Steal(PyList_New(n));
  for (npy_intp i = 0; i < n; ++i) {
    PyObject* m =
        out.terminated[i] || out.truncated[i] ? VerdictText(vec->Verdict(int(i))) : empty.ptr();
    Py_INCREF(m);
    PyList_SET_ITEM(messages.ptr(), i, m);
  }
  const py::object info = Steal(PyDict_New());
  const py::object masks = ActionMasks();
  const std::pair<const py::str&, const py::object&> items[] = {{keys.moves, moves},
                                                                {keys.cost, cost},
                                                                {keys.won, won},
                                                                {keys.message, messages},
                                                                {keys.actionMask, masks}};
  for (const auto& [key, value] : items)
    if (PyDict_SetItem(info.ptr(), key.ptr(), value.ptr()) != 0) throw py::error_already_set();
  PyObject* t = PyTuple_New(5);
  if (!t) throw py::error_already_set();
  const py::object* parts[] = {&obs, &reward, &terminated, &truncated, &info};
  for (int k = 0; k < 5; ++k) PyTuple_SET_ITEM(t, k, parts[k]->inc_ref().ptr());
  return t;
}

PyObject* VecEnvStep(PyObject* self, PyObject* actions) {
  return Guarded([&] { return py::handle(self).cast<TPyVecEnv&>().Step(actions); });
}

PyMethodDef vecEnvStepDef = {
    "step", VecEnvStep, METH_O,
    "step(actions): steps every game and gives (observations, rewards, terminated, truncated, "
    "infos).  A game that ends starts again at once; its observation is then the new game's "
    "first."};

}  // namespace

void BindVecEnv(py::module_& m) {
  py::class_<TPyVecEnv> cls(m, "_VecEnv", py::dynamic_attr());
  cls.def(py::init<const std::vector<TPyBoard>&, py::object, int, std::optional<uint64_t>,
                   std::optional<int>>(),
          py::arg("boards"), py::arg("start"), py::arg("max_moves"), py::arg("seed"),
          py::arg("threads"))
      .def("_seed", &TPyVecEnv::Seed)
      .def("_reset", &TPyVecEnv::Reset)
      .def("_action_masks", &TPyVecEnv::ActionMasks)
      .def_property_readonly("num_envs", &TPyVecEnv::Size)
      .def_property_readonly("vis", &TPyVecEnv::Vis)
      .def_property_readonly("threads", &TPyVecEnv::Threads)
      .def("_robot", [](TPyVecEnv& v, int i) {
        const TGame& g = v.Game(i).Game();
        return py::make_tuple(g.X(), g.Y(), g.Dir(), g.Burden());
      });
  AddPlainMethod(cls, vecEnvStepDef);
}

}  // namespace pybinding
