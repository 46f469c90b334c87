#include "storage_link/volume.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sched.h>
#include <sys/mount.h>
#endif

#include <gtest/gtest.h>

#include "mount_namespace.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <sstream>
#include <thread>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using storage_link::LinkError;
using storage_link_testing::StandInTools;
#ifdef __linux__
using storage_link_testing::in_private_mount_namespace;
using storage_link_testing::system_tool;
using storage_link_testing::unmounts;
#endif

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

std::string login_name() {
  const passwd* entry = ::getpwuid(::getuid());
  return entry ? entry->pw_name : "";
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
  EXPECT_EQ(storage_link::find_volume("BOSS RC-5", "ROLAND/DATA", {root}), std::nullopt);
  fs::create_directories(root / "BOSS RC-5" / "ROLAND");
  EXPECT_EQ(storage_link::find_volume("BOSS RC-5", "ROLAND/DATA", {root}), std::nullopt);
  std::ofstream(root / "BOSS RC-5" / "ROLAND" / "DATA") << "not a folder";
  EXPECT_EQ(storage_link::find_volume("BOSS RC-5", "ROLAND/DATA", {root}), std::nullopt);
  fs::remove(root / "BOSS RC-5" / "ROLAND" / "DATA");
  fs::create_directories(root / "BOSS RC-5" / "ROLAND" / "DATA");
  EXPECT_EQ(storage_link::find_volume("BOSS RC-5", "ROLAND/DATA", {root}), root / "BOSS RC-5");
}

TEST(FindVolume, FollowsLinksToTheMarker) {
  const fs::path root = fresh_dir();
  fs::create_directories(root / "elsewhere" / "DATA");
  fs::create_directories(root / "BOSS RC-5" / "ROLAND");
  fs::create_directory_symlink(root / "elsewhere" / "DATA", root / "BOSS RC-5" / "ROLAND" / "DATA");
  EXPECT_EQ(storage_link::find_volume("BOSS RC-5", "ROLAND/DATA", {root}), root / "BOSS RC-5");
}

TEST(FindVolume, LabelNamesOneFolderInsideTheRoot) {
  const fs::path base = fresh_dir();
  const fs::path root = base / "Volumes";
  fs::create_directories(root);
  fs::create_directories(base / "outside" / "ROLAND" / "DATA");
  for (const char* label : {"../outside", "", ".", "..", "x/../../outside"}) {
    EXPECT_EQ(storage_link::find_volume(label, "ROLAND/DATA", {root}), std::nullopt) << label;
  }
  EXPECT_EQ(storage_link::find_volume("outside", (base / "outside/ROLAND/DATA").string(), {root}),
            std::nullopt);
}

TEST(VolumesFolders, ThePlatformsFoldersInSearchOrder) {
  const fs::path base = "/sysroot";
#ifdef __APPLE__
  EXPECT_EQ(storage_link::volumes_folders(base), std::vector<fs::path>{base / "Volumes"});
#else
  const std::string login = login_name();
  ASSERT_FALSE(login.empty());
  EXPECT_EQ(storage_link::volumes_folders(base),
            (std::vector<fs::path>{base / "media" / login, base / "run" / "media" / login}));
  EXPECT_EQ(storage_link::volumes_folders(), (std::vector<fs::path>{fs::path("/media") / login,
                                                                    fs::path("/run/media") / login}));
#endif
}

