// The labyrinth: read from a file or a text, made by the generator, and its full-knowledge cost.
#include <pybind11/stl.h>

#include <optional>
#include <tuple>

#include "gen/cost.h"
#include "gen/digest.h"
#include "gen/generate.h"
#include "gen/options.h"
#include "python/binding.h"

namespace pybinding {

namespace {

// What PathBytes makes of the path is both the file that is opened and the board's lasting name,
// which the name property, the repr and the pickle show. When Load throws, the half-filled board
// is dropped with the stack.
TPyBoard LoadBoard(const py::object& path) {
  TPyBoard b;
  b.name = PathBytes(path);
  b.board.Load(b.name);
  return b;
}

// Serves Board.parse and unpickling alike. The name goes into LoadText as well, so that errors can
// cite it.
TPyBoard ParseBoard(const std::string& text, const std::string& name) {
  TPyBoard b;
  b.board.LoadText(text, name);
  b.name = name;
  return b;
}

// The labyrinth of a generator recipe ("maze:size=50x50,vis=5,seed=3"), named by the
// recipe of its options in full.
TPyBoard GenerateBoard(const std::string& text) {
  TGenRecipe recipe;
  std::string err;
  if (!ParseGenRecipe(text, recipe, err)) throw py::value_error(err);
  // One TPyBoard holds one labyrinth, so a recipe that parses to any other count is refused before
  // Generate runs.
  if (recipe.count != 1) throw py::value_error("generate() makes one labyrinth: no count or seeds");
  TPyBoard b;
  b.board = Generate(recipe.options);
  // Built from the parsed options, not from the caller's text, so two spellings that parse to the
  // same options get the same name.
  b.name = FormatRecipe(recipe.options);
  return b;
}

// A start given by the caller replaces the board's marker completely, so a board without one still
// works. Only without that argument does a negative x or y, meaning no marker, raise ValueError.
py::object FullKnowledgeCostOf(const TPyBoard& b, const py::object& start) {
  int x = b.board.XStart(), y = b.board.YStart(), dir = b.board.DirStart();
  if (!start.is_none())
    std::tie(x, y, dir) = start.cast<std::tuple<int, int, int>>();
  else if (x < 0 || y < 0)
    throw py::value_error("the labyrinth marks no start: give full_knowledge_cost a start");
  const std::optional<int> cost = FullKnowledgeCost(b.board, x, y, dir);
  // Tests whether a cost is present, not its value: a cost of 0 comes back as 0, and only an empty
  // optional becomes None.
  return cost ? py::object(py::int_(*cost)) : py::object(py::none());
}

}  // namespace

// Equality compares the boards and ignores their names, so a loaded and a parsed board can be
// equal.
void BindBoard(py::module_& m) {
  py::class_<TPyBoard>(m, "Board", "A labyrinth: tiles, the start and the visibility range.")
      .def_static("load", &LoadBoard, py::arg("path"),
                  "Reads a labyrinth file (a str, bytes or os.PathLike path, as open() takes); "
                  "ValueError names the place of a fault.")
      .def_static("parse", &ParseBoard, py::arg("text"), py::arg("name") = "<text>",
                  "Reads a labyrinth from the text of a labyrinth file; 'name' names it in "
                  "errors.")
      .def_property_readonly("w", [](const TPyBoard& b) { return b.board.W(); })
      .def_property_readonly("h", [](const TPyBoard& b) { return b.board.H(); })
      .def_property_readonly("vis", [](const TPyBoard& b) { return b.board.Vis(); })
      .def_property_readonly("name", [](const TPyBoard& b) { return Text(b.name); })
      .def_property_readonly(
          "start", [](const TPyBoard& b) { return StartOf(b.board); },
          "(x, y, dir) of the start marker, or None.")
      .def_property_readonly(
          "tiles", [](const TPyBoard& b) { return TileArray(b.board); },
          "The tiles as an h x w array of the tile codes (a copy).")
      .def("full_knowledge_cost", &FullKnowledgeCostOf, py::arg("start") = py::none(),
           "The cheapest cost from the start (the board's, or (x, y, dir)) to an exit for a "
           "robot that knew the whole board and planned as the built-in one; None when no "
           "exit can be reached.")
      .def(
          "text", [](const TPyBoard& b) { return LabyrinthText(b.board); },
          "The labyrinth file's text.")
      .def("__str__", [](const TPyBoard& b) { return LabyrinthText(b.board); })
      .def("__eq__", [](const TPyBoard& a, const TPyBoard& b) { return a.board == b.board; })
      // A board pickles, and so copies, as its labyrinth file's text and its name.
      .def(py::pickle(
          [](const TPyBoard& b) {
            // The text travels as bytes because a std::string returned as str would have to be
            // valid UTF-8.
            return py::make_tuple(py::bytes(LabyrinthText(b.board)), Text(b.name));
          },
          [](const py::tuple& t) {
            // Checked before t[0] and t[1] are read.
            if (t.size() != 2) throw py::value_error("not the state of a tavrik.Board");
            return ParseBoard(t[0].cast<std::string>(), t[1].cast<std::string>());
          }))
      .def("__repr__", [](const TPyBoard& b) {
        // An unnamed 50 by 50 board with range 5 shows as "<tavrik.Board 50x50 vis 5>"; a name
        // follows after one more space.
        return Text("<tavrik.Board " + std::to_string(b.board.W()) + "x" +
                    std::to_string(b.board.H()) + " vis " + std::to_string(b.board.Vis()) +
                    (b.name.empty() ? "" : " " + b.name) + ">");
      });
  m.def("_generate", &GenerateBoard, py::arg("recipe"));
}

}  // namespace pybinding
