// The source builders' golden texts: the fixture shader file and the hand-checked text of each
// stage. With TOLLBECK_WRITE_GOLDEN set, a check rewrites the file from what the builder made, so a
// wanted change is one run and a look at the difference.
#pragma once

#include "tests/test_paths.h"
#include "vlm_core/vlm_string.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

constexpr const char* kGoldenShader = "shaders/builder_golden.shader";

inline void ExpectGoldenText(const CString& text, const char* golden)
{
    const std::string path = std::string(SourcePath("/tests/fixtures/shaders/")) + golden;
    if (std::getenv("TOLLBECK_WRITE_GOLDEN"))
        std::ofstream(path, std::ios::binary) << text;
    std::ifstream in(path, std::ios::binary);
    const std::string expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(std::string(text), expected) << golden;
}