// Debian's desktop mounts in /media/<login>, Fedora's, Arch's and openSUSE's in /run/media/<login>.
TEST(FindVolume, FirstFolderThatHoldsTheVolumeWins) {
  struct Case {
    const char* what;
    std::vector<std::string> folders_with_volume;  // the volume with its marker
    std::vector<std::string> folders_with_bare_label;  // the volume's folder, marker not visible yet
    const char* found;  // the folder it is found in; null: not found
  };
  const Case cases[] = {
      {"in /media only", {"media"}, {}, "media"},
      {"in /run/media only", {"run/media"}, {}, "run/media"},
      {"in both", {"media", "run/media"}, {}, "media"},
      {"/media's not readable yet", {"run/media"}, {"media"}, "run/media"},
      {"in neither", {}, {"media", "run/media"}, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path base = fresh_dir();
    const auto folders = storage_link::volumes_folders(base);
    const auto folder = [&](const std::string& name) {
      return (name == "media" ? folders.front() : folders.back()) / "BOSS RC-5";
    };
    for (const auto& f : c.folders_with_volume) fs::create_directories(folder(f) / "ROLAND" / "DATA");
    for (const auto& f : c.folders_with_bare_label) fs::create_directories(folder(f));
    const auto found = storage_link::find_volume("BOSS RC-5", "ROLAND/DATA", folders);
    if (c.found) EXPECT_EQ(found, folder(c.found));
    else EXPECT_EQ(found, std::nullopt);
  }
}

TEST(VolumeMounted, OnlyMountPointsDirectlyInTheRoot) {
  const fs::path root = fresh_dir();
  fs::create_directories(root / "BOSS RC-5" / "ROLAND" / "DATA");
  struct Case {
    fs::path path;
    std::vector<fs::path> volumes;
    bool mounted;
  };
  std::vector<Case> cases = {
      {root, {root}, false},                                  // the volumes folder itself
      {root / "BOSS RC-5", {root}, false},                    // same device as its parent
      {root / "BOSS RC-5" / "ROLAND", {root}, false},         // not directly inside
      {root / "missing", {root}, false},
      {"/", {root}, false},
      {root / "BOSS RC-5", {}, false},
  };
  if (auto mount = some_mount_point()) {
    const std::string name = mount->filename().string();
    cases.push_back({*mount, {"/"}, true});
    cases.push_back({"/" + name + "/", {"/"}, true});   // compared by components
    cases.push_back({"//" + name, {"/"}, true});
    cases.push_back({"/./" + name, {"/"}, true});
    cases.push_back({*mount, {root}, false});             // outside the volumes folder
    cases.push_back({*mount, {root, "/"}, true});         // in the second volumes folder
    // Its parent is the mount point and it names "/", another device, yet it is no volume there.
    cases.push_back({*mount / "..", {*mount}, false});
    cases.push_back({*mount / ".", {"/"}, true});          // the same folder
  }
  for (const auto& c : cases) {
    EXPECT_EQ(storage_link::es_volumen_montado(c.path, c.volumes), c.mounted)
        << c.path << " in " << ::testing::PrintToString(c.volumes);
  }
}

TEST(MountInfo, TheSourceOfTheLastMountAtThePoint) {
  // The kernel's own form: optional fields before "-", white space and backslashes escaped.
  const std::string mountinfo =
      "27 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n"
      "40 27 8:17 / /media/ana/BOSS\\040RC-5 rw,nosuid,nodev shared:110 - vfat /dev/sdb1 rw,uid=1000\n"
      "41 27 8:33 / /run/media/ana/tab\\011and\\012newline rw - vfat /dev/sdc1 rw\n"
      "42 27 8:49 / /media/ana/back\\134slash rw - vfat /dev/sdd1 rw\n"
      "43 27 8:65 / /media/ana/twice rw - vfat /dev/sde1 rw\n"
      "44 43 8:81 / /media/ana/twice rw shared:7 master:3 - ext2 /dev/sdf1 rw\n"
      "45 27 0:50 / /media/ana/by\\040label rw - vfat /dev/disk/by-label/BOSS\\040RC-5 rw\n"
      "46 27 0:51 / /media/ana/tmp rw - tmpfs tmpfs rw\n"
      // Malformed: no separator; no source after it; too few fields before it; empty.
      "47 27 8:97 / /media/ana/BOSS\\040RC-5 rw vfat /dev/sdx1 rw\n"
      "48 27 8:98 / /media/ana/BOSS\\040RC-5 rw - vfat\n"
      "49 27 / /media/ana/BOSS\\040RC-5 - vfat /dev/sdy1 rw\n"
      "\n"
      "50 27 8:99 / /media/ana/bare rw - vfat /dev/sdz1";  // no line end, no super options
  struct Case {
    std::string mount_point;
    std::optional<std::string> source;
  };
  const Case cases[] = {
      {"/media/ana/BOSS RC-5", "/dev/sdb1"},
      {"/run/media/ana/tab\tand\nnewline", "/dev/sdc1"},
      {"/media/ana/back\\slash", "/dev/sdd1"},
      {"/media/ana/twice", "/dev/sdf1"},  // mounted over the first
      {"/media/ana/by label", "/dev/disk/by-label/BOSS RC-5"},
      {"/media/ana/tmp", "tmpfs"},
      {"/media/ana/bare", "/dev/sdz1"},
      {"/", "/dev/vda"},
      {"/media/ana/BOSS\\040RC-5", std::nullopt},  // the escaped text is not the path
      {"/media/ana/BOSS RC-5/ROLAND", std::nullopt},
      {"/media/ana/BOSS", std::nullopt},
      {"/media/ana", std::nullopt},
      {"/media/ana/other", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(storage_link::mount_source_in(mountinfo, c.mount_point), c.source) << c.mount_point;
  }
  EXPECT_EQ(storage_link::mount_source_in("", "/"), std::nullopt);
}

#ifdef __linux__
TEST(MountInfo, ReadsThisProcesssMounts) {
  auto mount = some_mount_point();
  if (!mount) GTEST_SKIP() << "no mount point directly inside /";
  EXPECT_TRUE(storage_link::mount_source(*mount).has_value()) << *mount;
  EXPECT_EQ(storage_link::mount_source(*mount / "."), storage_link::mount_source(*mount));
  EXPECT_EQ(storage_link::mount_source(fresh_dir()), std::nullopt);
}
#endif

#ifdef __APPLE__
const std::string kEjectTool = "diskutil";
std::string expected_args(const fs::path& volume) { return "eject\n" + volume.string() + "\n"; }
#else
const std::string kEjectTool = "umount";
std::string expected_args(const fs::path& volume) { return volume.string() + "\n"; }
#endif

// The tool's failures; the tools never unmount here, so no case can succeed. The successes are
// checked on Linux in a mount namespace of the test's own.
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
      {"empty error output", "exit 1", "la herramienta no dio motivo"},
      {"only white space on the error output", "printf ' \\n\\t\\n' >&2; exit 1", "la herramienta no dio motivo"},
      {"killed by a signal without a word", "kill -9 $$", "la herramienta no dio motivo"},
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
    StandInTools tools(dir);
    tools.add(kEjectTool, c.body);
    auto result = storage_link::eject(*mount, {"/"});
    EXPECT_EQ(tools.args(kEjectTool), expected_args(*mount));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, LinkError::Eject);
    EXPECT_EQ(result.error().message(), "no se pudo expulsar el volumen: " + c.detail);
  }
}

