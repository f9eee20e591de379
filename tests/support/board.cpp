#include "tests/support/board.h"

#include <stdlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

namespace lumen::test {

namespace fs = std::filesystem;

Board::Board() {
  const char* tmpdir = std::getenv("TMPDIR");
  std::string pattern = (tmpdir != nullptr && *tmpdir != '\0' ? std::string(tmpdir) : std::string("/tmp")) +
                        "/lumen-board-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (mkdtemp(name.data()) == nullptr) {
    throw std::system_error(errno, std::generic_category(), "lumen::test: mkdtemp " + pattern);
  }
  path_ = name.data();
}

Board::~Board() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

std::string Board::path() const { return path_; }

void Board::write(std::string_view name, std::string_view bytes) {
  const fs::path file = fs::path(path_) / name;
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) ADD_FAILURE() << "Board: cannot write " << file;
}

std::string Board::read(std::string_view name) const {
  const fs::path file = fs::path(path_) / name;
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    ADD_FAILURE() << "Board: no file " << file;
    return {};
  }
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Board::exists(std::string_view name) const {
  std::error_code ec;
  return fs::exists(fs::path(path_) / name, ec);
}

bool Board::is_directory(std::string_view name) const {
  std::error_code ec;
  return fs::is_directory(fs::path(path_) / name, ec);
}

std::vector<std::string> Board::names() const { return names_in(path_); }

std::vector<std::string> Board::names_in(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) names.push_back(entry.path().filename().string());
  if (ec) ADD_FAILURE() << "Board: cannot list " << dir << ": " << ec.message();
  std::sort(names.begin(), names.end());
  return names;
}

void Board::copy_from(const std::string& dir) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    if (!entry.is_regular_file()) continue;
    std::error_code copy_ec;
    fs::copy_file(entry.path(), fs::path(path_) / entry.path().filename(), fs::copy_options::overwrite_existing,
                  copy_ec);
    if (copy_ec) ADD_FAILURE() << "Board: cannot copy " << entry.path() << ": " << copy_ec.message();
  }
  if (ec) ADD_FAILURE() << "Board: cannot list " << dir << ": " << ec.message();
}

bool is_position(std::string_view last_ran, int count) {
  for (int k = 1; k <= count; ++k) {
    if (last_ran == std::to_string(k) + "\r\n") return true;
  }
  return false;
}

std::string settings_lines(std::string ask_first, std::string special_dates, std::string screen_path,
                           std::string screen_count, std::string board_name) {
  std::string out;
  for (const std::string* value : {&ask_first, &special_dates, &screen_path, &screen_count, &board_name}) {
    out += *value;
    out += "\r\n";
  }
  return out;
}

}  // namespace lumen::test
