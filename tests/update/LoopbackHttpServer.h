/*
 * Serves HTTP on the loopback address from one background thread started by the constructor. It
 * takes one connection at a time, reads up to the end of the headers, stores the request line,
 * then counts the request. It either writes the prebuilt response and closes, or holds the
 * connection open until the server is destroyed. Tests read the count through an atomic and the
 * line under a mutex from their own thread. The destructor sets the stopping flag that every wait
 * in the thread polls, then joins the thread.
 */
#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

namespace tarrow::test
{

/** A one-connection-at-a-time HTTP server on 127.0.0.1 for the update-check tests: it counts the
    requests and either answers each with a fixed response or never answers at all. "{base}" in
    the extra headers stands for the server's own address. */
class LoopbackHttpServer
{
public:
    enum class Mode
    {
        Answer,
        NeverAnswer
    };

    // Port 0 lets the system pick a free port. The response is built only after listening, so
    // "{base}" is replaced with the real port. It is also built before the thread starts, which
    // lets serve() read it without a lock. If listening fails, no thread starts and no request is
    // ever counted.
    explicit LoopbackHttpServer (Mode modeToUse = Mode::Answer, int status = 200, std::string body = {},
                                 std::string extraHeaders = {})
        : mode (modeToUse)
    {
        if (listener.createListener (0, "127.0.0.1"))
        {
            response = makeResponse (status, body, juce::String (extraHeaders).replace ("{base}", getBaseUrl()).toStdString());
            thread = std::thread ([this] { serve(); });
        }
    }

    ~LoopbackHttpServer()
    {
        // The flag must be set before joining. The accept loop sees it within 20 ms and the
        // never-answer wait within 10 ms, but a client that is mid-headers can still hold serve()
        // for up to 2 s of reading.
        stopping = true;
        if (thread.joinable())
            thread.join();
        listener.close();
    }

    int getPort() const { return listener.getBoundPort(); }
    juce::String getBaseUrl() const { return "http://127.0.0.1:" + juce::String (getPort()); }
    /** The update check's endpoint on this server (the shipped code asks only HTTPS servers). */
    juce::URL getEndpoint() const { return juce::URL (getBaseUrl() + "/api/tarrow/version.json"); }
    int getRequestCount() const { return requests.load(); }

    juce::String getLastRequestLine() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return lastRequestLine;
    }

    // Polls the count every 5 ms. It returns false once the deadline passes with fewer than count
    // requests, so a caller can bound its wait, for example waitForRequests (1, 20000).
    bool waitForRequests (int count, int timeoutMs) const
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
        while (requests.load() < count)
        {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
        return true;
    }

private:
    static std::string makeResponse (int status, const std::string& body, const std::string& extraHeaders)
    {
        // Status line with reason "Test", a JSON content type, a Content-Length taken from the
        // body (a body "{}" gives 2), and "Connection: close". Then come the extra headers, each
        // ending in CRLF, the blank line and the body.
        return "HTTP/1.1 " + std::to_string (status) + " Test\r\nContent-Type: application/json\r\nContent-Length: "
               + std::to_string (body.size()) + "\r\nConnection: close\r\n" + extraHeaders + "\r\n" + body;
    }

    void serve()
    {
        while (! stopping)
        {
            // Anything other than 1 (ready) just loops again. That way stopping is checked at
            // least every 20 ms while no client connects.
            if (listener.waitUntilReady (true, 20) != 1)
                continue;

            std::unique_ptr<juce::StreamingSocket> client (listener.waitForNextConnection());
            if (client == nullptr)
                continue;

            std::string request;
            char buffer[1024];
            // Reads until the blank line that ends the headers. It stops early if the client
            // closes, errors, or sends nothing for 2 s. A request body is never read.
            while (request.find ("\r\n\r\n") == std::string::npos && client->waitUntilReady (true, 2000) == 1)
            {
                const auto n = client->read (buffer, (int) sizeof (buffer), false);
                if (n <= 0)
                    break;
                request.append (buffer, (size_t) n);
            }

            {
                const std::lock_guard<std::mutex> lock (mutex);
                // The text before the first CRLF. If there is no CRLF, find returns npos and the
                // whole request is kept.
                lastRequestLine = juce::String (request.substr (0, request.find ("\r\n")));
            }
            // Counted only after the line is stored, so a test that sees the count reach n reads a
            // line written by a request at least that recent.
            ++requests;

            // NeverAnswer keeps the connection open until destruction, so the client can only end
            // the exchange by its own time-out or cancellation. Later connections wait unaccepted
            // meanwhile.
            if (mode == Mode::Answer)
                client->write (response.data(), (int) response.size());
            else
                while (! stopping)
                    std::this_thread::sleep_for (std::chrono::milliseconds (10));

            client->close();
        }
    }

    const Mode mode;
    std::string response;
    juce::StreamingSocket listener;
    std::atomic<bool> stopping { false };
    std::atomic<int> requests { 0 };
    mutable std::mutex mutex;
    juce::String lastRequestLine;
    std::thread thread;
};

} // namespace tarrow::test
