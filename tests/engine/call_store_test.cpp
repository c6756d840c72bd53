/*
 * Tests the stored call list through its database file: calls are added, updated, given a holder,
 * pruned and cleared, then read back through All, in one test by a second store on the same path.
 * Times are passed in relative to kNow, so no result depends on the clock. Some checks go past the
 * store and look at file modes and raw bytes. The last test covers the path that CallStorePath
 * takes from the environment, which it changes and then puts back.
 */
#include "engine/calls/call_store.h"
#include "scoped_temp_folder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <optional>

namespace rubricon {
namespace {

using test::ScopedTempFolder;

// A fixed moment in seconds, given to Add and Prune so that a call's age is exact to the second.
constexpr std::int64_t kNow = 1'797'000'000;
constexpr std::int64_t kDay = 24 * 60 * 60;

// State and answered keep the defaults of Call. An empty number makes a withheld call, as the
// restart test uses.
Call Incoming(const std::string& number)
{
    Call call;
    call.time = "16.12.26 09:00:01";
    call.number = number;
    call.ownNumber = "5551234";
    return call;
}

// Keeps the order of All, so comparing the result also checks that the newest call comes first.
std::vector<std::string> Numbers(CallStore& store)
{
    std::vector<std::string> numbers;
    for (const auto& stored : store.All()) {
        numbers.push_back(stored.call.number);
    }
    return numbers;
}

TEST(CallStore, TheListSurvivesARestart)
{
    const ScopedTempFolder folder;
    const std::string path = folder.File("dati/rubricon/chiamate.sqlite");
    {
        // The inner block destroys this store before the path is opened again, so the second store
        // has to get the calls from the file.
        CallStore store(path);
        Call answered = Incoming("0511234567");
        const auto id = store.Add(answered, kNow - 60);
        answered.state = Call::State::ended;
        answered.answered = true;
        answered.durationSeconds = 42;
        // Add saw the call before it was answered, so the state, the flag and the 42 seconds read
        // back below can come only through Update.
        store.Update(id, answered);
        // \xE8 and \xEC are single bytes and not valid UTF-8 here; they have to come back byte for
        // byte, as do the apostrophes, which are also SQL's quote character.
        store.SetHolder(id, Contact {"Caff\xE8 D'Amico", "0511234567", "Forl\xEC (FC)", "47121", "Via dell'Orto, 2",
                                     "https://mappa/?q=1"});
        Call dialled;
        dialled.direction = Call::Direction::outgoing;
        dialled.state = Call::State::dialling;
        dialled.number = "0612345678";
        store.Add(dialled, kNow);
        // Added last but with the earliest start, so the order read back must follow the start
        // times and not the order of adding.
        store.Add(Incoming(""), kNow - 120);
    }
    CallStore again(path);
    const auto calls = again.All();
    // An ASSERT, because the indexing below would run past the end of a shorter list.
    ASSERT_EQ(calls.size(), 3u);
    // Newest first.
    EXPECT_EQ(calls[0].call.number, "0612345678");
    EXPECT_EQ(calls[0].call.direction, Call::Direction::outgoing);
    EXPECT_EQ(calls[0].call.state, Call::State::dialling);
    EXPECT_EQ(calls[1].call.number, "0511234567");
    EXPECT_EQ(calls[1].call.state, Call::State::ended);
    EXPECT_TRUE(calls[1].call.answered);
    EXPECT_EQ(calls[1].call.durationSeconds, 42);
    EXPECT_EQ(calls[1].holder.name, "Caff\xE8 D'Amico");
    EXPECT_EQ(calls[1].holder.town, "Forl\xEC (FC)");
    EXPECT_EQ(calls[1].holder.cap, "47121");
    EXPECT_EQ(calls[1].holder.address, "Via dell'Orto, 2");
    EXPECT_EQ(calls[1].holder.mapLink, "https://mappa/?q=1");
    EXPECT_EQ(calls[1].startedAt, kNow - 60);
    EXPECT_TRUE(calls[2].call.Withheld());
    EXPECT_FALSE(calls[2].call.Missed());

    // Nobody else reads who called.
    struct stat file {
    }, data {};
    ASSERT_EQ(::stat(path.c_str(), &file), 0);
    ASSERT_EQ(::stat(folder.File("dati/rubricon").c_str(), &data), 0);
    // The mask drops the file type bits. 0600 lets the owner alone read and write; 0700 on the
    // folder also lets the owner enter it.
    EXPECT_EQ(file.st_mode & 0777, 0600u);
    EXPECT_EQ(data.st_mode & 0777, 0700u);
}

TEST(CallStore, RetentionRemovesOnlyTheOlderCalls)
{
    const ScopedTempFolder folder;
    CallStore store(folder.File("chiamate.sqlite"));
    // The four ages are 91 days, one second less than 90 days, one day and zero. The default
    // pruning removes the first alone, so its limit lies between the first two.
    store.Add(Incoming("0510000091"), kNow - 91 * kDay);
    store.Add(Incoming("0510000090"), kNow - 90 * kDay + 1);
    store.Add(Incoming("0510000001"), kNow - kDay);
    store.Add(Incoming("0510000000"), kNow);
    EXPECT_EQ(store.Prune(kNow, kDefaultDaysKept), 1);
    EXPECT_EQ(Numbers(store), (std::vector<std::string> {"0510000000", "0510000001", "0510000090"}));
    // A call exactly as old as the days kept stays until the next pruning.
    EXPECT_EQ(store.Prune(kNow, 1), 1);
    // With one day kept the cutoff is kNow - kDay. The call that started at that very second
    // stays, so only a start before the cutoff is removed.
    EXPECT_EQ(Numbers(store), (std::vector<std::string> {"0510000000", "0510000001"}));
}

// Nothing of a cleared call is left in any file beside the list: not in the
// database's pages, nor in a journal left behind.
TEST(CallStore, ClearingLeavesNoCallerOnDisk)
{
    const ScopedTempFolder folder;
    const std::string path = folder.File("chiamate.sqlite");
    CallStore store(path);
    for (int i = 0; i < 300; ++i) {
        // The suffix runs from 10 to 99 and then repeats: i = 0 and i = 90 both give 0519876510.
        // The shared prefix lets one search below stand for all the numbers.
        const auto id = store.Add(Incoming("05198765" + std::to_string(10 + i % 90)), kNow - i);
        store.SetHolder(id, Contact {"Rossi Mario Segreto", "", "Bologna (BO)", "40124", "Via Nascosta, 9", ""});
    }
    // Shows that the numbers are readable in the file before clearing; otherwise the searches
    // below would also pass on a file that never held them in this form.
    ASSERT_NE(test::ReadWholeFile(path).find("05198765"), std::string::npos);
    store.Clear();
    EXPECT_EQ(Numbers(store), std::vector<std::string> {});
    // The store is still open, so this reads the files as they are while the program runs, not
    // after a clean close.
    for (const auto& name : test::FolderEntries(folder.Path())) {
        SCOPED_TRACE(name);
        const std::string bytes = test::ReadWholeFile(folder.File(name));
        EXPECT_EQ(bytes.find("05198765"), std::string::npos);
        EXPECT_EQ(bytes.find("Segreto"), std::string::npos);
        EXPECT_EQ(bytes.find("Nascosta"), std::string::npos);
    }
    // The list goes on working.
    store.Add(Incoming("0511234567"), kNow);
    EXPECT_EQ(Numbers(store), (std::vector<std::string> {"0511234567"}));
}

TEST(CallStorePath, TheUsersDataFolder)
{
    const struct {
        const char* name;
        // No value means the variable is unset, which is not the same as set but empty; both lead
        // to the folder under HOME.
        std::optional<std::string> data;
        std::string path;
    } cases[] = {
        {"XDG_DATA_HOME", "/srv/dati", "/srv/dati/rubricon/chiamate.sqlite"},
        {"unset", std::nullopt, "/home/prova/.local/share/rubricon/chiamate.sqlite"},
        {"relative, which the standard says to ignore", "dati", "/home/prova/.local/share/rubricon/chiamate.sqlite"},
        {"empty", "", "/home/prova/.local/share/rubricon/chiamate.sqlite"},
    };
    // The values are copied into strings because setenv may make the pointers from getenv invalid.
    const char* home = std::getenv("HOME");
    const std::string savedHome = home ? home : "";
    const char* data = std::getenv("XDG_DATA_HOME");
    const std::optional<std::string> savedData = data ? std::optional<std::string>(data) : std::nullopt;
    ::setenv("HOME", "/home/prova", 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.data) {
            ::setenv("XDG_DATA_HOME", c.data->c_str(), 1);
        } else {
            ::unsetenv("XDG_DATA_HOME");
        }
        // A failed EXPECT lets the function go on and restore the environment; an ASSERT would
        // return first and leave the test's HOME to later tests.
        EXPECT_EQ(CallStorePath(), c.path);
    }
    ::setenv("HOME", savedHome.c_str(), 1);
    if (savedData) {
        ::setenv("XDG_DATA_HOME", savedData->c_str(), 1);
    } else {
        ::unsetenv("XDG_DATA_HOME");
    }
}

} // namespace
} // namespace rubricon
