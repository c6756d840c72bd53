/*
 * Checks which language system error messages are given in and what words come out. A scoped
 * helper sets the three locale variables, the functions are called while it lives, and its end
 * puts the old values back. The environment belongs to the whole process, so these scopes must
 * nest and must not run in parallel threads.
 */
#include "lookup/output/system_text.h"

#include <boost/asio/error.hpp>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <optional>

namespace rubricon::lookup {
namespace {

// The three locale variables for one scope, restored afterwards.
class ScopedLocaleVariables {
public:
    // A null pointer unsets the variable, which is not the same as an empty string.
    ScopedLocaleVariables(const char* all, const char* messages, const char* lang)
    {
        const char* names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
        const char* values[] = {all, messages, lang};
        for (int i = 0; i < 3; ++i) {
            const char* previous = std::getenv(names[i]);
            // Copied, because setenv may invalidate the pointer that getenv returned.
            m_saved[i] = previous ? std::optional<std::string>(previous) : std::nullopt;
            values[i] ? ::setenv(names[i], values[i], 1) : ::unsetenv(names[i]);
        }
    }
    ~ScopedLocaleVariables()
    {
        const char* names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
        for (int i = 0; i < 3; ++i) {
            // A variable that was unset is removed again, not left empty.
            m_saved[i] ? ::setenv(names[i], m_saved[i]->c_str(), 1) : ::unsetenv(names[i]);
        }
    }

private:
    std::optional<std::string> m_saved[3];
};

TEST(UserReadsItalian, TheFirstVariableSetDecides)
{
    struct Case {
        const char* name;
        const char *all, *messages, *lang;
        bool italian;
    };
    // The order is LC_ALL, LC_MESSAGES, LANG. The first one with a value settles the answer, so an
    // English LC_MESSAGES wins over an Italian LANG.
    const Case cases[] = {
        {"messages in Italian", nullptr, "it_IT.UTF-8", "en_GB.UTF-8", true},
        {"LC_ALL above LC_MESSAGES", "C", "it_IT.UTF-8", nullptr, false},
        {"an empty LC_ALL counts as unset", "", "it_CH.UTF-8", nullptr, true},
        {"LANG alone", nullptr, nullptr, "it_IT@euro", true},
        {"the bare language", nullptr, "it", nullptr, true},
        {"English", nullptr, "en_US.UTF-8", "it_IT.UTF-8", false},
        {"a language that only starts like Italian", nullptr, "iu_CA.UTF-8", nullptr, false},
        {"nothing set", nullptr, nullptr, nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ScopedLocaleVariables locale(c.all, c.messages, c.lang);
        EXPECT_EQ(UserReadsItalian(), c.italian);
    }
}

TEST(SystemErrorText, ItalianFromTheProgramsOwnTable)
{
    const ScopedLocaleVariables italian(nullptr, "it_IT.UTF-8", nullptr);
    EXPECT_EQ(ErrnoText(ECONNREFUSED), "Connessione rifiutata");
    EXPECT_EQ(ErrnoText(ENOMEDIUM), "Nessun supporto trovato");
    EXPECT_EQ(SystemErrorText(make_error_code(boost::asio::error::connection_refused)), "Connessione rifiutata");
    EXPECT_EQ(SystemErrorText(make_error_code(boost::asio::error::eof)), "Fine del flusso");
    EXPECT_EQ(SystemErrorText(make_error_code(boost::asio::error::host_not_found)), "Host sconosciuto");
    // What the table lacks keeps the system's words rather than none.
    EXPECT_EQ(ErrnoText(EDOM), boost::system::error_code(EDOM, boost::system::generic_category()).message());

    // Nested in the Italian scope and destroyed before it, so each restores what it found. The
    // changed answers also show that the language is not fixed at the first call.
    const ScopedLocaleVariables english(nullptr, "en_GB.UTF-8", nullptr);
    EXPECT_EQ(ErrnoText(ECONNREFUSED), "Connection refused");
    EXPECT_EQ(SystemErrorText(make_error_code(boost::asio::error::eof)), "End of file");
}

} // namespace
} // namespace rubricon::lookup
