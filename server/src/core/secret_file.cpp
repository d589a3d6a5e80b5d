/*
 * Loads a secret from its own file, or creates that file from a supplied value on first use. An
 * existing file is first narrowed to its owner and then read without its trailing line ends; the
 * supplied value is ignored in that case.
 */
#include "core/secret_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace quorvia {

namespace {

// Reads errno, so it has to run before another system call can change it.
AppError failed(const std::string& what, const std::string& path) {
  return make_error(ErrorKind::internal,
                    "cannot " + what + " " + path + ": " + std::strerror(errno));
}

result<std::string> read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return failed("read", path);
  std::ostringstream text;
  text << in.rdbuf();
  std::string s = text.str();
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  if (s.empty()) return make_error(ErrorKind::internal, "empty key file " + path);
  return s;
}

}  // namespace

result<std::string> secret_file(const std::string& path, const std::string& fresh) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    make_owner_only(path);
    return read_all(path);
  }
  // Written whole under another name, then renamed: a crash leaves the old state or the new.
  std::string tmp = path + ".tmp";
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return failed("create", tmp);
  std::string text = fresh + "\n";
  // A short write counts as failure, and the data is flushed before the rename so that the final
  // name does not appear ahead of its contents.
  bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
            ::fsync(fd) == 0;
  ::close(fd);
  if (!ok || ::rename(tmp.c_str(), path.c_str()) != 0) {
    ::unlink(tmp.c_str());
    return failed("write", path);
  }
  return fresh;
}

void make_owner_only(const std::string& path) {
  struct stat st {};
  // The mask 077 covers group and others: 0644 matches and becomes 0600, while 0600 is not
  // touched.
  if (::stat(path.c_str(), &st) == 0 && (st.st_mode & 077) != 0) {
    ::chmod(path.c_str(), st.st_mode & 0700);
  }
}

}  // namespace quorvia
