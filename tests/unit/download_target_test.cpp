/*
 * Checks the rules that decide where a download is saved: which blob addresses count as the app's
 * own, which directory and file name are used, and how a name clash is resolved. Whether a file
 * exists is answered by a callback over an in-memory set, so the clash cases need no real files.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "shell/download_target.h"
#include "shell/link_policy.h"

namespace vantora::shell {
namespace {

TEST(DownloadTarget, AppBlobAddresses) {
  const struct {
    const char* uri;
    bool app;
  } cases[] = {
      {"blob:vantora://app/4f0c9a2e-1b7d-4e0a-9a51-2c3d4e5f6a7b", true},
      {"blob:vantora://app/x", true},
      {"blob:vantora://app/", false},
      {"blob:vantora://application/x", false},
      {"blob:https://example.com/x", false},
      {"vantora://app/x", false},
      {"blob:vantora://ap", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_own_blob(c.uri, "vantora://app"), c.app) << c.uri;
}

TEST(DownloadTarget, Directory) {
  // The first argument wins over the second; a null, empty or relative path is passed over, ending
  // at Downloads under the home directory.
  EXPECT_EQ(download_directory("/data/dl", "/home/u/Herunterladen", "/home/u"), "/data/dl");
  EXPECT_EQ(download_directory(nullptr, "/home/u/Herunterladen", "/home/u"), "/home/u/Herunterladen");
  EXPECT_EQ(download_directory("relative", nullptr, "/home/u"), "/home/u/Downloads");
  EXPECT_EQ(download_directory("", "", "/home/u"), "/home/u/Downloads");
}

TEST(DownloadTarget, FileNames) {
  const struct {
    const char* suggested;
    const char* name;
  } cases[] = {
      {"vantora-logs.txt", "vantora-logs.txt"},
      {"../../.bashrc", ".bashrc"},
      {"/etc/passwd", "passwd"},
      {"a\nb\tc.txt", "abc.txt"},
      {"..", "download"},
      {"", "download"},
      {"dir/", "download"},
  };
  // Only the last path component is kept and control characters are dropped; if that leaves
  // nothing or "..", the name becomes "download".
  for (const auto& c : cases) EXPECT_EQ(download_file_name(c.suggested), c.name) << c.suggested;

  // The number goes before the last dot, but a leading dot does not start an extension, so
  // .profile is numbered at its end.
  EXPECT_EQ(numbered_file_name("log.txt", 1), "log (1).txt");
  EXPECT_EQ(numbered_file_name("a.tar.gz", 2), "a.tar (2).gz");
  EXPECT_EQ(numbered_file_name("README", 3), "README (3)");
  EXPECT_EQ(numbered_file_name(".profile", 1), ".profile (1)");
}

TEST(DownloadTarget, NeverOverwrites) {
  std::set<std::string> files;
  auto exists = [&files](const std::string& path) { return files.count(path) > 0; };
  EXPECT_EQ(unique_download_path("/d", "log.txt", exists), "/d/log.txt");
  files = {"/d/log.txt", "/d/log (1).txt"};
  EXPECT_EQ(unique_download_path("/d", "log.txt", exists), "/d/log (2).txt");
  // The name is cut to its last component before the clash check, so this lands on the same free
  // number as log.txt.
  EXPECT_EQ(unique_download_path("/d", "../log.txt", exists), "/d/log (2).txt");
}

}  // namespace
}  // namespace vantora::shell
