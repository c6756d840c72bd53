#include "engine/build_config.h"
#include "engine/lookup_engine.h"
#include "engine/platform.h"

#include "product_version.h"
#include "scoped_temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace rubricon {
namespace {

using test::ScopedTempFolder;
using test::WriteWholeFile;

TEST(LeggiVersioneFile, ReadsTheRecordThatThisExecutableCarries)
{
    EXPECT_EQ(LeggiVersioneFile(OwnExecutablePath()), test::VersionFromNumbers());
    EXPECT_EQ(LeggiVersioneFile(OwnExecutablePath()), kVersionText);
}

TEST(LeggiVersioneFile, SurvivesStripping)
{
    ScopedTempFolder folder;
    const std::string copy = folder.File("stripped");
    std::filesystem::copy_file(OwnExecutablePath(), copy);
    const std::string command = "strip --strip-all '" + copy + "' 2>/dev/null";
    if (std::system(command.c_str()) != 0)
        GTEST_SKIP() << "strip is not available";
    EXPECT_EQ(LeggiVersioneFile(copy), kVersionText);
}

TEST(LeggiVersioneFile, IsEmptyForFilesWithoutTheRecord)
{
    ScopedTempFolder folder;
    WriteWholeFile(folder.File("text"), std::string(kVersionText) + "\n");
    WriteWholeFile(folder.File("short-elf"), "\x7F" "ELF\x02\x01");
    WriteWholeFile(folder.File("empty"), "");
    const std::string paths[] = {folder.File("text"), folder.File("short-elf"), folder.File("empty"),
                                 folder.File("missing"), folder.Path(), "/bin/sh"};
    for (const auto& path : paths)
        EXPECT_EQ(LeggiVersioneFile(path), "") << path;
}

} // namespace
} // namespace rubricon
