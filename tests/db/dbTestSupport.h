#pragma once
// Scratch folders and container files for the database tests.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "db/uBaseDB.h"
#include "util/uUtils.h"

namespace dbtest {

inline std::filesystem::path UniqueTempPath(std::string_view prefix) {
  static std::mt19937_64 random(std::random_device{}() ^
                                static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
  return std::filesystem::temp_directory_path() / (std::string(prefix) + std::to_string(random()));
}

// CTest runs the host test cases as parallel processes; each gets a temporary
// directory of its own, so a test can tell what a load or merge left there.
class TPrivateTempDirEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
#ifndef _WIN32
    dir_ = UniqueTempPath("nb-dbtest-tmp-");
    std::filesystem::create_directories(dir_);
    setenv("TMPDIR", dir_.string().c_str(), 1);
#endif
  }
  void TearDown() override {
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }

private:
  std::filesystem::path dir_;
};
inline ::testing::Environment* const kPrivateTempDir =
    ::testing::AddGlobalTestEnvironment(new TPrivateTempDirEnvironment);

// Runs each test in an empty folder of its own (merging writes to the current
// directory) and removes it afterwards.
class TScratchDirTest : public ::testing::Test {
protected:
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    dir_ = UniqueTempPath("nb-dbtest-");
    std::filesystem::create_directories(dir_);
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    std::filesystem::current_path(previous_);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
    SetDecimalSeparator('.');
  }
  static std::string Bytes(const std::string& name) { return ReadFileToString(name).data; }

  std::filesystem::path dir_;
  std::filesystem::path previous_;
};

inline std::string JoinLines(const std::vector<std::string>& lines, std::string_view end = "\r\n") {
  std::string text;
  for (const std::string& line : lines) {
    text += line;
    text += end;
  }
  return text;
}

// Writes a database container with this record text and version text.
inline void WriteContainer(const std::string& fileName, std::string_view records, std::string_view version) {
  const TContainerBytes container = EncodeContainer(records, version);
  ASSERT_EQ(container.error, TZipError::None);
  ASSERT_EQ(WriteStringToFile(fileName, container.bytes), TFileError::None);
}

// Collects the loading messages while it lives.
class TMessageCollector {
public:
  TMessageCollector()
      : previous_(SetDBMessageHook([this](const std::string& text) { messages.push_back(text); })) {}
  ~TMessageCollector() { SetDBMessageHook(std::move(previous_)); }
  std::vector<std::string> messages;

private:
  TDBMessageHook previous_;
};

}  // namespace dbtest