TEST(Eject, ToolNotOnTheSearchPath) {
  auto mount = some_mount_point();
  if (!mount) GTEST_SKIP() << "no mount point to stand for the volume";
  const fs::path dir = fresh_dir();
  StandInTools tools(dir);
  fs::remove_all(dir / "bin");
  auto result = storage_link::eject(*mount, {"/"});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), (LinkError{LinkError::Eject, "no se encontró la herramienta " + kEjectTool}));
}

// Whatever the caller hands over, the tool only ever sees a mounted volume of the volumes folder.
TEST(Eject, RefusesWhatIsNotAMountedVolume) {
  const fs::path dir = fresh_dir();
  const fs::path root = dir / "Volumes";
  fs::create_directories(root / "BOSS RC-5" / "ROLAND" / "DATA");
  StandInTools tools(dir);
  tools.add(kEjectTool, "exit 0");
  tools.add("udisksctl", "exit 0");
  std::vector<fs::path> refused = {root / "BOSS RC-5", root, "-a", "/"};
  if (auto mount = some_mount_point()) refused.push_back(*mount / "..");
  for (const auto& p : refused) {
    auto result = storage_link::eject(p, {root});
    ASSERT_FALSE(result) << p;
    EXPECT_EQ(result.error().kind, LinkError::Eject);
    EXPECT_EQ(result.error().message(),
              "no se pudo expulsar el volumen: " + p.string() + " no es un volumen montado");
  }
  EXPECT_EQ(tools.args(kEjectTool), "");
  EXPECT_EQ(tools.args("udisksctl"), "");
}

#ifdef __linux__
// Runs a tool with an argument list, its output discarded; its exit status, or -1 when it could
// not run.
int run_quietly(const std::vector<std::string>& args) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool is_mount_point(const fs::path& p) { return storage_link::mount_source(p).has_value(); }

// A test's folder holding the volumes folder media/ana and the pedal's folder in it, where the
// tests mount the pedal.
struct PedalFolder {
  fs::path base = fresh_dir();
  fs::path root = base / "media" / "ana";
  fs::path volume = root / "BOSS RC-5";
  PedalFolder() { fs::create_directories(volume); }
};

// Stand-in tools over a tmpfs mounted in a private namespace: success is a tool that exits with 0
// and a volume gone from its folder, and only tools in absolute folders of the search path run.
// The current folder holds a planted umount and udisksctl that unmount the volume, as a tool that
// works would, and record that they ran.
TEST(EjectOnLinux, SucceedsOnlyWhenTheVolumeIsGone) {
  if (!system_tool("umount")) GTEST_SKIP() << "no umount here";
  const PedalFolder folder;
  const fs::path &base = folder.base, &root = folder.root, &volume = folder.volume;
  struct Case {
    const char* what;
    const char* source;       // what the volume is mounted from
    std::string search_path;  // "{bin}" stands for the stand-ins' folder
    std::optional<std::string> umount;     // the stand-in's body; none: not installed
    std::optional<std::string> udisksctl;  // likewise
    bool umount_runs;
    std::string error;  // the failure's detail; empty: success, and the volume is gone
  };
  const std::string gone = unmounts(volume);
  const std::string still = volume.string() + " sigue montado en " + fs::canonical(volume).string();
  const Case cases[] = {
      {"umount unmounts", "rc5", "{bin}", gone, std::nullopt, true, ""},
      {"its output and a warning ignored", "rc5", "{bin}", unmounts(volume, "echo salida; echo aviso >&2; "),
       std::nullopt, true, ""},
      // udisks only knows block devices: a source that names none goes to umount.
      {"a source that is no device file, udisksctl installed", "rc5", "{bin}", gone, "exit 0", true, ""},
      {"a device path that is no device, udisksctl installed", "/dev/sdz9", "{bin}", gone, "exit 0", true, ""},
      {"umount exits 0 and leaves the volume mounted", "rc5", "{bin}", "exit 0", std::nullopt, true, still},
      {"umount fails without a word", "rc5", "{bin}", "exit 1", std::nullopt, true,
       "la herramienta no dio motivo"},
      {"the current folder first on the path", "rc5", ".:{bin}", gone, std::nullopt, true, ""},
      {"an empty entry first on the path", "rc5", ":{bin}", gone, std::nullopt, true, ""},
      {"only the current folder holds umount", "rc5", ".:{bin}", std::nullopt, std::nullopt, false,
       "no se encontró la herramienta umount"},
      {"only an empty entry could name umount", "rc5", "{bin}::/nonexistent:", std::nullopt, std::nullopt, false,
       "no se encontró la herramienta umount"},
      {"a relative entry", "rc5", "bin:{bin}", gone, std::nullopt, true, ""},
  };
  auto skipped = in_private_mount_namespace([&] {
    const fs::path planted = base / "planted";
    fs::create_directories(planted / "bin");
    for (const char* tool : {"umount", "udisksctl"}) {
      for (const fs::path& p : {planted / tool, planted / "bin" / tool}) {
        std::ofstream(p) << "#!/bin/sh\necho \"$0\" >> '" << (base / "planted.log").string() << "'\n"
                         << unmounts(volume) << "\n";
        fs::permissions(p, fs::perms::owner_all);
      }
    }
    ASSERT_EQ(::chdir(planted.c_str()), 0) << std::strerror(errno);
    int n = 0;
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      ASSERT_EQ(::mount(c.source, volume.c_str(), "tmpfs", 0, nullptr), 0) << std::strerror(errno);
      const fs::path dir = base / ("case" + std::to_string(n++));
      StandInTools tools(dir);
      std::string search_path = c.search_path;
      search_path.replace(search_path.find("{bin}"), 5, (dir / "bin").string());
      ::setenv("PATH", search_path.c_str(), 1);
      if (c.umount) tools.add("umount", *c.umount);
      if (c.udisksctl) tools.add("udisksctl", *c.udisksctl);
      auto result = storage_link::eject(volume, {root});
      EXPECT_EQ(tools.args("udisksctl"), "");
      EXPECT_EQ(tools.args("umount"), c.umount_runs ? volume.string() + "\n" : "");
      EXPECT_FALSE(fs::exists(base / "planted.log")) << "a planted tool ran";
      fs::remove(base / "planted.log");
      if (c.error.empty()) {
        EXPECT_TRUE(result) << result.error().message();
        EXPECT_FALSE(is_mount_point(volume));
      } else {
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), (LinkError{LinkError::Eject, c.error}));
      }
      while (is_mount_point(volume)) ASSERT_EQ(::umount(volume.c_str()), 0) << std::strerror(errno);
    }
  });
  if (skipped) GTEST_SKIP() << *skipped;
}

