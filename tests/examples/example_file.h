// Reading the cookbook scripts in examples/ for the tests.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace quirnel::cli {

inline std::string ReadExample(const std::string& name) {
  std::ifstream file(std::string(QUIRNEL_EXAMPLES_DIR) + "/" + name, std::ios::binary);
  EXPECT_TRUE(file) << "cannot open examples/" << name;
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

}  // namespace quirnel::cli
