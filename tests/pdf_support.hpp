// Helpers of the PDF tests: a scratch folder and the command-line tools that
// check what we write.
#pragma once

#include <gtest/gtest.h>
#include <zlib.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/pdf/object.hpp"
#include "core/pdf/serialize.hpp"

namespace corvane::testing {

// A fresh folder, removed with everything in it at the end of the test.
class ScratchDir {
public:
  ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "corvane-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
      // Its paths would otherwise be relative ones, which lead out of it.
      std::perror("a test's scratch folder cannot be made");
      std::abort();
    }
    path_ = pattern;
  }
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }
  const std::filesystem::path& path() const { return path_; }

private:
  std::filesystem::path path_;
};

struct Run {
  int status;
  std::string output;  // standard output and standard error together
};

inline Run run(const std::string& command) {
  Run result{-1, ""};
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return result;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) result.output.append(buf, n);
  result.status = ::pclose(pipe);
  return result;
}

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

inline void write_bytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// The bytes a Flate stream holds.
inline std::string inflate(const std::string& data) {
  std::string out(1 << 20, '\0');
  uLongf size = uLongf(out.size());
  if (uncompress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                 uLong(data.size())) != Z_OK) {
    return "<not zlib>";
  }
  out.resize(size);
  return out;
}

// The text of one indirect object as the serialiser writes it, from its
// "obj" line to its "endobj".
inline std::string object_text(const pdf::Document& document, pdf::ObjectId id) {
  const std::string bytes = pdf::to_bytes(document).value();
  const std::string head = std::to_string(id.number) + " " + std::to_string(id.generation) + " obj\n";
  const std::size_t start = bytes.find("\n" + head);
  if (start == std::string::npos) return "";
  const std::size_t body = start + 1 + head.size();
  return bytes.substr(body, bytes.find("\nendobj\n", body) - body);
}

// Whether `qpdf --check` finds the file clean, without warnings.
inline bool qpdf_clean(const std::string& path, std::string* report = nullptr) {
  const Run check = run("qpdf --check '" + path + "'");
  if (report) *report = check.output;
  return check.status == 0 && check.output.find("No syntax or stream encoding errors found") != std::string::npos &&
         check.output.find("WARNING") == std::string::npos;
}

// Whether qpdf, a reader apart from ours, reads every object of the file
// back without an error or a warning: our own parser could share the
// writer's mistakes, and pdftoppm draws what it can of a broken file. The
// stream data is copied, not decoded, so that a picture whose bytes a test
// made up passes. EXPECT_TRUE(reads_back(path)) shows qpdf's report when not.
inline ::testing::AssertionResult reads_back(const std::string& path) {
  const ScratchDir scratch;
  const Run copy = run("qpdf --decode-level=none '" + path + "' '" + (scratch / "copy.pdf") + "'");
  if (copy.status == 0 && copy.output.find("WARNING") == std::string::npos) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "qpdf does not read " << path << " back cleanly:\n" << copy.output;
}

// The colour of the pixel at (x, y) of a binary PPM file; {-1, -1, -1} when
// the file is not one or the pixel is outside it, so that a missing picture
// fails the comparison instead of reading past the text.
inline std::array<int, 3> pixel(const std::string& ppm, int x, int y) {
  std::istringstream in(ppm);
  std::string magic;
  int width = 0, height = 0, maximum = 0;
  in >> magic >> width >> height >> maximum;
  if (!in || magic != "P6" || x < 0 || y < 0 || x >= width || y >= height) return {-1, -1, -1};
  const std::size_t start = std::size_t(in.tellg()) + 1 + std::size_t(3) * (std::size_t(y) * width + x);
  if (start + 2 >= ppm.size()) return {-1, -1, -1};
  return {static_cast<unsigned char>(ppm[start]), static_cast<unsigned char>(ppm[start + 1]),
          static_cast<unsigned char>(ppm[start + 2])};
}

}  // namespace corvane::testing
