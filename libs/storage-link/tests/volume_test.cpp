#include "storage_link/volume.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using storage_link::LinkError;

fs::path fresh_dir() {
  const char* base = std::getenv("VANDRELICO_TEST_TMP");
  fs::path root = base ? fs::path(base) : fs::temp_directory_path();
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  fs::path dir = fs::absolute(root / "storage-link" /
                              (std::string(info->test_suite_name()) + "." + info->name()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

dev_t device_of(const fs::path& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return 0;
  return st.st_dev;
}

// A folder that is a mount point directly inside "/", found without the code under test; the
// tests use "/" as their volumes folder so that a real mount point stands for the pedal.
std::optional<fs::path> some_mount_point() {
  for (const char* candidate : {"/proc", "/sys", "/dev", "/run", "/tmp"}) {
    if (fs::is_directory(candidate) && !fs::is_symlink(candidate) &&
        device_of(candidate) != device_of("/")) {
      return fs::path(candidate);
    }
  }
  return std::nullopt;
}

TEST(FindVolume, NeedsTheMarkerFolder) {
  const fs::path root = fresh_dir();
  EXPECT_EQ(storage_link::find_volume("BOSS RC-5", "ROLAND/DATA", root), std::nullopt);
  fs::create_directories(root / "BOSS RC-5" / "ROLAND");
  EXPECT_EQ(storage_link::find_volume("BOSS RC-5", "ROLAND/DATA", root), std::nullopt);
  std::ofstream(root / "BOSS RC-5" / "ROLAND" / "DATA") << "not a folder";
  EXPECT_EQ(storage_link::find_volume("BOSS RC-5", "ROLAND/DATA", root), std::nullopt);
  fs::remove(root / "BOSS RC-5" / "ROLAND" / "DATA");
  fs::create_directories(root / "BOSS RC-5" / "ROLAND" / "DATA");
  EXPECT_EQ(storage_link::find_volume("BOSS RC-5", "ROLAND/DATA", root), root / "BOSS RC-5");
}

TEST(FindVolume, FollowsLinksToTheMarker) {
  const fs::path root = fresh_dir();
  fs::create_directories(root / "elsewhere" / "DATA");
  fs::create_directories(root / "BOSS RC-5" / "ROLAND");
  fs::create_directory_symlink(root / "elsewhere" / "DATA", root / "BOSS RC-5" / "ROLAND" / "DATA");
  EXPECT_EQ(storage_link::find_volume("BOSS RC-5", "ROLAND/DATA", root), root / "BOSS RC-5");
}

TEST(FindVolume, LabelNamesOneFolderInsideTheRoot) {
  const fs::path base = fresh_dir();
  const fs::path root = base / "Volumes";
  fs::create_directories(root);
  fs::create_directories(base / "outside" / "ROLAND" / "DATA");
  for (const char* label : {"../outside", "", ".", "..", "x/../../outside"}) {
    EXPECT_EQ(storage_link::find_volume(label, "ROLAND/DATA", root), std::nullopt) << label;
  }
  EXPECT_EQ(storage_link::find_volume("outside", (base / "outside/ROLAND/DATA").string(), root),
            std::nullopt);
}

TEST(VolumeMounted, OnlyMountPointsDirectlyInTheRoot) {
  const fs::path root = fresh_dir();
  fs::create_directories(root / "BOSS RC-5" / "ROLAND" / "DATA");
  struct Case {
    fs::path path;
    fs::path volumes;
    bool mounted;
  };
  std::vector<Case> cases = {
      {root, root, false},                                  // the volumes folder itself
      {root / "BOSS RC-5", root, false},                    // same device as its parent
      {root / "BOSS RC-5" / "ROLAND", root, false},         // not directly inside
      {root / "missing", root, false},
      {"/", root, false},
  };
  if (auto mount = some_mount_point()) {
    const std::string name = mount->filename().string();
    cases.push_back({*mount, "/", true});
    cases.push_back({"/" + name + "/", "/", true});   // compared by components
    cases.push_back({"//" + name, "/", true});
    cases.push_back({"/./" + name, "/", true});
    cases.push_back({*mount, root, false});             // outside the volumes folder
    // Its parent is the mount point and it names "/", another device, yet it is no volume there.
    cases.push_back({*mount / "..", *mount, false});
    cases.push_back({*mount / ".", "/", true});          // the same folder
  }
  for (const auto& c : cases) {
    EXPECT_EQ(storage_link::es_volumen_montado(c.path, c.volumes), c.mounted)
        << c.path << " in " << c.volumes;
  }
}

// Puts a fake eject tool alone on the search path for the test's duration, so the real one can
// never run.
class FakeEjectTool {
 public:
  FakeEjectTool(const fs::path& dir, const std::string& body) : args_(dir / "args") {
    if (const char* old = std::getenv("PATH")) old_path_ = old;
    const fs::path bin = dir / "bin";
    fs::create_directories(bin);
#ifdef __APPLE__
    const fs::path tool = bin / "diskutil";
#else
    const fs::path tool = bin / "umount";
#endif
    {
      std::ofstream script(tool);
      script << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << args_.string() << "'\n" << body << "\n";
    }
    fs::permissions(tool, fs::perms::owner_all);
    ::setenv("PATH", bin.c_str(), 1);
  }
  ~FakeEjectTool() { ::setenv("PATH", old_path_.c_str(), 1); }

  // The arguments it was run with, one a line; empty when it never ran.
  std::string args() const {
    std::ifstream in(args_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

 private:
  fs::path args_;
  std::string old_path_;
};

std::string expected_args(const fs::path& volume) {
#ifdef __APPLE__
  return "eject\n" + volume.string() + "\n";
#else
  return volume.string() + "\n";
#endif
}

TEST(Eject, RunsTheToolWithThePath) {
  auto mount = some_mount_point();
  if (!mount) GTEST_SKIP() << "no mount point to stand for the volume";
  const fs::path dir = fresh_dir();
  FakeEjectTool tool(dir, "echo 'lo que diga por la salida' ; exit 0");
  auto result = storage_link::eject(*mount, "/");
  ASSERT_TRUE(result) << result.error().message();
  EXPECT_EQ(tool.args(), expected_args(*mount));
}

TEST(Eject, FailuresCarryTheToolsErrorOutput) {
  auto mount = some_mount_point();
  if (!mount) GTEST_SKIP() << "no mount point to stand for the volume";
  struct Case {
    const char* what;
    std::string body;
    std::string detail;  // the error text after the message's prefix
  };
  std::string long_output;
  for (int i = 0; i < 4000; ++i) long_output += "linea de error numero " + std::to_string(i) + "\n";
  long_output.pop_back();
  const Case cases[] = {
      {"error output trimmed, standard output ignored",
       "echo 'salida normal'; printf '  \\n\\tel volumen está ocupado \\n' >&2; exit 1",
       "el volumen está ocupado"},
      {"empty error output", "exit 1", ""},
      {"invalid UTF-8 replaced", "printf 'mal \\377\\300\\341\\200 fin' >&2; exit 2",
       "mal \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD fin"},
      {"killed by a signal", "echo muerto >&2; kill -9 $$", "muerto"},
      {"more error output than a pipe holds",
       "i=0; while [ $i -lt 4000 ]; do echo \"linea de error numero $i\" >&2; i=$((i+1)); done; exit 3",
       long_output},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path dir = fresh_dir();
    FakeEjectTool tool(dir, c.body);
    auto result = storage_link::eject(*mount, "/");
    EXPECT_EQ(tool.args(), expected_args(*mount));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, LinkError::Eject);
    EXPECT_EQ(result.error().message(), "no se pudo expulsar el volumen: " + c.detail);
  }
}

TEST(Eject, ErrorOutputDoesNotTurnSuccessIntoFailure) {
  auto mount = some_mount_point();
  if (!mount) GTEST_SKIP() << "no mount point to stand for the volume";
  const fs::path dir = fresh_dir();
  FakeEjectTool tool(dir, "echo aviso >&2; exit 0");
  EXPECT_TRUE(storage_link::eject(*mount, "/"));
}

TEST(Eject, ToolNotOnTheSearchPath) {
  auto mount = some_mount_point();
  if (!mount) GTEST_SKIP() << "no mount point to stand for the volume";
  const fs::path dir = fresh_dir();
  FakeEjectTool tool(dir, "exit 0");
  fs::remove_all(dir / "bin");
  auto result = storage_link::eject(*mount, "/");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, LinkError::Eject);
  EXPECT_FALSE(result.error().detail.empty());
}

// Whatever the caller hands over, the tool only ever sees a mounted volume of the volumes folder.
TEST(Eject, RefusesWhatIsNotAMountedVolume) {
  const fs::path dir = fresh_dir();
  const fs::path root = dir / "Volumes";
  fs::create_directories(root / "BOSS RC-5" / "ROLAND" / "DATA");
  FakeEjectTool tool(dir, "exit 0");
  std::vector<fs::path> refused = {root / "BOSS RC-5", root, "-a", "/"};
  if (auto mount = some_mount_point()) refused.push_back(*mount / "..");
  for (const auto& p : refused) {
    auto result = storage_link::eject(p, root);
    ASSERT_FALSE(result) << p;
    EXPECT_EQ(result.error().kind, LinkError::Eject);
    EXPECT_EQ(result.error().message(),
              "no se pudo expulsar el volumen: " + p.string() + " no es un volumen montado");
  }
  EXPECT_EQ(tool.args(), "");
}

}  // namespace
