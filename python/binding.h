// What the parts of the extension module tavrik._tavrik share: the labyrinth as Python holds it,
// the conversions of starts, views and texts, and the translation of the project's exceptions.
#ifndef TAVRIK_PYTHON_BINDING_H
#define TAVRIK_PYTHON_BINDING_H

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "game/tavrik.h"
#include "python/env.h"

namespace pybinding {

namespace py = pybind11;

// A labyrinth with the name that failures give as its place.
struct TPyBoard {
  TBoard board;
  std::string name;  // the file it was read from, or what the caller named the text
};

// A step after the end of the game; EpisodeEndedError in Python.
struct TEpisodeEnded : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The tiles as an h x w array of tile codes.
py::array_t<int8_t> TileArray(const TBoard& b);
// (x, y, dir) of the board's start, or None.
py::object StartOf(const TBoard& b);
// The start rule from Python: None (the board's marker, else random), "random", or (x, y, dir).
TStartRule StartRuleOf(const py::object& start);
// ValueError unless maxMoves >= 1.
void CheckMaxMoves(int maxMoves);
// Sets the Python error of the project's own exceptions, each as one line: a violated contract
// (a bad labyrinth) and a bad game log as ValueError, a step after the end as
// EpisodeEndedError.  Rethrows every other exception.
void SetOwnError(std::exception_ptr p);
// Sets the Python error of any exception: the project's own as SetOwnError does, pybind11's
// and the standard library's as pybind11 would.
void SetPythonError(std::exception_ptr p) noexcept;
// Runs f, the body of a method in the interpreter's own calling convention: its new reference,
// or null with the Python error set when it throws.
template <class F>
PyObject* Guarded(F f) noexcept {
  try {
    return f();
  } catch (...) {
    SetPythonError(std::current_exception());
    return nullptr;
  }
}
// Makes "def" a method of the class "cls", called without pybind11's general dispatch, which
// would cost more than a hot call's own work.  "def" must outlive the class.
void AddPlainMethod(py::handle cls, PyMethodDef& def);
// Owns a new reference; throws the Python error when it is null.
py::object Steal(PyObject* o);
// A visible-tiles list as (y, x, code) tuples in its order.
py::list TileList(const std::vector<TVisibleTile>& tiles);
// The game's 8-bit text as a str by the one text policy (platform::Utf8Text: UTF-8 kept, any
// other byte read as Windows-1250); never fails.
py::str Text(const std::string& s);
// The bytes of a file's path given as Python gives one to open(): a str (with the surrogates of
// a name that is not UTF-8), bytes or an os.PathLike; TypeError for anything else.
std::string PathBytes(const py::object& path);

// The parts of the module.
void BindBoard(py::module_& m);   // Board, _generate
void BindReplay(py::module_& m);  // _replay
void BindEnv(py::module_& m);     // _Env, BuiltinRobot
void BindVecEnv(py::module_& m);  // _VecEnv
// Makes numpy's C interface ready; once, before BindEnv's calls run.
void ImportNumpy();

}  // namespace pybinding

#endif  // TAVRIK_PYTHON_BINDING_H
