/*
 * Exercises TextFile on real files in a temporary folder: the reading, which joins all lines into
 * one string and ends at the first Ctrl-Z byte, and the I/O codes of its failures. The reading
 * tests write exact bytes, pass them through ReadJoined and compare the joined text. The failure
 * tests wrap single calls in IoCodeOf, which turns a thrown IoError into its number, so that
 * success and failure compare alike as integers. A file must be opened before it is read or
 * closed; out of that order the calls give code 103.
 */
#include "engine/platform/text_file.h"
#include "engine/text/errors.h"

#include "scoped_temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace rubricon {
namespace {

using test::ScopedTempFolder;
using test::WriteWholeFile;

// The code of the IoError that step throws, or 0 when it throws none.
template <class Step>
int IoCodeOf(Step&& step)
{
    try {
        step();
    } catch (const IoError& error) {
        return error.code();
    }
    // Exceptions of other types pass through to the test, so 0 means that the step ran to its end.
    return 0;
}

std::string ReadJoined(const std::string& path)
{
    TextFile file;
    file.Open(path);
    std::string text = file.ReadJoinedLines();
    file.Close();
    return text;
}

TEST(TextFile, JoinsLinesDroppingEveryCrAndLfAndStopsAtCtrlZ)
{
    struct Case {
        const char* name;
        std::string bytes, text;
    };
    // The Ctrl-Z literal is split in two because a hex escape takes in all hex digits that follow,
    // C and D included. The NUL case passes its length, 4, since a string made from the bare
    // literal would end at the NUL.
    const Case cases[] = {
        {"CR LF line ends", "A\r\nB\r\nC\r\n", "ABC"},
        {"LF line ends", "A\nB\nC\n", "ABC"},
        {"mixed, no final line end", "A\r\nB\nC", "ABC"},
        {"lone CR dropped", "A\rB", "AB"},
        {"CR CR LF", "A\r\r\nB", "AB"},
        {"Ctrl-Z ends the text",
         "AB\x1A"
         "CD",
         "AB"},
        {"Ctrl-Z after a line end", "AB\r\n\x1A\r\nCD", "AB"},
        {"empty file", "", ""},
        {"only line ends", "\r\n\n\r", ""},
        {"NUL and tab stay", std::string("A\0\tB", 4), std::string("A\0\tB", 4)},
        {"Windows-1252 bytes stay", "Citt\xE0\r\n\x80", "Citt\xE0\x80"},
    };
    ScopedTempFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteWholeFile(folder.File("page"), c.bytes);
        EXPECT_EQ(ReadJoined(folder.File("page")), c.text);
    }
}

TEST(TextFile, ReadsLongLinesAcrossItsReadBuffer)
{
    ScopedTempFolder folder;
    // The length, 3145735, is odd, so with a block size that is a power of two the first CR never
    // opens a block. The second line ends in a lone CR as the last byte of the file, which has to
    // go although no LF follows.
    const std::string line(3 * 1024 * 1024 + 7, 'x');
    WriteWholeFile(folder.File("big"), line + "\r\n" + line + "\r");
    EXPECT_EQ(ReadJoined(folder.File("big")), line + line);
}

// Short lines with every kind of ending, in a cycle of odd length, so that
// reads of a power-of-two size split it at shifting offsets, CR LF included.
TEST(TextFile, DropsLineEndsAndStopsAtCtrlZWhereverReadsSplitThem)
{
    ScopedTempFolder folder;
    const std::string cycle = "ab\r\ncd\re\nf\r\r\n\ng";
    std::string bytes, expected;
    // A cycle is 15 bytes and leaves 7 letters, so both strings grow in step and end on a whole
    // cycle just past 3 MiB.
    while (bytes.size() < 3 * 1024 * 1024) {
        bytes += cycle;
        expected += "abcdefg";
    }
    WriteWholeFile(folder.File("lines"), bytes);
    EXPECT_EQ(ReadJoined(folder.File("lines")), expected);

    // Byte 2097157 is place 7 of its 15-byte cycle, counted from 0: the letter e. The text
    // expected is therefore 139810 whole cycles of abcdefg and then abcd, with about a megabyte
    // after the Ctrl-Z that must not appear.
    const std::size_t ctrlZ = 2 * 1024 * 1024 + 5;
    std::string beforeCtrlZ;
    for (char c : bytes.substr(0, ctrlZ)) {
        if (c != '\r' && c != '\n') {
            beforeCtrlZ += c;
        }
    }
    bytes[ctrlZ] = '\x1A';
    WriteWholeFile(folder.File("lines"), bytes);
    EXPECT_EQ(ReadJoined(folder.File("lines")), beforeCtrlZ);
}

