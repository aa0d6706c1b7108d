/*
 * Tests the update check at four levels. The record file says whether a check is due from its
 * stored lastCheck time. Reply parsing and endpoint building are checked on fixed strings. The
 * worker body UpdateChecker::run runs against a LoopbackHttpServer. The whole flow runs inside a
 * processor through its start-up task, worker threads and pumped messages. Tests share the record
 * under the test process's HOME and the static updateCheckStarted flag, which the fixture resets
 * so each test acts as a fresh process. Times are measured on the steady clock and compared with a
 * third of a generous bound, to tell a prompt end from a time-out.
 */
#include "processor/LumenfoldProcessor.h"
#include "update/UpdateCheckFile.h"
#include "update/UpdateChecker.h"
#include "update/UpdateReply.h"
#include "update/UpdateRequest.h"

#include "support/MessagePump.h"
#include "update/LoopbackHttpServer.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>

namespace tarrow
{
namespace
{
using test::LoopbackHttpServer;
using Clock = std::chrono::steady_clock;

// Uses the steady clock, which wall-clock changes cannot move, so elapsed times stay comparable
// with the bounds.
juce::int64 millisecondsSince (Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds> (Clock::now() - start).count();
}

juce::File scratchRecord()
{
    // Inside this test process's own HOME: test processes run in parallel and must not share it.
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory)
        .getChildFile ("lumenfold-update-test")
        .getChildFile ("update_check.json");
}

// ASSERT_TRUE inside a helper ends only this helper, not the calling test, so a failed write shows
// up as a failure while the caller goes on.
void writeRecordText (const juce::File& record, const juce::String& text)
{
    ASSERT_TRUE (record.getParentDirectory().createDirectory());
    ASSERT_TRUE (record.replaceWithText (text));
}

juce::URL closedPortEndpoint (int port)
{
    // The http scheme is used here because this goes to UpdateChecker::run directly, with the same
    // path the checker asks.
    return juce::URL ("http://127.0.0.1:" + juce::String (port) + UpdateChecker::requestPath);
}

juce::String recordAt (juce::Time t)
{
    // Builds a record with CRLF line breaks holding the time in the same ISO 8601 form that
    // writeUpdateCheckFile is checked to write below.
    return "{\r\n  \"lastCheck\": \"" + t.toISO8601 (true) + "\"\r\n}";
}

//==============================================================================
TEST (UpdateCheckFile, DueUnlessTheLastAttemptIsLessThanADayOld)
{
    const auto now = juce::Time::getCurrentTime();
    const auto hours = [] (double h) { return juce::RelativeTime::hours (h); };
    // The boundary is exactly 24 hours: 23.9 h is not due and 24 h is. A time in the future counts
    // as due, and so does every malformed record. The oversized case holds a fresh, valid time yet
    // is still due because of its 10000-character padding.
    const struct { const char* what; juce::String text; bool due; } cases[] = {
        { "1 h old", recordAt (now - hours (1)), false },
        { "23.9 h old", recordAt (now - hours (23.9)), false },
        { "24 h old", recordAt (now - hours (24)), true },
        { "25 h old", recordAt (now - hours (25)), true },
        { "in the future", recordAt (now + hours (1)), true },
        { "not JSON", "lastCheck yesterday", true },
        { "no lastCheck", "{\"other\": 1}", true },
        { "empty lastCheck", "{\"lastCheck\": \"\"}", true },
        { "number", "{\"lastCheck\": 12345}", true },
        { "not a time", "{\"lastCheck\": \"soon\"}", true },
        { "oversized", "{\"lastCheck\": \"" + now.toISO8601 (true) + "\", \"pad\": \"" + juce::String::repeatedString ("x", 10000) + "\"}", true },
    };

    // One record path is rewritten for each case. Deleting it afterwards checks that a missing
    // record also counts as due.
    const auto record = scratchRecord();
    for (const auto& c : cases)
    {
        writeRecordText (record, c.text);
        EXPECT_EQ (UpdateCheckFile::isCheckDue (record, now), c.due) << c.what;
    }
    record.deleteFile();
    EXPECT_TRUE (UpdateCheckFile::isCheckDue (record, now)) << "missing";
}

TEST (UpdateCheckFile, WritesTheTimeAsMultiLineJsonWithCrLf)
{
    const auto record = scratchRecord();
    // The folder is removed first so the write below has to create it.
    record.getParentDirectory().deleteRecursively();
    const auto now = juce::Time::getCurrentTime();
    ASSERT_TRUE (writeUpdateCheckFile (record, now)); // creates the folder

    juce::MemoryBlock bytes;
    ASSERT_TRUE (record.loadFileAsData (bytes));
    const auto text = bytes.toString();
    // 0xEF is the first byte of a UTF-8 byte-order mark.
    EXPECT_NE ((unsigned char) bytes[0], 0xef) << "no byte-order mark";
    EXPECT_TRUE (text.contains ("\r\n"));
    // After removing every CRLF no bare LF may remain, so each line ends in CRLF.
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n'));
    EXPECT_EQ (juce::JSON::parse (text)["lastCheck"].toString(), now.toISO8601 (true));
    EXPECT_FALSE (UpdateCheckFile::isCheckDue (record, now));
    // Both sides go through getFullPathName, so the "~" form is expanded the same way on each
    // side.
    EXPECT_EQ (UpdateCheckFile::getLocation().getFullPathName(),
               juce::File ("~/.config/Quarnell/Tarrow/update_check.json").getFullPathName());
    record.getParentDirectory().deleteRecursively();
}

//==============================================================================
TEST (UpdateReply, ReadsTheVersionAndOnlyAnHttpsAddress)
{
    // Versions compare by number per component: 1.0.10 is newer, while 1.0.2 and 1.0.1 are not. A
    // url is kept only when it is https in any letter case, has a host and contains no space;
    // otherwise it is empty while latest is still read. A latest holding a newline, or a missing
    // latest, leaves latest empty and not newer.
    const struct { const char* body; const char* latest; const char* url; bool newer; } cases[] = {
        { R"({"latest": "1.0.10"})", "1.0.10", "", true },
        { R"({"latest": "1.0.2", "url": "https://quarnell.example/dl"})", "1.0.2", "https://quarnell.example/dl", false },
        { R"({"latest": "1.0.1"})", "1.0.1", "", false },
        { R"({"latest": "1.1", "url": "HTTPS://quarnell.example/dl", "notes": [1, 2]})", "1.1", "HTTPS://quarnell.example/dl", true },
        { R"({"latest": "2.0", "url": "http://quarnell.example/dl"})", "2.0", "", true },
        { R"({"latest": "2.0", "url": "file:///etc/passwd"})", "2.0", "", true },
        { R"({"latest": "2.0", "url": "javascript:void"})", "2.0", "", true },
        { R"({"latest": "2.0", "url": "https://"})", "2.0", "", true },
        { R"({"latest": "2.0", "url": "https://quarnell.example/a b"})", "2.0", "", true },
        { R"({"latest": "2.0\nclick here"})", "", "", false },
        { R"({"url": "https://quarnell.example/dl"})", "", "https://quarnell.example/dl", false },
        { R"({})", "", "", false },
    };
    for (const auto& c : cases)
    {
        const auto reply = UpdateReply::parse (c.body);
        EXPECT_EQ (reply.latestVersion, c.latest) << c.body;
        EXPECT_EQ (reply.downloadUrl, c.url) << c.body;
        EXPECT_EQ (reply.isNewerThan (UpdateChecker::builtInVersion), c.newer) << c.body;
    }

    // These throw rather than returning empty fields: empty or non-JSON text, a top-level value
    // that is not an object, a non-string latest, and a null url. A missing url, by contrast, just
    // gives an empty string.
    for (const auto* bad : { "", "not json", "<html>", "[1, 2]", "42", R"({"latest": 5})", R"({"latest": "2.0", "url": null})" })
        EXPECT_ANY_THROW (UpdateReply::parse (bad)) << bad;
}

TEST (UpdateChecker, EndpointNeedsHttps)
{
    // Only an https base with a host is accepted, with an optional trailing slash or port, and the
    // version path is appended. Plain http is rejected even for loopback, as are an empty host, a
    // base with '@', a query, other schemes and an empty string.
    const struct { const char* base; const char* endpoint; } cases[] = {
        { "https://updates.quarnell.example", "https://updates.quarnell.example/api/tarrow/version.json" },
        { "https://updates.quarnell.example/", "https://updates.quarnell.example/api/tarrow/version.json" },
        { "HTTPS://updates.quarnell.example:8443", "HTTPS://updates.quarnell.example:8443/api/tarrow/version.json" },
        { "http://updates.quarnell.example", nullptr },
        { "http://127.0.0.1:8080", nullptr },
        { "http://localhost:8080", nullptr },
        { "https://", nullptr },
        { "https://updates.quarnell.example@evil.example", nullptr },
        { "https://updates.quarnell.example/?x=1", nullptr },
        { "ftp://127.0.0.1", nullptr },
        { "none", nullptr },
        { "", nullptr },
    };
    for (const auto& c : cases)
    {
        const auto endpoint = UpdateChecker::makeEndpoint (c.base);
        EXPECT_EQ (endpoint ? endpoint->toString (true) : juce::String ("(none)"),
                   c.endpoint != nullptr ? c.endpoint : "(none)")
            << c.base;
    }
    // The shipped setting is a secure address, and a processor asks it unless told otherwise.
    ASSERT_TRUE (UpdateChecker::getEndpoint().has_value());
    EXPECT_TRUE (UpdateChecker::getEndpoint()->toString (true).startsWithIgnoreCase ("https://"));
    // A processor starts with updateEndpoint already equal to the shipped endpoint.
    LumenfoldProcessor processor;
    ASSERT_TRUE (processor.updateEndpoint.has_value());
    EXPECT_EQ (*processor.updateEndpoint, *UpdateChecker::getEndpoint());
}

//==============================================================================
// The worker's body against a loopback server.

/** A bound on the exchange far above anything a loaded machine needs for a loopback request, so
    that a run which ends in a third of it ended for its own reason, not by being cut off. */
constexpr int generousTimeoutMs = 60000;

// Runs the worker body once against an endpoint and times it. The record folder is removed on
// construction and destruction, so every run starts with no record.
struct UpdateRun
{
    explicit UpdateRun (const juce::URL& endpointToAsk, int timeout = generousTimeoutMs)
        : endpoint (endpointToAsk), timeoutMs (timeout)
    {
        record.getParentDirectory().deleteRecursively();
    }
    ~UpdateRun() { record.getParentDirectory().deleteRecursively(); }

    std::optional<UpdateReply> run()
    {
        const auto start = Clock::now();
        auto reply = UpdateChecker::run (endpoint, record, keepRunning, timeoutMs);
        elapsedMs = millisecondsSince (start);
        return reply;
    }

    // Fresh means the record exists and is not yet due again as of now.
    bool recordIsFresh() const { return record.existsAsFile() && ! UpdateCheckFile::isCheckDue (record, juce::Time::getCurrentTime()); }

    juce::URL endpoint;
    int timeoutMs;
    juce::File record = scratchRecord();
    std::atomic<bool> keepRunning { true };
    juce::int64 elapsedMs = 0;
};

TEST (UpdateChecker, AsksTheVersionPathAndReturnsANewerVersion)
{
    LoopbackHttpServer server (LoopbackHttpServer::Mode::Answer, 200, R"({"latest": "1.0.10"})");
    UpdateRun run (server.getEndpoint());
    const auto reply = run.run();
    ASSERT_TRUE (reply.has_value());
    EXPECT_EQ (reply->latestVersion, "1.0.10");
    EXPECT_EQ (reply->downloadUrl, "");
    EXPECT_EQ (server.getRequestCount(), 1);
    // The exact request line proves the worker asks the version path with a plain GET.
    EXPECT_EQ (server.getLastRequestLine(), "GET /api/tarrow/version.json HTTP/1.1");
    EXPECT_TRUE (run.recordIsFresh());
}

TEST (UpdateChecker, FailedOrUnusableAnswersShowNothingButCountAsAnAttempt)
{
    // The 100000-character padding makes this reply too large even though it names a newer
    // version.
    const std::string big = R"({"latest": "9.9", "pad": ")" + std::string (100000, 'x') + "\"}";
    const struct { const char* what; int status; std::string body; std::string headers; } cases[] = {
        { "same version", 200, R"({"latest": "1.0.2"})", "" },
        { "not JSON", 200, "<html>hello</html>", "" },
        { "wrong type", 200, R"({"latest": 10})", "" },
        { "empty", 200, "", "" },
        { "server error", 500, R"({"latest": "9.9"})", "" },
        { "redirect", 302, R"({"latest": "9.9"})", "Location: {base}/api/tarrow/version.json\r\n" },
        { "oversized", 200, big, "" },
    };
    // Every case returns nothing, sends exactly one request and still writes the record. So a
    // failed or unusable answer still counts as the day's attempt.
    for (const auto& c : cases)
    {
        LoopbackHttpServer server (LoopbackHttpServer::Mode::Answer, c.status, c.body, c.headers);
        UpdateRun run (server.getEndpoint());
        EXPECT_FALSE (run.run().has_value()) << c.what;
        EXPECT_EQ (server.getRequestCount(), 1) << c.what; // a redirect is not followed
        EXPECT_TRUE (run.recordIsFresh()) << c.what;
    }
}

TEST (UpdateChecker, ClosedPortFailsQuicklyAndWritesTheRecord)
{
    // Binding a listener to port 0 finds a free port. Closing it when the scope ends leaves a port
    // where connections are refused.
    int port = 0;
    {
        juce::StreamingSocket probe;
        ASSERT_TRUE (probe.createListener (0, "127.0.0.1"));
        port = probe.getBoundPort();
    }
    UpdateRun run (closedPortEndpoint (port), generousTimeoutMs);
    EXPECT_FALSE (run.run().has_value());
    EXPECT_TRUE (run.recordIsFresh());
    // The worker must fail in under 20000 ms, a third of the 60000 ms bound.
    EXPECT_LT (run.elapsedMs, generousTimeoutMs / 3) << "refused at once, not cut off";
}

TEST (UpdateChecker, ServerThatNeverAnswersIsCutOffAtTheBound)
{
    // Cut off by the bound and not before it; nothing else would end this exchange.
    constexpr int boundMs = 500;
    LoopbackHttpServer server (LoopbackHttpServer::Mode::NeverAnswer);
    UpdateRun run (server.getEndpoint(), boundMs);
    EXPECT_FALSE (run.run().has_value());
    EXPECT_EQ (server.getRequestCount(), 1);
    EXPECT_TRUE (run.recordIsFresh());
    // At least the 500 ms bound and well under 20000 ms, so the time-out, and nothing sooner,
    // ended the exchange.
    EXPECT_GE (run.elapsedMs, boundMs);
    EXPECT_LT (run.elapsedMs, generousTimeoutMs / 3);
}

TEST (UpdateChecker, ClearingTheFlagCutsARequestShort)
{
    LoopbackHttpServer server (LoopbackHttpServer::Mode::NeverAnswer);
    UpdateRun run (server.getEndpoint(), generousTimeoutMs);
    // Clears the flag once the request has reached the server, or after 20000 ms if it never does.
    // The run must then end in less than that third of the bound.
    std::thread stopper ([&]
                         {
                             server.waitForRequests (1, generousTimeoutMs / 3);
                             run.keepRunning = false;
                         });
    EXPECT_FALSE (run.run().has_value());
    stopper.join();
    EXPECT_LT (run.elapsedMs, generousTimeoutMs / 3) << "cut short by the flag, not by the bound";
}

//==============================================================================
// The whole check as a plug-in instance runs it: start-up task, record, worker, result task.
class ProcessorUpdateCheck : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Resets the process-wide flag and removes the real record, so the next processor behaves
        // like the first one in a new process. no_proxy keeps loopback requests away from any
        // proxy set in the environment.
        UpdateChecker::updateCheckStarted = false;
        record.deleteFile();
        setenv ("no_proxy", "127.0.0.1,localhost", 1);
    }

    void TearDown() override
    {
        // As every test process starts: a check on record, so no later instance asks anything.
        writeUpdateCheckFile (record, juce::Time::getCurrentTime());
    }

    // Lets the start-up task run, waits for the worker (as the destructor would) and delivers
    // its result.
    static void settle (LumenfoldProcessor& processor)
    {
        // The first pump runs the start-up task, which may start a worker. After every worker is
        // joined, the second pump delivers the result task to the processor.
        test::pumpMessages (30);
        for (auto& worker : processor.updateThreads)
            worker.join();
        test::pumpMessages (30);
    }

    const juce::File record = UpdateCheckFile::getLocation();
};

TEST_F (ProcessorUpdateCheck, NoRecordMakesOneRequestAndShowsANewerVersion)
{
    LoopbackHttpServer server (LoopbackHttpServer::Mode::Answer, 200, R"({"latest": "1.0.10"})");
    LumenfoldProcessor processor;
    processor.updateEndpoint = server.getEndpoint();
    processor.updateTimeoutMs = generousTimeoutMs;
    // Construction alone starts nothing; the check begins only when messages are pumped.
    EXPECT_FALSE (processor.updateAvailable.load()); // nothing happens before the start-up task

    settle (processor);
    EXPECT_EQ (server.getRequestCount(), 1);
    EXPECT_TRUE (processor.updateAvailable.load());
    EXPECT_EQ (processor.latestVersion, "1.0.10");
    EXPECT_EQ (processor.updateUrl, "");
    EXPECT_FALSE (UpdateCheckFile::isCheckDue (record, juce::Time::getCurrentTime()));
}

TEST_F (ProcessorUpdateCheck, RecordDecidesWhetherToAsk)
{
    // A record 1 h old asks nothing. One 25 h old asks once, and one 2 h in the future also asks
    // once, since a future time counts as due.
    const struct { double hoursAgo; int requests; } cases[] = { { 1.0, 0 }, { 25.0, 1 }, { -2.0, 1 } };
    for (const auto& c : cases)
    {
        // Reset for every case, because each case stands for a new process.
        UpdateChecker::updateCheckStarted = false;
        LoopbackHttpServer server (LoopbackHttpServer::Mode::Answer, 200, R"({"latest": "1.0.2"})");
        const auto text = recordAt (juce::Time::getCurrentTime() - juce::RelativeTime::hours (c.hoursAgo));
        writeRecordText (record, text);

        {
            LumenfoldProcessor processor;
            processor.updateEndpoint = server.getEndpoint();
            processor.updateTimeoutMs = generousTimeoutMs;
            settle (processor);
            // The number of worker threads started equals the number of requests expected.
            EXPECT_EQ ((int) processor.updateThreads.size(), c.requests) << c.hoursAgo;
            EXPECT_FALSE (processor.updateAvailable.load()) << "1.0.2 is not newer";
        }
        EXPECT_EQ (server.getRequestCount(), c.requests) << c.hoursAgo;
        // When no check runs, the record text must stay byte for byte as written.
        if (c.requests == 0)
            EXPECT_EQ (record.loadFileAsString(), text) << "an unused record stays as it was";
        else
            EXPECT_FALSE (UpdateCheckFile::isCheckDue (record, juce::Time::getCurrentTime())) << c.hoursAgo;
    }
}

TEST_F (ProcessorUpdateCheck, OnlyTheFirstInstanceOfTheProcessAsks)
{
    LoopbackHttpServer server (LoopbackHttpServer::Mode::Answer, 200, R"({"latest": "1.0.10"})");
    LumenfoldProcessor first, second;
    first.updateEndpoint = second.updateEndpoint = server.getEndpoint();
    first.updateTimeoutMs = second.updateTimeoutMs = generousTimeoutMs;
    // Both processors live in the same process, so only the first one's start-up task asks.
    settle (first);
    settle (second);
    EXPECT_EQ (server.getRequestCount(), 1);
    EXPECT_TRUE (first.updateAvailable.load());
    EXPECT_FALSE (second.updateAvailable.load()); // other instances never learn the result

    // With the record gone the check would be due again, yet a third processor in this process
    // still sends nothing.
    record.deleteFile(); // even when due again, a process checks once
    LumenfoldProcessor third;
    third.updateEndpoint = server.getEndpoint();
    settle (third);
    EXPECT_EQ (server.getRequestCount(), 1);
}

TEST_F (ProcessorUpdateCheck, ClosedPortShowsNothingAndWritesTheRecord)
{
    int port = 0;
    {
        juce::StreamingSocket probe;
        ASSERT_TRUE (probe.createListener (0, "127.0.0.1"));
        port = probe.getBoundPort();
    }
    LumenfoldProcessor processor;
    // No time-out is set here, so the processor uses its own default. A refused connection ends
    // the attempt and still writes the record.
    processor.updateEndpoint = closedPortEndpoint (port);
    settle (processor);
    EXPECT_FALSE (processor.updateAvailable.load());
    EXPECT_FALSE (UpdateCheckFile::isCheckDue (record, juce::Time::getCurrentTime()));
}

TEST_F (ProcessorUpdateCheck, UnansweredRequestDoesNotHoldUpDestruction)
{
    LoopbackHttpServer server (LoopbackHttpServer::Mode::NeverAnswer);
    auto processor = std::make_unique<LumenfoldProcessor>();
    processor->updateEndpoint = server.getEndpoint();
    processor->updateTimeoutMs = generousTimeoutMs;
    // Runs the start-up task, then waits up to 20000 ms for the request to arrive before
    // destroying the processor.
    test::pumpMessages (30);
    ASSERT_TRUE (server.waitForRequests (1, generousTimeoutMs / 3));

    // The request would wait for its time-out; the destructor cuts it short instead, in a small
    // part of that time (a destructor that merely waited for the time-out would take all of it).
    const auto start = Clock::now();
    processor.reset();
    const auto elapsed = millisecondsSince (start);
    EXPECT_LT (elapsed, generousTimeoutMs / 3) << elapsed << " ms";
    EXPECT_EQ (server.getRequestCount(), 1);
    // A result task posted after destruction must find the processor gone and do nothing. The
    // record is written even though the request was cut short.
    test::pumpMessages (30); // a late result task would find the processor gone
    EXPECT_FALSE (UpdateCheckFile::isCheckDue (record, juce::Time::getCurrentTime()));
}

TEST_F (ProcessorUpdateCheck, StartUpTaskAfterDestructionDoesNothing)
{
    LoopbackHttpServer server (LoopbackHttpServer::Mode::Answer, 200, R"({"latest": "1.0.10"})");
    auto processor = std::make_unique<LumenfoldProcessor>();
    processor->updateEndpoint = server.getEndpoint();
    // Destroyed before any message is pumped, so the queued start-up task runs only after the
    // processor is gone. It must neither set the flag nor send a request.
    processor.reset();
    test::pumpMessages (50);
    EXPECT_FALSE (UpdateChecker::updateCheckStarted.load());
    EXPECT_EQ (server.getRequestCount(), 0);
}

} // namespace
} // namespace tarrow
