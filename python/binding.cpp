/*
 * Converts boards, starts, paths and texts between C++ and Python, and turns C++ exceptions into
 * Python errors. Guarded hands a caught exception to SetPythonError, which tries SetOwnError first
 * and handles whatever that lets through. Every function here works on Python objects or the error
 * state, so the caller must hold the interpreter lock.
 */
#include "python/binding.h"

#include <tuple>

#include "platform/console.h"
#include "replay/gamelog.h"

namespace pybinding {

py::array_t<int8_t> TileArray(const TBoard& b) {
  py::array_t<int8_t> a({b.H(), b.W()});
  // Rows come first: a board 7 wide and 4 high gives shape (4, 7), with tile (x, y) at [y, x].
  auto m = a.mutable_unchecked<2>();
  for (int y = 0; y < b.H(); ++y)
    for (int x = 0; x < b.W(); ++x) m(y, x) = int8_t(b.Get(x, y));
  return a;
}

py::object StartOf(const TBoard& b) {
  if (b.XStart() < 0 || b.YStart() < 0) return py::none();
  return py::make_tuple(b.XStart(), b.YStart(), b.DirStart());
}

TStartRule StartRuleOf(const py::object& start) {
  TStartRule r;
  if (start.is_none()) return r;
  if (py::isinstance<py::str>(start)) {
    if (start.cast<std::string>() != "random")
      throw py::value_error("start must be None, \"random\" or (x, y, dir)");
    r.kind = TStartRule::Random;
    return r;
  }
  // Only the form is checked here; TEnvGame's constructor checks the position against the board.
  const auto t = start.cast<std::tuple<int, int, int>>();
  r.kind = TStartRule::Fixed;
  std::tie(r.x, r.y, r.dir) = t;
  return r;
}

void CheckMaxMoves(int maxMoves) {
  if (maxMoves < 1) throw py::value_error("max_moves must be at least 1");
}

void SetOwnError(std::exception_ptr p) {
  try {
    std::rethrow_exception(p);
  } catch (const TContractError& e) {
    PyErr_SetString(PyExc_ValueError, platform::Utf8Text(DescribeContractError(e)).c_str());
  } catch (const TEpisodeEnded& e) {
    // A failed import or lookup throws error_already_set, which SetPythonError then reports
    // instead.
    const py::object type = py::module_::import("tavrik._tavrik").attr("EpisodeEndedError");
    PyErr_SetString(type.ptr(), e.what());
  } catch (const replay::TReplayError& e) {
    PyErr_SetString(PyExc_ValueError, platform::Utf8Text(e.what()).c_str());
  }
}

void SetPythonError(std::exception_ptr p) noexcept {
  try {
    // Both pybind11 types derive from std::exception, so their handlers must precede the general
    // one, or their Python types would become RuntimeError.
    SetOwnError(p);
  } catch (py::error_already_set& e) {
    e.restore();
  } catch (py::builtin_exception& e) {
    e.set_error();
  } catch (const std::exception& e) {
    PyErr_SetString(PyExc_RuntimeError, e.what());
  } catch (...) {
    PyErr_SetString(PyExc_RuntimeError, "unknown C++ exception");
  }
}

void AddPlainMethod(py::handle cls, PyMethodDef& def) {
  PyObject* m = PyDescr_NewMethod(reinterpret_cast<PyTypeObject*>(cls.ptr()), &def);
  // The class takes its own reference, so ours is dropped on both paths.
  if (!m || PyObject_SetAttrString(cls.ptr(), def.ml_name, m) != 0) {
    Py_XDECREF(m);
    throw py::error_already_set();
  }
  Py_DECREF(m);
}

py::object Steal(PyObject* o) {
  if (!o) throw py::error_already_set();
  return py::reinterpret_steal<py::object>(o);
}

py::list TileList(const std::vector<TVisibleTile>& tiles) {
  py::list l;
  for (const TVisibleTile& vt : tiles) l.append(py::make_tuple(vt.y, vt.x, std::string(1, vt.c)));
  return l;
}

std::string PathBytes(const py::object& path) {
  return py::module_::import("os").attr("fsencode")(path).cast<std::string>();
}

py::str Text(const std::string& s) {
  const std::string text = platform::Utf8Text(s);
  // Passing the length keeps embedded NUL bytes.
  return Steal(PyUnicode_DecodeUTF8(text.data(), Py_ssize_t(text.size()), nullptr));
}

}  // namespace pybinding