// A small ext2 image, for the tests that need a block device; none where it cannot be made.
std::optional<fs::path> ext2_image(const fs::path& dir) {
  if (!fs::exists("/dev/loop-control") || !system_tool("mount")) return std::nullopt;
  const fs::path image = dir / "rc5.img";
  std::ofstream(image).close();
  fs::resize_file(image, 4 << 20);
  if (run_quietly({"mkfs.ext2", "-q", "-F", image.string()}) != 0) return std::nullopt;
  return image;
}

// A disk image on a loop device stands for the pedal, mounted as the desktop mounts it. udisks
// unmounts a device wherever it is mounted, so it is handed the device only when the pedal's
// folder is that device's one mount; a second mount or a bind mount of it elsewhere goes to umount
// of the folder, and that other mount stays.
TEST(EjectOnLinux, UdisksctlOnlyForADeviceMountedOnlyAtThePedalsFolder) {
  const PedalFolder folder;
  const fs::path &base = folder.base, &root = folder.root, &volume = folder.volume;
  const auto image = ext2_image(base);
  if (!image) GTEST_SKIP() << "no loop device, mount or mkfs.ext2 here to make a block device";
  const fs::path elsewhere = base / "elsewhere";
  fs::create_directories(volume);
  fs::create_directories(elsewhere);
  enum class Other { None, Bind, MountedAgain };
  struct Case {
    const char* what;
    Other other;
    std::optional<std::string> udisksctl;  // the stand-in's body; none: not installed
    const char* runs;   // the tool that runs, if any
    std::string error;  // the failure's detail; empty: success
  };
  const std::string gone = unmounts(volume);
  // Unmounting the pedal's folder alone would leave the pedal mounted at the other folder.
  const std::string also = volume.string() + " también está montado en " + fs::canonical(elsewhere).string();
  const Case cases[] = {
      {"the device's one mount", Other::None, unmounts(volume, "echo 'Unmounted.'; "), "udisksctl", ""},
      {"udisksctl refusing", Other::None,
       "printf '\\nError unmounting: GDBus.Error: target is busy\\n\\n' >&2; exit 1", "udisksctl",
       "Error unmounting: GDBus.Error: target is busy"},
      {"udisksctl exits 0 and leaves the volume mounted", Other::None, "exit 0", "udisksctl",
       volume.string() + " sigue montado en " + fs::canonical(volume).string()},
      {"udisksctl not installed", Other::None, std::nullopt, "umount", ""},
      {"also bind-mounted elsewhere", Other::Bind, gone, nullptr, also},
      {"also mounted elsewhere", Other::MountedAgain, gone, nullptr, also},
  };
  auto skipped = in_private_mount_namespace([&] {
    const auto mount = system_tool("mount");
    int n = 0;
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      ASSERT_EQ(run_quietly({mount->string(), "-o", "loop", image->string(), volume.string()}), 0);
      const auto device = storage_link::mount_source(volume);
      ASSERT_TRUE(device && device->starts_with("/dev/loop")) << device.value_or("none");
      if (c.other == Other::Bind) {
        ASSERT_EQ(::mount(volume.c_str(), elsewhere.c_str(), nullptr, MS_BIND, nullptr), 0) << std::strerror(errno);
      } else if (c.other == Other::MountedAgain) {
        ASSERT_EQ(::mount(device->c_str(), elsewhere.c_str(), "ext2", 0, nullptr), 0) << std::strerror(errno);
      }
      const fs::path dir = base / ("case" + std::to_string(n++));
      StandInTools tools(dir);
      tools.add("umount", gone);
      if (c.udisksctl) tools.add("udisksctl", *c.udisksctl);
      auto result = storage_link::eject(volume, {root});
      const std::string runs = c.runs ? c.runs : "";
      EXPECT_EQ(tools.args("udisksctl"),
                runs == "udisksctl" ? "unmount\n--block-device\n" + *device + "\n--no-user-interaction\n" : "");
      EXPECT_EQ(tools.args("umount"), runs == "umount" ? fs::canonical(volume).string() + "\n" : "");
      if (c.error.empty()) {
        EXPECT_TRUE(result) << result.error().message();
        EXPECT_FALSE(is_mount_point(volume));
      } else {
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), (LinkError{LinkError::Eject, c.error}));
      }
      EXPECT_EQ(is_mount_point(elsewhere), c.other != Other::None);
      while (is_mount_point(elsewhere)) ASSERT_EQ(::umount(elsewhere.c_str()), 0) << std::strerror(errno);
      while (is_mount_point(volume)) ASSERT_EQ(::umount(volume.c_str()), 0) << std::strerror(errno);
    }
  });
  if (skipped) GTEST_SKIP() << *skipped;
}