TEST(TextFile, OpenFailuresCarryTheirCodes)
{
    ScopedTempFolder folder;
    WriteWholeFile(folder.File("real"), "secret");
    // Without the link its path would be absent and give the same code 2, so a failed setup has to
    // end the test.
    ASSERT_EQ(::symlink(folder.File("real").c_str(), folder.File("link").c_str()), 0);
    ASSERT_EQ(::mkdir(folder.File("dir").c_str(), 0700), 0);
    // Nobody opens the writing end, so a plain blocking open for reading would hang here.
    ASSERT_EQ(::mkfifo(folder.File("fifo").c_str(), 0600), 0);

    struct Case {
        const char* name;
        std::string path;
        int code;
    };
    const Case cases[] = {
        {"missing file", folder.File("missing"), 2},
        {"missing folder", folder.File("nofolder/file"), 3},
        {"symbolic link is never followed", folder.File("link"), 2},
        {"a folder", folder.File("dir"), 5},
        {"a FIFO neither blocks nor reads", folder.File("fifo"), 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TextFile file;
        EXPECT_EQ(IoCodeOf([&] { file.Open(c.path); }), c.code);
        // After a failed open no file is open, so closing is the error 103.
        EXPECT_EQ(IoCodeOf([&] { file.Close(); }), 103);
    }
}

TEST(TextFile, FileOfAnotherUserCountsAsAbsent)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "giving a file to another user needs root";
    }
    ScopedTempFolder folder;
    WriteWholeFile(folder.File("planted"), "planted");
    // Root can still read the file, so code 2 comes from its owner and not from its permissions.
    ASSERT_EQ(::chown(folder.File("planted").c_str(), 65534, 65534), 0);
    TextFile file;
    EXPECT_EQ(IoCodeOf([&] { file.Open(folder.File("planted")); }), 2);
}

// The I/O code of opening a file of one's own that one may not read.
int OpenUnreadableOwnFile()
{
    // mkdtemp fills in the X's in place, so the path is a writable array. The calling process
    // creates folder and file itself and so owns them; a file of another user would give 2 instead
    // of 5.
    char folder[] = "/tmp/rubricon-locked-XXXXXX";
    if (::mkdtemp(folder) == nullptr) {
        return -1;
    }
    const std::string path = std::string(folder) + "/locked";
    WriteWholeFile(path, "x");
    // The values -1 and -2 mark a failed setup; as exit statuses of the child they become 255 and
    // 254, which cannot pass for 5.
    int code = -2;
    if (::chmod(path.c_str(), 0) == 0) {
        TextFile file;
        code = IoCodeOf([&] { file.Open(path); });
    }
    ::unlink(path.c_str());
    ::rmdir(folder);
    return code;
}

TEST(TextFile, UnreadableFileIsAccessDenied)
{
    if (::geteuid() != 0) {
        EXPECT_EQ(OpenUnreadableOwnFile(), 5);
        return;
    }
    // Root reads any file, so the check runs in a child that has become nobody.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The group is changed first, because after setuid the process no longer has the right to do
    // it. The exit status carries the I/O code to the parent.
    EXPECT_EXIT(
        {
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
                std::_Exit(100);
            }
            std::_Exit(OpenUnreadableOwnFile());
        },
        ::testing::ExitedWithCode(5), "");
}

TEST(TextFile, ClosingTwiceAndReadingUnopenedAreErrors)
{
    ScopedTempFolder folder;
    WriteWholeFile(folder.File("f"), "x");
    TextFile file;
    EXPECT_EQ(IoCodeOf([&] { file.ReadJoinedLines(); }), 103);
    file.Open(folder.File("f"));
    EXPECT_EQ(IoCodeOf([&] { file.Close(); }), 0);
    EXPECT_EQ(IoCodeOf([&] { file.Close(); }), 103);
}

} // namespace
} // namespace rubricon
