// Writing what the replay makes: whole files, written beside the log or where the user said.
#ifndef TAVRIK_REPLAY_OUTPUT_H
#define TAVRIK_REPLAY_OUTPUT_H

#include <string>
#include <vector>

namespace replay {

// Writes "text" to "path" ("-" is standard output) as platform::WriteWholeFile does: through a
// temporary file beside it that is renamed into place, so that a reader never sees half a page
// and a link planted under the name is replaced, not written through.  False with "err" set to
// "PATH: reason" ("standard output: reason") when it could not.
bool WriteWholeFile(const std::string& path, const std::string& text, std::string& err);

// The name of the output for "log" with the extension "ext" (".html"): the log's name with its
// extension replaced, never the log's own name.
std::string OutputBeside(const std::string& log, const std::string& ext);

// The file name part of "path" without its extension ("logs/game3.txt" -> "game3").
std::string BaseName(const std::string& path);

// The game logs that a command-line argument names: a file as it is; a folder as its regular
// files named *.txt or *.log, in natural order (game2 before game10).  False with "err" set when
// the folder cannot be listed.
bool ExpandInput(const std::string& arg, std::vector<std::string>& logs, std::string& err);

bool IsDirectory(const std::string& path);

// Makes the folder (and its parents) unless it exists.
bool MakeDirectories(const std::string& path, std::string& err);

// "to" as a link relative to the folder "fromDir" ("" = the current folder).
std::string RelativeLink(const std::string& fromDir, const std::string& to);

}  // namespace replay

#endif  // TAVRIK_REPLAY_OUTPUT_H