// The pedal reached through a link: /media/<login> a link to /run/media/<login>, or the label's
// folder a link to the real mount folder. The tool is chosen for the mount at the real folder, is
// given that folder and is judged there, so that a tool that exits 0 and leaves the pedal mounted
// is a failure. A disk image on a loop device lets udisksctl be chosen; without one a tmpfs takes
// its place and the rows that need a device are left out.
TEST(EjectOnLinux, ThePedalReachedThroughALink) {
  const fs::path base = fresh_dir();
  const auto image = ext2_image(base);
  const auto mount = system_tool("mount");
  const fs::path real = base / "run" / "media" / "ana" / "BOSS RC-5";
  fs::create_directories(real);
  // The login folder as a link.
  const fs::path linked_root = base / "media" / "ana";
  fs::create_directories(linked_root.parent_path());
  fs::create_directory_symlink(real.parent_path(), linked_root);
  // The label's folder as a link.
  const fs::path plain_root = base / "by-label" / "ana";
  fs::create_directories(plain_root);
  fs::create_directory_symlink(real, plain_root / "BOSS RC-5");
  enum class Link { LoginFolder, Label };
  enum class Tool { Unmounts, LeavesItMounted };
  struct Case {
    const char* what;
    Link link;
    std::string runs;  // "umount", or "udisksctl" (installed, and the mount is a device's only one)
    Tool tool;
  };
  const Case cases[] = {
      {"login folder, umount unmounts", Link::LoginFolder, "umount", Tool::Unmounts},
      {"login folder, umount exits 0 and leaves it mounted", Link::LoginFolder, "umount", Tool::LeavesItMounted},
      {"label, umount unmounts", Link::Label, "umount", Tool::Unmounts},
      {"label, umount exits 0 and leaves it mounted", Link::Label, "umount", Tool::LeavesItMounted},
      {"login folder, udisksctl unmounts", Link::LoginFolder, "udisksctl", Tool::Unmounts},
      {"label, udisksctl exits 0 and leaves it mounted", Link::Label, "udisksctl", Tool::LeavesItMounted},
  };
  auto skipped = in_private_mount_namespace([&] {
    const bool on_loop =
        image && mount && run_quietly({mount->string(), "-o", "loop", image->string(), real.string()}) == 0;
    if (on_loop) ASSERT_EQ(::umount(real.c_str()), 0) << std::strerror(errno);
    else std::cout << "[   NOTE   ] no loop device or mkfs.ext2 here: the udisksctl rows are left out\n";
    int n = 0;
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      if (c.runs == "udisksctl" && !on_loop) continue;
      if (on_loop) {
        ASSERT_EQ(run_quietly({mount->string(), "-o", "loop", image->string(), real.string()}), 0);
      } else {
        ASSERT_EQ(::mount("rc5", real.c_str(), "tmpfs", 0, nullptr), 0) << std::strerror(errno);
      }
      const auto device = storage_link::mount_source(real);
      ASSERT_TRUE(device);
      const fs::path root = c.link == Link::LoginFolder ? linked_root : plain_root;
      const fs::path volume = root / "BOSS RC-5";
      const fs::path dir = base / ("case" + std::to_string(n++));
      StandInTools tools(dir);
      const std::string body = c.tool == Tool::Unmounts ? unmounts(real) : "exit 0";
      tools.add("umount", body);
      if (c.runs == "udisksctl") tools.add("udisksctl", body);
      auto result = storage_link::eject(volume, {root});
      if (c.runs == "udisksctl") {
        EXPECT_EQ(tools.args("udisksctl"), "unmount\n--block-device\n" + *device + "\n--no-user-interaction\n");
        EXPECT_EQ(tools.args("umount"), "");
      } else {
        EXPECT_EQ(tools.args("umount"), real.string() + "\n");
      }
      if (c.tool == Tool::Unmounts) {
        EXPECT_TRUE(result) << result.error().message();
      } else {
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(),
                  (LinkError{LinkError::Eject, volume.string() + " sigue montado en " + fs::canonical(real).string()}));
      }
      EXPECT_EQ(is_mount_point(real), c.tool == Tool::LeavesItMounted);
      while (is_mount_point(real)) ASSERT_EQ(::umount(real.c_str()), 0) << std::strerror(errno);
    }
  });
  if (skipped) GTEST_SKIP() << *skipped;
}

