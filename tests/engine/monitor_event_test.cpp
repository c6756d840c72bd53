/*
 * Checks the path from a line of text to a call. ReadMonitorEvent turns one line into an event or
 * nothing, and CallGrouping joins events with the same connection id into a numbered call. The
 * first table covers the reader alone. The second runs whole sequences through both, because the
 * grouping's answer depends on the events it took before.
 */
#include "engine/calls/call_grouping.h"
#include "engine/calls/monitor_event.h"

#include <gtest/gtest.h>

#include <vector>

namespace rubricon {
namespace {

using Kind = MonitorEvent::Kind;

TEST(ReadMonitorEvent, TheFourEventsAndNothingElse)
{
    struct Case {
        const char* name;
        std::string line;
        // Nothing here means that the line must be refused, and the fields after it are then not
        // compared.
        std::optional<Kind> kind;
        std::string time, id, number, own;
        long seconds = 0;
    };
    // The order of the fields depends on the event. RING has the caller first and then the own
    // number, CALL has the own number first, CONNECT has no own number and DISCONNECT has only the
    // seconds. The number is passed on as it stands, with an escape character, 21 digits or a
    // final #, so judging it is left to later code. The shape is strict: the last separator must
    // be there, the fields must be exactly as many as the event has, and only a CR may follow.
    const Case cases[] = {
        {"ring", "16.12.26 14:03:11;RING;0;0612345678;5551234;SIP0;", Kind::ring, "16.12.26 14:03:11", "0",
         "0612345678", "5551234"},
        {"ring with CR", "16.12.26 14:03:11;RING;1;3471234567;5551234;SIP1;\r", Kind::ring, "16.12.26 14:03:11", "1",
         "3471234567", "5551234"},
        {"ring from abroad", "01.01.27 00:00:00;RING;2;+33142685300;5551234;SIP0;", Kind::ring, "01.01.27 00:00:00",
         "2", "+33142685300", "5551234"},
        {"withheld caller", "16.12.26 14:03:11;RING;0;;5551234;SIP0;", Kind::ring, "16.12.26 14:03:11", "0", "",
         "5551234"},
        {"letters in the caller", "16.12.26 14:03:11;RING;0;06\x1B[2J;5551234;SIP0;", Kind::ring, "16.12.26 14:03:11",
         "0", "06\x1B[2J", "5551234"},
        {"a caller too long", "16.12.26 14:03:11;RING;0;" + std::string(21, '1') + ";5551234;SIP0;", Kind::ring,
         "16.12.26 14:03:11", "0", std::string(21, '1'), "5551234"},
        {"outgoing call", "16.12.26 14:03:11;CALL;0;0;5551234;0612345678#;SIP0;", Kind::call, "16.12.26 14:03:11", "0",
         "0612345678#", "5551234"},
        {"connect", "16.12.26 14:03:15;CONNECT;0;0;0612345678;", Kind::connect, "16.12.26 14:03:15", "0", "0612345678",
         ""},
        {"disconnect", "16.12.26 14:04:15;DISCONNECT;0;60;", Kind::disconnect, "16.12.26 14:04:15", "0", "", "", 60},
        {"disconnect without seconds", "16.12.26 14:04:15;DISCONNECT;0;;", std::nullopt, "", "", "", ""},
        {"disconnect lasting for ever", "16.12.26 14:04:15;DISCONNECT;0;9999999999;", std::nullopt, "", "", "", ""},
        {"missing last separator", "16.12.26 14:03:11;RING;0;0612345678;5551234;SIP0", std::nullopt, "", "", "", ""},
        {"a field too many", "16.12.26 14:03:11;RING;0;0612345678;5551234;SIP0;x;", std::nullopt, "", "", "", ""},
        {"a call with a field missing", "16.12.26 14:03:11;CALL;0;0;0612345678;SIP0;", std::nullopt, "", "", "", ""},
        {"a bad time", "16.12.2026 14:03;RING;0;0612345678;5551234;SIP0;", std::nullopt, "", "", "", ""},
        {"a bad id", "16.12.26 14:03:11;RING;x;0612345678;5551234;SIP0;", std::nullopt, "", "", "", ""},
        {"ring in lower case", "16.12.26 14:03:11;ring;0;0612345678;5551234;SIP0;", std::nullopt, "", "", "", ""},
        {"an unknown event", "16.12.26 14:03:11;HOLD;0;", std::nullopt, "", "", "", ""},
        {"empty", "", std::nullopt, "", "", "", ""},
        {"only separators", ";;;;;;", std::nullopt, "", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto event = ReadMonitorEvent(c.line);
        // Has to stop the test on a mismatch: with an event read but no kind expected, the
        // comparison below would dereference an empty optional.
        ASSERT_EQ(event.has_value(), c.kind.has_value());
        if (event) {
            EXPECT_EQ(event->kind, *c.kind);
            EXPECT_EQ(event->time, c.time);
            EXPECT_EQ(event->connectionId, c.id);
            EXPECT_EQ(event->number, c.number);
            EXPECT_EQ(event->ownNumber, c.own);
            EXPECT_EQ(event->durationSeconds, c.seconds);
        }
    }
}

// The calls after each line, as "serial direction state number answered seconds missed".
std::vector<std::string> Grouped(const std::vector<std::string>& lines)
{
    // One grouping serves all the lines of a case, since it holds the open calls and the last
    // serial. A new one for each case makes the serials start at 1 again.
    CallGrouping grouping;
    std::vector<std::string> told;
    for (const auto& line : lines) {
        const auto event = ReadMonitorEvent(line);
        // A line that can't be read and an event that belongs to no open call both end as "-". The
        // result so keeps one entry for each line, and the two lists can be compared by position.
        const auto call = event ? grouping.Take(*event) : std::nullopt;
        if (!call) {
            told.push_back("-");
            continue;
        }
        // Indexed by the numeric value of call->state, so the words must stand in the order of
        // that enum's values. A state added there needs its word here, or the index runs past the
        // array.
        const char* states[] = {"ringing", "dialling", "connected", "ended"};
        // For example "1 in ended [0511234567] answered 60": serial, direction, state, number in
        // brackets, then the seconds. The brackets make the empty number of a withheld caller
        // visible.
        told.push_back(std::to_string(call->serial) +
                       (call->direction == Call::Direction::incoming ? " in " : " out ") +
                       states[static_cast<int>(call->state)] + " [" + call->number + "] " +
                       (call->answered ? "answered " : "") + std::to_string(call->durationSeconds) +
                       (call->Missed() ? " missed" : "") + (call->Withheld() ? " withheld" : ""));
    }
    return told;
}

TEST(CallGrouping, EventsByConnectionIdIntoCalls)
{
    // An incoming call that ends without a CONNECT is missed; an outgoing one is not. The # that
    // the reader kept is gone from the call's number as soon as it is dialling. Serials count
    // calls and not ids: with two at once, id 1 is call 2 and its CONNECT leaves call 1 ringing.
    // Id 0 used again after its DISCONNECT becomes call 2. Once a call has ended its id is no
    // longer open, so a second DISCONNECT gives nothing, just as events for id 7, which never
    // rang, do.
    const struct {
        const char* name;
        std::vector<std::string> lines;
        std::vector<std::string> calls;
    } cases[] = {
        {"answered",
         {"16.12.26 09:00:01;RING;0;0511234567;5551234;SIP0;", "16.12.26 09:00:05;CONNECT;0;1;0511234567;",
          "16.12.26 09:01:05;DISCONNECT;0;60;"},
         {"1 in ringing [0511234567] 0", "1 in connected [0511234567] answered 0",
          "1 in ended [0511234567] answered 60"}},
        {"missed",
         {"16.12.26 09:00:01;RING;0;0511234567;5551234;SIP0;", "16.12.26 09:00:21;DISCONNECT;0;0;"},
         {"1 in ringing [0511234567] 0", "1 in ended [0511234567] 0 missed"}},
        {"withheld and missed",
         {"16.12.26 09:00:01;RING;3;;5551234;SIP0;", "16.12.26 09:00:21;DISCONNECT;3;0;"},
         {"1 in ringing [] 0 withheld", "1 in ended [] 0 missed withheld"}},
        {"outgoing with #",
         {"16.12.26 09:00:01;CALL;1;0;5551234;0511234567#;SIP0;", "16.12.26 09:00:05;CONNECT;1;0;0511234567;",
          "16.12.26 09:00:35;DISCONNECT;1;30;"},
         {"1 out dialling [0511234567] 0", "1 out connected [0511234567] answered 0",
          "1 out ended [0511234567] answered 30"}},
        {"outgoing nobody answered",
         {"16.12.26 09:00:01;CALL;1;0;5551234;0511234567;SIP0;", "16.12.26 09:00:30;DISCONNECT;1;0;"},
         {"1 out dialling [0511234567] 0", "1 out ended [0511234567] 0"}},
        {"two at once",
         {"16.12.26 09:00:01;RING;0;0511234567;5551234;SIP0;", "16.12.26 09:00:02;RING;1;0519999999;5551234;SIP0;",
          "16.12.26 09:00:03;CONNECT;1;0;0519999999;", "16.12.26 09:00:04;DISCONNECT;0;0;",
          "16.12.26 09:00:09;DISCONNECT;1;6;"},
         {"1 in ringing [0511234567] 0", "2 in ringing [0519999999] 0", "2 in connected [0519999999] answered 0",
          "1 in ended [0511234567] 0 missed", "2 in ended [0519999999] answered 6"}},
        {"an id used again is a new call",
         {"16.12.26 09:00:01;RING;0;0511234567;5551234;SIP0;", "16.12.26 09:00:04;DISCONNECT;0;0;",
          "16.12.26 09:00:05;RING;0;0519999999;5551234;SIP0;"},
         {"1 in ringing [0511234567] 0", "1 in ended [0511234567] 0 missed", "2 in ringing [0519999999] 0"}},
        {"events of a call never seen open",
         {"16.12.26 09:00:03;CONNECT;7;0;0519999999;", "16.12.26 09:00:04;DISCONNECT;7;0;", "garbage"},
         {"-", "-", "-"}},
        {"a second disconnect",
         {"16.12.26 09:00:01;RING;0;0511234567;5551234;SIP0;", "16.12.26 09:00:04;DISCONNECT;0;0;",
          "16.12.26 09:00:05;DISCONNECT;0;0;"},
         {"1 in ringing [0511234567] 0", "1 in ended [0511234567] 0 missed", "-"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Compares the whole list, so the states passed through on the way are checked as well as
        // the final one.
        EXPECT_EQ(Grouped(c.lines), c.calls);
    }
}

} // namespace
} // namespace rubricon
