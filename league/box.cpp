#include "league/box.h"

#include <filesystem>

#include "league/entrants.h"
#include "league/schema.h"

namespace league {

namespace {

// The secrets of the league in "dir" that every box hides, whatever the version; with
// "noVersion", a shown folder inside the versions' folder is refused too.
std::vector<platform::TSecret> FolderSecrets(const std::string& dir, bool noVersion) {
  std::vector<platform::TSecret> s = platform::StandardSecrets();
  // The league's folder as a whole, then each part of it, so that the message names the part.
  s.push_back({dir, "the league's folder", false});
  const std::string db = DatabasePath(dir);
  for (const std::string& p : {db, db + "-wal", db + "-shm"})
    s.push_back({p, "the league's database", false});
  s.push_back({dir + "/games", "the game logs", true});
  s.push_back({dir + "/uploads", "the uploads", true});
  s.push_back({dir + "/slurm", "the season's labyrinths for Slurm", true});
  s.push_back({dir + "/export", "the export", true});
  s.push_back({dir + "/versions", "the versions' files", noVersion});
  return s;
}

}  // namespace

std::vector<std::string> ProgramWords(const std::string& program) {
  return {program, "{host}", "{port}"};
}

std::vector<platform::TSecret> LeagueSecrets(const std::string& dir, int64_t submission) {
  std::vector<platform::TSecret> s = FolderSecrets(dir, false);
  const std::string own = std::to_string(submission);
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir + "/versions", ec)) {
    const std::string name = e.path().filename().string();
    if (name != own) s.push_back({e.path().string(), "the files of submission " + name, true});
  }
  return s;
}

std::shared_ptr<const arena::TRobotBox> VersionBox(const std::string& dir, int64_t submission,
                                                   const std::string& program,
                                                   const TBoxing& boxing, std::string& why) {
  const platform::TBoxView view =
      platform::PlanBoxView(ProgramWords(program), boxing.readOnly, why);
  if (!why.empty()) return nullptr;
  why = platform::CheckBoxHides(view, LeagueSecrets(dir, submission));
  if (!why.empty()) return nullptr;
  // The box's own port: every port of its network is free.
  return std::make_shared<arena::TRobotBox>(arena::TRobotBox{view, platform::TBoxSettings()});
}

std::string CheckShownFolders(const std::string& dir, const TBoxing& boxing) {
  // The view of a program that the system holds: only the --box-ro folders are the organiser's.
  std::string why;
  const platform::TBoxView view = platform::PlanBoxView({"true"}, boxing.readOnly, why);
  if (!why.empty()) return why;
  return platform::CheckBoxHides(view, FolderSecrets(dir, true));
}

}  // namespace league