// Whether the process `pid` is gone or has ended (a zombie whose parent has not reaped it yet)
// within a second.
bool ends(pid_t pid) {
  const auto ended = [pid] {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    const auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
  };
  for (int i = 0; i < 100 && !ended(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return ended();
}

pid_t pid_in(const fs::path& file) {
  std::ifstream in(file);
  pid_t pid = 0;
  in >> pid;
  return pid;
}

// A tool that never finishes is ended at the time limit, with what it started, and reaped: the
// answer comes at the limit and nothing of the tool is left running.
TEST(EjectOnLinux, AHungToolIsEndedAtTheTimeLimit) {
  const PedalFolder folder;
  const fs::path &base = folder.base, &root = folder.root, &volume = folder.volume;
  auto skipped = in_private_mount_namespace([&] {
    ASSERT_EQ(::mount("rc5", volume.c_str(), "tmpfs", 0, nullptr), 0) << std::strerror(errno);
    StandInTools tools(base);
    const auto sleep = system_tool("sleep");
    ASSERT_TRUE(sleep);
    tools.add("umount", "echo $$ > '" + (base / "tool.pid").string() + "'\n'" + sleep->string() + "' 600 &\necho $! > '" +
                            (base / "helper.pid").string() + "'\nwait");
    const auto start = std::chrono::steady_clock::now();
    auto result = storage_link::eject(volume, {root}, std::chrono::milliseconds(300));
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(), "no se pudo expulsar el volumen: la herramienta no terminó en 300 ms");
    EXPECT_EQ(result.error(), storage_link::eject_timed_out(std::chrono::milliseconds(300)));
    EXPECT_GE(took, std::chrono::milliseconds(300));
    EXPECT_LT(took, std::chrono::seconds(3));
    const pid_t tool = pid_in(base / "tool.pid");
    const pid_t helper = pid_in(base / "helper.pid");
    ASSERT_GT(tool, 0);
    ASSERT_GT(helper, 0);
    // Reaped by the eject: no such process any more, not even a zombie.
    EXPECT_EQ(::kill(tool, 0), -1);
    EXPECT_EQ(errno, ESRCH);
    EXPECT_TRUE(ends(helper)) << "what the tool started is still running";
    EXPECT_TRUE(is_mount_point(volume));
  });
  if (skipped) GTEST_SKIP() << *skipped;
}

// Ejects judged by the pedal's mount as it was recorded, with another disk mounted at the pedal's
// folder before it (under it). Ejects of one record at once take their turns: one runs the tool,
// and the other finds the pedal's device mounted nowhere, which is success; a tool that leaves the
// pedal mounted fails for both, each having tried. What is at the folder after the record and is
// not the pedal is never ejected for it: a disk mounted over it; the pedal mounted again under a new
// mount number is the pedal only where its file system has an identity (the number a mount had
// says nothing once it is gone). The disk under the pedal is never touched.
TEST(EjectOnLinux, JudgedByTheRecordedMount) {
  const auto mount_tool = system_tool("mount");
  if (!mount_tool || !system_tool("umount") || !system_tool("sleep")) GTEST_SKIP() << "no mount, umount or sleep here";
  const PedalFolder folder;
  const fs::path &base = folder.base, &root = folder.root, &volume = folder.volume;
  const fs::path hidden = base / "hidden";
  fs::create_directories(hidden);
  const std::string point = fs::canonical(volume).string();
  // The pedal's file system mounted at its folder again under a new mount number.
  const auto mounted_again = [&] {
    ASSERT_EQ(::mount(volume.c_str(), hidden.c_str(), nullptr, MS_BIND, nullptr), 0) << std::strerror(errno);
    ASSERT_EQ(::umount(volume.c_str()), 0) << std::strerror(errno);
    ASSERT_EQ(::mount(hidden.c_str(), volume.c_str(), nullptr, MS_BIND, nullptr), 0) << std::strerror(errno);
    ASSERT_EQ(::umount(hidden.c_str()), 0) << std::strerror(errno);
  };
  enum class After { Nothing, MountedOver, MountedAgain };
  struct Case {
    const char* what;
    int ejects;
    After after_record;
    std::string tool;  // the stand-in umount's body
    int runs;
    std::string error;    // each eject's failure; empty: each succeeds
    const char* at_end;   // the source of the mount seen at the pedal's folder at the end
  };
  const Case cases[] = {
      {"two ejects, the tool unmounts", 2, After::Nothing, unmounts(volume), 1, "", "under"},
      {"two ejects, the tool leaves the pedal mounted", 2, After::Nothing, "exit 0", 2,
       volume.string() + " sigue montado en " + point, "rc5"},
      {"the tool unmounts, and the pedal is mounted again at once", 1, After::Nothing,
       "'" + mount_tool->string() + "' --bind '" + volume.string() + "' '" + hidden.string() + "'; '" +
           system_tool("umount")->string() + "' '" + volume.string() + "'; '" + mount_tool->string() + "' --move '" + hidden.string() + "' '" +
           volume.string() + "'",
       1, volume.string() + " sigue montado en " + point, "rc5"},
      {"a disk mounted over the pedal after the record", 1, After::MountedOver, unmounts(volume), 0,
       volume.string() + " tiene otro volumen montado encima", "over"},
      {"the pedal mounted again after the record", 1, After::MountedAgain, unmounts(volume), 0,
       volume.string() + " ya no es el volumen del pedal, que sigue montado en " + point, "rc5"},
  };
  auto skipped = in_private_mount_namespace([&] {
    int n = 0;
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      ASSERT_EQ(::mount("under", volume.c_str(), "tmpfs", 0, nullptr), 0) << std::strerror(errno);
      ASSERT_EQ(::mount("rc5", volume.c_str(), "tmpfs", 0, nullptr), 0) << std::strerror(errno);
      const auto recorded = storage_link::record_mount(volume, "", {root});
      ASSERT_TRUE(recorded) << recorded.error().message();
      EXPECT_EQ(recorded->point, point);
      if (c.after_record == After::MountedOver) {
        ASSERT_EQ(::mount("over", volume.c_str(), "tmpfs", 0, nullptr), 0) << std::strerror(errno);
      } else if (c.after_record == After::MountedAgain) {
        mounted_again();
      }
      // Where the system gives the tmpfs an identity, the pedal mounted again is the pedal: ejected.
      const bool ejected_again = c.after_record == After::MountedAgain && recorded->identity;
      const fs::path dir = base / ("case" + std::to_string(n++));
      StandInTools tools(dir);
      const fs::path runs = dir / "runs";
      // The search path holds the stand-ins only: the tools they use are named by their paths.
      tools.add("umount", "echo run >> '" + runs.string() + "'; '" + system_tool("sleep")->string() + "' 0.2; " + c.tool);
      std::vector<std::optional<vandrelico::Result<void, LinkError>>> results(c.ejects);
      std::vector<std::thread> ejects;
      for (auto& r : results) ejects.emplace_back([&] { r = storage_link::eject(*recorded); });
      for (auto& t : ejects) t.join();
      for (const auto& r : results) {
        ASSERT_TRUE(r);
        if (c.error.empty() || ejected_again) {
          EXPECT_TRUE(*r) << r->error().message();
        } else {
          ASSERT_FALSE(*r);
          EXPECT_EQ(r->error(), (LinkError{LinkError::Eject, c.error})) << r->error().message();
        }
      }
      std::ifstream log(runs);
      EXPECT_EQ(std::count(std::istreambuf_iterator<char>(log), std::istreambuf_iterator<char>(), '\n'),
                ejected_again ? 1 : c.runs);
      EXPECT_EQ(storage_link::mount_source(volume), ejected_again ? "under" : c.at_end);
      while (is_mount_point(hidden)) ASSERT_EQ(::umount(hidden.c_str()), 0) << std::strerror(errno);
      while (is_mount_point(volume)) ASSERT_EQ(::umount(volume.c_str()), 0) << std::strerror(errno);
    }
  });
  if (skipped) GTEST_SKIP() << *skipped;
}

