#include "engine/build_config.h"
#include "engine/lookup/lookup_engine.h"
#include "engine/platform/platform.h"
#include "engine/version/version_reader.h"
#include "engine/version/version_record.h"

#include "piped_program.h"
#include "product_version.h"
#include "scoped_temp_folder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>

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
    if (std::system(command.c_str()) != 0) {
        GTEST_SKIP() << "strip is not available";
    }
    EXPECT_EQ(LeggiVersioneFile(copy), kVersionText);
}

TEST(LeggiVersioneFile, IsEmptyForFilesWithoutTheRecord)
{
    ScopedTempFolder folder;
    WriteWholeFile(folder.File("text"), std::string(kVersionText) + "\n");
    WriteWholeFile(folder.File("short-elf"),
                   "\x7F"
                   "ELF\x02\x01");
    WriteWholeFile(folder.File("empty"), "");
    const std::string paths[] = {folder.File("text"),  folder.File("short-elf"),
                                 folder.File("empty"), folder.File("missing"),
                                 folder.Path(),        "/bin/sh"};
    for (const auto& path : paths) {
        EXPECT_EQ(LeggiVersioneFile(path), "") << path;
    }
}

} // namespace

// The record linked into every executable of the product, this test's and the reporter's.
extern const VersionRecord kOwnVersionRecord;

namespace {

// The same program carrying another version, as the next release's package would install it.
std::string WithOtherVersion(std::string image)
{
    const std::string record(reinterpret_cast<const char*>(&kOwnVersionRecord), sizeof kOwnVersionRecord);
    VersionRecord other = kOwnVersionRecord;
    for (auto& number : other.numbers) {
        number = static_cast<std::uint16_t>(number + 1);
    }
    const std::size_t at = image.find(record);
    if (at == std::string::npos) {
        return {};
    }
    image.replace(at, record.size(), reinterpret_cast<const char*>(&other), sizeof other);
    return image;
}

struct Upgrade {
    const char* name;
    std::function<void(const std::string& installed)> apply;
};

// The running program keeps its own version whatever became of its file
// meanwhile: dpkg renames the new file over it, an uninstall deletes it.
TEST(OwnVersion, IsTheRunningImagesAfterItsFileChanged)
{
    const Upgrade upgrades[] = {
        {"deleted", [](const std::string& installed) { ASSERT_EQ(std::remove(installed.c_str()), 0); }},
        {"replaced by the next version",
         [](const std::string& installed) {
             const std::string next = WithOtherVersion(test::ReadWholeFile(installed));
             ASSERT_FALSE(next.empty());
             WriteWholeFile(installed + ".dpkg-new", next);
             std::filesystem::permissions(installed + ".dpkg-new", std::filesystem::perms::owner_all);
             ASSERT_EQ(std::rename((installed + ".dpkg-new").c_str(), installed.c_str()), 0);
             // The file now says another version; only the running image still says ours.
             const std::string installedVersion = LeggiVersioneFile(installed);
             EXPECT_FALSE(installedVersion.empty());
             EXPECT_NE(installedVersion, kVersionText);
         }},
    };
    for (const auto& upgrade : upgrades) {
        SCOPED_TRACE(upgrade.name);
        ScopedTempFolder folder(false);
        const std::string installed = folder.File("rubricon");
        std::filesystem::copy_file(RUBRICON_OWN_VERSION_REPORTER, installed);
        test::PipedProgram program(installed, {}, {}, folder.Path());
        ASSERT_EQ(program.ReadLine(), "ready") << program.Errors();

        upgrade.apply(installed);
        program.Write("\n");
        EXPECT_EQ(program.ReadLine(), std::string(kVersionText)) << program.Errors();
    }
}

} // namespace
} // namespace rubricon
