// N environments stepped in C++ on worker threads, without the interpreter lock.
#include <pybind11/stl.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "python/binding.h"
#include "python/vecenv.h"

namespace pybinding {

namespace {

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
      // No VecEnv game is rendered: none needs the seen map.
      games.push_back(
          std::make_unique<TEnvGame>(b.board, b.name, rule, maxMoves, TSeenMap::none));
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

  // The str of a verdict, made at its first use.
  PyObject* VerdictText(const std::string& text) {
    for (const auto& [t, s] : verdictTexts)
      if (t == text) return s.ptr();
    verdictTexts.emplace_back(text, Latin1(text));
    return verdictTexts.back().second.ptr();
  }

  std::unique_ptr<TVecEnv> vec;
  int nThreads = 1;  // worker threads, the caller's included
  const py::str empty = py::str("");
  std::vector<std::pair<std::string, py::str>> verdictTexts;  // each verdict seen so far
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
  // The verdicts' texts are few: each is made into a str once.
  PyObject* messages = PyList_New(n);
  if (!messages) throw py::error_already_set();
  const py::list list = py::reinterpret_steal<py::list>(messages);
  const bool* te = terminated.data();
  const bool* tr = truncated.data();
  for (py::ssize_t i = 0; i < n; ++i) {
    PyObject* m = te[i] || tr[i] ? VerdictText(vec->Verdict(int(i))) : empty.ptr();
    Py_INCREF(m);
    PyList_SET_ITEM(messages, i, m);
  }
  py::dict info;
  info["TotalMoves"] = moves;
  info["TotalCost"] = cost;
  info["won"] = won;
  info["message"] = list;
  return py::make_tuple(obs, reward, terminated, truncated, info);
}

}  // namespace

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

}  // namespace pybinding