// What the tool leaves running in its process group is ended before the result is judged: a child
// that keeps the volume busy would make the next eject fail, and one that acts later would make
// the answer stale.
TEST(EjectOnLinux, WhatTheToolLeftRunningIsEndedBeforeTheJudgement) {
  const PedalFolder folder;
  const fs::path &base = folder.base, &root = folder.root, &volume = folder.volume;
  const auto sleep = system_tool("sleep");
  if (!sleep) GTEST_SKIP() << "no sleep here";
  const std::string child_pid = "echo $! > '" + (base / "child.pid").string() + "'; ";
  const std::string in_volume = "cd '" + volume.string() + "'";
  struct Case {
    const char* what;
    std::string tool;
    bool succeeds;
  };
  const Case cases[] = {
      {"a child inside the volume, the tool exits 0 and leaves it mounted",
       "(" + in_volume + " && exec '" + sleep->string() + "' 600) & " + child_pid + "exit 0", false},
      {"a child left behind, the tool unmounts", "'" + sleep->string() + "' 600 & " + child_pid + unmounts(volume),
       true},
      {"a child that would unmount later, the tool exits 0",
       "('" + sleep->string() + "' 0.3; " + unmounts(volume) + ") & " + child_pid + "exit 0", false},
  };
  auto skipped = in_private_mount_namespace([&] {
    int n = 0;
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      ASSERT_EQ(::mount("rc5", volume.c_str(), "tmpfs", 0, nullptr), 0) << std::strerror(errno);
      StandInTools tools(base / ("case" + std::to_string(n++)));
      tools.add("umount", c.tool);
      auto result = storage_link::eject(volume, {root});
      if (c.succeeds) {
        EXPECT_TRUE(result) << result.error().message();
      } else {
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(),
                  (LinkError{LinkError::Eject, volume.string() + " sigue montado en " + fs::canonical(volume).string()}));
      }
      const pid_t child = pid_in(base / "child.pid");
      ASSERT_GT(child, 0);
      EXPECT_TRUE(ends(child)) << "what the tool started is still running";
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      EXPECT_EQ(is_mount_point(volume), !c.succeeds) << "the answer no longer holds";
      // Nothing of the first tool keeps the volume busy: a tool that works ejects it.
      if (!c.succeeds) {
        tools.add("umount", unmounts(volume));
        auto again = storage_link::eject(volume, {root});
        EXPECT_TRUE(again) << again.error().message();
      }
      while (is_mount_point(volume)) ASSERT_EQ(::umount(volume.c_str()), 0) << std::strerror(errno);
      fs::remove(base / "child.pid");
    }
  });
  if (skipped) GTEST_SKIP() << *skipped;
}

// Whether a loop device still holds `image`.
bool loop_device_holds(const fs::path& image) {
  std::error_code ec;
  const fs::path wanted = fs::canonical(image, ec);
  for (const auto& entry : fs::directory_iterator("/sys/block", ec)) {
    std::ifstream backing(entry.path() / "loop" / "backing_file");
    std::string file;
    if (std::getline(backing, file) && fs::path(file) == wanted) return true;
  }
  return false;
}

// The real thing, where this machine lets the test make it: a small disk image on a loop device
// mounted as a Fedora desktop mounts the pedal, found through the default folders and ejected with
// the system's umount (udisksctl's service would not see a private namespace's mounts). Where no
// loop device or mkfs.ext2 is at hand, a tmpfs takes the disk's place.
TEST(EjectOnLinux, APedalVolumeInRunMediaIsFoundAndUnmounted) {
  const std::string login = login_name();
  const auto umount = system_tool("umount");
  const auto mount = system_tool("mount");
  if (login.empty() || !umount || !mount) GTEST_SKIP() << "no login name, umount or mount here";
  const fs::path dir = fresh_dir();
  const fs::path image = dir / "rc5.img";
  std::ofstream(image).close();
  fs::resize_file(image, 4 << 20);
  const bool have_image = run_quietly({"mkfs.ext2", "-q", "-F", image.string()}) == 0;

  auto skipped = in_private_mount_namespace([&] {
    // Fresh /run and /media: nothing the test makes reaches the host's folders, and a pedal
    // plugged into the host stays out of sight.
    ASSERT_EQ(::mount("tmpfs", "/run", "tmpfs", 0, "mode=755"), 0) << std::strerror(errno);
    if (fs::is_directory("/media")) {
      ASSERT_EQ(::mount("tmpfs", "/media", "tmpfs", 0, "mode=755"), 0) << std::strerror(errno);
    }
    const fs::path volume = fs::path("/run/media") / login / "BOSS RC-5";
    fs::create_directories(volume);
    const bool on_loop =
        have_image && run_quietly({mount->string(), "-o", "loop", image.string(), volume.string()}) == 0;
    if (!on_loop) {
      std::cout << "[   NOTE   ] no loop device or mkfs.ext2 here: the volume is a tmpfs\n";
      ASSERT_EQ(::mount("tmpfs", volume.c_str(), "tmpfs", 0, nullptr), 0) << std::strerror(errno);
    }
    fs::create_directories(volume / "ROLAND" / "DATA");

    EXPECT_EQ(storage_link::find_volume("BOSS RC-5", "ROLAND/DATA"), volume);
    EXPECT_TRUE(storage_link::es_volumen_montado(volume));
    const auto source = storage_link::mount_source(volume);
    ASSERT_TRUE(source);
    if (on_loop) EXPECT_TRUE(source->starts_with("/dev/loop")) << *source;
    else EXPECT_EQ(*source, "tmpfs");

    StandInTools tools(dir);
    tools.add_real("umount", *umount);
    auto ejected = storage_link::eject(volume);
    ASSERT_TRUE(ejected) << ejected.error().message();
    EXPECT_EQ(storage_link::mount_source(volume), std::nullopt);
    EXPECT_FALSE(storage_link::es_volumen_montado(volume));
    EXPECT_EQ(storage_link::find_volume("BOSS RC-5", "ROLAND/DATA"), std::nullopt);
  });
  if (skipped) GTEST_SKIP() << *skipped;
  // The loop device let go of the image with the unmount.
  for (int i = 0; i < 100 && loop_device_holds(image); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_FALSE(loop_device_holds(image));
}
#endif

}  // namespace
