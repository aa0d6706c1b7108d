#include "EditorTiming.h"

#include "LoopCpu.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>
#include <pthread.h>
#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/shm.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace tarrow::host
{
namespace
{
using Clock = std::chrono::steady_clock;

double millisecondsBetween (Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli> (to - from).count();
}

/** A block of pixels mapped straight from the system, so that the pictures kept while measuring
    leave the allocator that the plug-in shares with this process (and its memory figures) alone. */
class PixelBlock
{
public:
    explicit PixelBlock (size_t count) : size (count * sizeof (juce::uint32))
    {
        auto* p = mmap (nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        data = p == MAP_FAILED ? nullptr : static_cast<juce::uint32*> (p);
    }

    PixelBlock (PixelBlock&& other) noexcept : data (std::exchange (other.data, nullptr)), size (other.size) {}
    PixelBlock& operator= (PixelBlock&&) = delete;
    ~PixelBlock()
    {
        if (data != nullptr)
            munmap (data, size);
    }

    juce::uint32* data = nullptr;
    size_t size = 0;
};

/** CPU time (user and system, seconds) and minor page faults: of the process, or of the calling
    thread alone. */
struct Usage
{
    double cpuSeconds = 0.0;
    long long faults = 0;

    static Usage of (int who)
    {
        rusage usage {};
        getrusage (who, &usage);
        return { (double) usage.ru_utime.tv_sec + (double) usage.ru_utime.tv_usec * 1e-6
                     + (double) usage.ru_stime.tv_sec + (double) usage.ru_stime.tv_usec * 1e-6,
                 (long long) usage.ru_minflt };
    }

    Usage operator- (const Usage& other) const { return { cpuSeconds - other.cpuSeconds, faults - other.faults }; }
};

/** The pixels of one row of a picture the server sent. */
const juce::uint32* rowOf (const XImage& image, int y)
{
    return reinterpret_cast<const juce::uint32*> (image.data + (size_t) y * (size_t) image.bytes_per_line);
}

/** Copies a picture the server sent, w by h, into rows of 0x00RRGGBB. */
void copyPixels (const XImage& image, int w, int h, juce::uint32* destination)
{
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            destination[(size_t) y * (size_t) w + (size_t) x] = rowOf (image, y)[x] & 0xffffffu;
}

/** Reads one area of the root window, again and again: through the shared-memory segment when
    one is given (it holds the whole screen, so any area of the screen fits), otherwise with a
    plain request each time. */
class AreaReader
{
public:
    AreaReader (Display* d, XShmSegmentInfo* shm, juce::Rectangle<int> areaToRead)
        : display (d),
          area (areaToRead)
    {
        const auto screen = DefaultScreen (display);
        if (shm != nullptr && area.getWidth() <= DisplayWidth (display, screen)
            && area.getHeight() <= DisplayHeight (display, screen))
            shared = XShmCreateImage (display, DefaultVisual (display, screen),
                                      (unsigned) DefaultDepth (display, screen), ZPixmap, shm->shmaddr, shm,
                                      (unsigned) area.getWidth(), (unsigned) area.getHeight());
    }

    ~AreaReader()
    {
        if (shared != nullptr)
        {
            shared->data = nullptr; // the segment is not the image's
            XDestroyImage (shared);
        }
    }

    /** Reads the area and hands the picture to use(); nothing when the server refused. */
    template <typename Use>
    void read (Use&& use)
    {
        const auto root = DefaultRootWindow (display);
        if (shared != nullptr)
        {
            if (XShmGetImage (display, root, shared, area.getX(), area.getY(), AllPlanes))
                use (*shared);
        }
        else if (auto* image = XGetImage (display, root, area.getX(), area.getY(), (unsigned) area.getWidth(),
                                          (unsigned) area.getHeight(), AllPlanes, ZPixmap))
        {
            use (*image);
            XDestroyImage (image);
        }
    }

private:
    Display* display;
    juce::Rectangle<int> area;
    XImage* shared = nullptr;

    JUCE_DECLARE_NON_COPYABLE (AreaReader)
};

/** Watches a screen area from its own X connection and thread, and keeps every distinct picture
    it showed with the moment it appeared, so that when a picture first reached the screen can be
    found afterwards. Reads through shared memory where the server offers it. Where the server
    reports damage (the DAMAGE extension), the screen is read only after something was drawn, so
    that the watching neither keeps the X server busy nor takes a core of its own; otherwise it is
    read every half millisecond. */
class ScreenWatcher
{
public:
    struct Frame
    {
        Clock::time_point time;
        Usage others;      // what the rest of the process had used when the picture was read
        PixelBlock pixels; // the watched area, row by row, 0x00RRGGBB
    };

    /** Connects to the display; nothing is read before watch(). */
    ScreenWatcher()
    {
        thread = std::thread ([this] { run(); });
        std::unique_lock<std::mutex> lock (mutex);
        changed.wait (lock, [this] { return connected.has_value(); });
    }

    ~ScreenWatcher() { stop(); }

    bool isConnected() const { return *connected; }

    /** What the process apart from this watcher has used so far; call from another thread
        before watch(). */
    Usage othersUsage() const { return Usage::of (RUSAGE_SELF) - ownUsageWhileWaiting; }

    /** Starts reading the area (screen coordinates). Its first picture is the one the screen
        showed when this watcher was made, so whatever is drawn after that is seen as a change;
        without one (an area off the screen) the area is read once before this returns. Either
        way the host's message thread is not held up by the watching, as no host's would be. */
    void watch (juce::Rectangle<int> screenArea)
    {
        std::unique_lock<std::mutex> lock (mutex);
        area = screenArea;
        changed.notify_all();
        if (! screenBefore.covers (screenArea))
            changed.wait_for (lock, std::chrono::seconds (2), [this] { return firstReadDone; });
    }

    std::vector<Frame> stop()
    {
        {
            std::lock_guard<std::mutex> lock (mutex);
            running = false;
            changed.notify_all();
        }
        if (thread.joinable())
            thread.join();
        std::lock_guard<std::mutex> lock (mutex);
        return std::move (frames);
    }

    Clock::time_point lastChange() const
    {
        std::lock_guard<std::mutex> lock (mutex);
        return frames.empty() ? Clock::time_point() : frames.back().time;
    }

    bool isDamageDriven() const noexcept { return damageDriven; }

private:
    /** The whole screen as it was when the watcher was made. */
    struct ScreenPicture
    {
        juce::Rectangle<int> bounds;
        Clock::time_point time;
        Usage others;
        std::optional<PixelBlock> pixels;

        bool covers (juce::Rectangle<int> r) const { return pixels.has_value() && bounds.contains (r); }
    };

    void readScreenBefore (Display* display, XShmSegmentInfo* shm)
    {
        const auto screen = DefaultScreen (display);
        const juce::Rectangle<int> bounds { DisplayWidth (display, screen), DisplayHeight (display, screen) };
        const auto keep = [&] (const XImage& image)
        {
            PixelBlock pixels ((size_t) bounds.getWidth() * (size_t) bounds.getHeight());
            if (pixels.data == nullptr)
                return;
            copyPixels (image, bounds.getWidth(), bounds.getHeight(), pixels.data);
            screenBefore.bounds = bounds;
            screenBefore.time = Clock::now();
            screenBefore.others = Usage::of (RUSAGE_SELF) - Usage::of (RUSAGE_THREAD);
            screenBefore.pixels.emplace (std::move (pixels));
        };
        AreaReader (display, shm, bounds).read (keep);
    }

    /** The first picture of the watched area, cut from the screen read before. */
    void recordBefore (juce::Rectangle<int> watched)
    {
        const auto w = watched.getWidth(), h = watched.getHeight();
        PixelBlock pixels ((size_t) w * (size_t) h);
        if (pixels.data == nullptr)
            return;
        const auto screenWidth = (size_t) screenBefore.bounds.getWidth();
        for (int y = 0; y < h; ++y)
            std::memcpy (pixels.data + (size_t) y * (size_t) w,
                         screenBefore.pixels->data + (size_t) (watched.getY() + y) * screenWidth
                             + (size_t) watched.getX(),
                         (size_t) w * sizeof (juce::uint32));

        std::lock_guard<std::mutex> lock (mutex);
        frames.push_back ({ screenBefore.time, screenBefore.others, std::move (pixels) });
    }

    void record (const XImage& image, int w, int h)
    {
        const auto now = Clock::now();
        const auto others = Usage::of (RUSAGE_SELF) - Usage::of (RUSAGE_THREAD);

        {
            // Only this thread adds frames, so the last one stays while it is compared.
            std::unique_lock<std::mutex> lock (mutex);
            const auto* last = frames.empty() ? nullptr : frames.back().pixels.data;
            lock.unlock();

            if (last != nullptr)
            {
                auto same = true;
                for (int y = 0; y < h && same; ++y)
                    for (int x = 0; x < w && same; ++x)
                        same = (rowOf (image, y)[x] & 0xffffffu) == last[(size_t) y * (size_t) w + (size_t) x];
                if (same)
                    return;
            }
        }

        PixelBlock pixels ((size_t) w * (size_t) h);
        if (pixels.data == nullptr)
            return;
        copyPixels (image, w, h, pixels.data);

        std::lock_guard<std::mutex> lock (mutex);
        frames.push_back ({ now, others, std::move (pixels) });
    }

    void run()
    {
        pthread_setname_np (pthread_self(), "screen watcher");
        auto* display = XOpenDisplay (nullptr);
        const auto ok = display != nullptr && DefaultDepth (display, DefaultScreen (display)) >= 24;

        // Everything that takes time is set up before the editor is made: the shared memory (as
        // large as the screen, touched once) and the damage reports.
        XShmSegmentInfo shm {};
        auto shared = ok && XShmQueryExtension (display);

        if (shared)
        {
            const auto screen = DefaultScreen (display);
            const auto bytes = (size_t) DisplayWidth (display, screen) * (size_t) DisplayHeight (display, screen) * 4;
            shm.shmid = shmget (IPC_PRIVATE, bytes, IPC_CREAT | 0600);
            shm.shmaddr = static_cast<char*> (shmat (shm.shmid, nullptr, 0));
            shm.readOnly = False;
            shared = shm.shmaddr != reinterpret_cast<char*> (-1) && XShmAttach (display, &shm);
            XSync (display, False);
            shmctl (shm.shmid, IPC_RMID, nullptr); // freed once both sides detach
            if (shared)
                std::memset (shm.shmaddr, 0, bytes);
        }

        int damageEventBase = 0, damageErrorBase = 0;
        damageDriven = ok && XDamageQueryExtension (display, &damageEventBase, &damageErrorBase) != False;
        // Drawing anywhere on the screen (the editor's window is a descendant of the root)
        // damages the root window.
        const auto damage = damageDriven ? XDamageCreate (display, DefaultRootWindow (display), XDamageReportNonEmpty)
                                         : 0;
        if (ok)
        {
            // What the screen shows before the editor is made: the first picture of whatever area
            // is watched later. Read here, before anything is timed, it also has the server touch
            // the shared memory once, and the damage so far is cleared so that drawing from now
            // on is reported.
            readScreenBefore (display, shared ? &shm : nullptr);
            if (damageDriven)
                XDamageSubtract (display, damage, None, None);
            XSync (display, False);
        }

        juce::Rectangle<int> watched;
        {
            std::unique_lock<std::mutex> lock (mutex);
            ownUsageWhileWaiting = Usage::of (RUSAGE_THREAD);
            connected = ok;
            changed.notify_all();
            changed.wait (lock, [this] { return ! running || ! area.isEmpty(); });
            watched = area;
        }

        if (ok && running)
            grabUntilStopped (display, watched, shared ? &shm : nullptr, damage, damageEventBase);

        if (damageDriven)
            XDamageDestroy (display, damage);

        if (shared)
        {
            XShmDetach (display, &shm);
            XSync (display, False);
        }

        if (shm.shmaddr != nullptr && shm.shmaddr != reinterpret_cast<char*> (-1))
            shmdt (shm.shmaddr);

        if (display != nullptr)
            XCloseDisplay (display);
    }

    /** Waits up to the given time for the server to report damage; true when it did. */
    static bool waitForDamage (Display* display, int damageEventBase, int milliseconds)
    {
        auto damaged = false;
        const auto drain = [&]
        {
            while (XPending (display) > 0)
            {
                XEvent event;
                XNextEvent (display, &event);
                damaged = damaged || event.type == damageEventBase + XDamageNotify;
            }
        };

        drain();
        if (! damaged)
        {
            pollfd connection { ConnectionNumber (display), POLLIN, 0 };
            if (poll (&connection, 1, milliseconds) > 0)
                drain();
        }
        return damaged;
    }

    void grabUntilStopped (Display* display, juce::Rectangle<int> watched, XShmSegmentInfo* shm, Damage damage,
                           int damageEventBase)
    {
        AreaReader reader (display, shm, watched);
        const auto grab = [&]
        { reader.read ([&] (const XImage& image) { record (image, watched.getWidth(), watched.getHeight()); }); };

        if (screenBefore.covers (watched))
            recordBefore (watched);
        else
            grab(); // what the screen shows before the editor draws anything
        {
            std::lock_guard<std::mutex> lock (mutex);
            firstReadDone = true;
            changed.notify_all();
        }

        while (running)
        {
            if (! damageDriven)
            {
                std::this_thread::sleep_for (std::chrono::microseconds (500));
                grab();
            }
            else if (waitForDamage (display, damageEventBase, 5))
            {
                // Cleared before reading, so whatever is drawn from now on is reported again.
                XDamageSubtract (display, damage, None, None);
                grab();
            }
        }
    }

    std::thread thread;
    mutable std::mutex mutex;
    std::condition_variable changed;
    std::optional<bool> connected;
    std::atomic<bool> running { true };
    std::atomic<bool> damageDriven { false };
    bool firstReadDone = false;
    ScreenPicture screenBefore; // written before the watcher reports itself connected, then read only
    Usage ownUsageWhileWaiting;
    juce::Rectangle<int> area;
    std::vector<Frame> frames;
};

/** How many pixels of the region differ between two pictures of the watched area. */
int countDifferences (const ScreenWatcher::Frame& a, const ScreenWatcher::Frame& b)
{
    const auto count = a.pixels.size / sizeof (juce::uint32);
    int differences = 0;
    for (size_t i = 0; i < count; ++i)
        differences += ((a.pixels.data[i] ^ b.pixels.data[i]) & 0xffffffu) != 0 ? 1 : 0;
    return differences;
}

void savePicture (const ScreenWatcher::Frame& frame, int width, int height, const juce::File& file)
{
    juce::Image picture (juce::Image::RGB, width, height, false);
    juce::Image::BitmapData out (picture, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            out.setPixelColour (x, y, juce::Colour (frame.pixels.data[(size_t) y * (size_t) width + (size_t) x] | 0xff000000u));
    file.deleteFile();
    juce::FileOutputStream stream (file);
    juce::PNGImageFormat().writeImageToStream (picture, stream);
}

class MeasuredWindow final : public juce::DocumentWindow
{
public:
    /** A borderless window at the screen's top left showing the editor. */
    explicit MeasuredWindow (juce::AudioProcessorEditor* editor)
        : DocumentWindow ("Tarrow Lumenfold", juce::Colours::black, 0, true)
    {
        setUsingNativeTitleBar (false);
        setTitleBarHeight (0);
        setContentOwned (editor, true);
        setTopLeftPosition (0, 0);
        setVisible (true);
    }
};

struct OpenTimings
{
    double createMs = 0.0, firstPaintMs = 0.0, firstPixelsMs = 0.0;
    double cpuMs = 0.0;   // CPU time of the process (all threads but the watcher's) until complete
    long long faults = 0; // minor page faults of the same until complete
    int framesSeen = 0;
};

/** Creates the editor in a window and runs the message loop until the window's picture has not
    changed for a second. The first complete paint is the first picture that differs from the
    settled one in at most 0.1 % of the editor's pixels: the timer's first readouts (the CPU
    figure turns blue after a third of a second) may still change a few pixels later. */
bool openAndSettle (juce::AudioPluginInstance& plugin, std::unique_ptr<MeasuredWindow>& window, OpenTimings& timings,
                    bool verbose, const juce::File& dumpFolder, juce::String& error)
{
    constexpr int settleMs = 1000, sliceMs = 20, giveUpMs = 20000;
    constexpr double completeShare = 0.001;

    ScreenWatcher watcher;
    if (! watcher.isConnected())
    {
        error = "could not read the screen (is there an X display of 24 bits?)";
        return false;
    }

    const auto usageAtBegin = watcher.othersUsage();
    const auto begin = Clock::now();
    auto* editor = plugin.createEditorIfNeeded();
    if (editor == nullptr)
    {
        watcher.stop();
        error = "the plug-in has no editor";
        return false;
    }
    window = std::make_unique<MeasuredWindow> (editor);
    const auto created = Clock::now();
    // The watcher compares from the screen as it was before the editor was made; it reads on
    // its own thread, so the message loop goes on at once as in any host.
    const auto area = window->getScreenBounds();
    watcher.watch (area);

    while (true)
    {
        runMessagesFor (sliceMs);
        const auto now = Clock::now();
        const auto last = watcher.lastChange();
        if (last > created && millisecondsBetween (last, now) >= settleMs)
            break;
        if (millisecondsBetween (created, now) > giveUpMs)
        {
            watcher.stop();
            error = "the editor's picture did not settle";
            return false;
        }
    }

    const auto frames = watcher.stop();
    if (window->getScreenBounds() != area)
    {
        error = "the editor changed its size while opening";
        return false;
    }
    const auto allowed = (int) (completeShare * area.getWidth() * area.getHeight());
    // The first picture read is what the screen showed before the editor drew anything.
    const auto& settled = frames.back();
    const ScreenWatcher::Frame* complete = nullptr;
    const ScreenWatcher::Frame* firstChange = frames.size() > 1 ? &frames[1] : &frames[0];
    timings.framesSeen = (int) frames.size() - 1;

    for (const auto& frame : frames)
    {
        const auto differences = countDifferences (frame, settled);
        if (complete == nullptr && differences <= allowed)
        {
            complete = &frame;
            if (&frame == &frames.front())
                std::fputs ("warning: the editor was complete before the screen was first read\n", stderr);
        }

        const auto ms = millisecondsBetween (created, frame.time);
        if (verbose)
            std::printf ("  picture at %8.1f ms: %7d pixels differ from the settled one%s\n", ms, differences,
                         &frame == complete ? " (complete)" : "");
        if (dumpFolder != juce::File())
        {
            dumpFolder.createDirectory();
            savePicture (frame, area.getWidth(), area.getHeight(),
                         dumpFolder.getChildFile ("picture_" + juce::String (juce::roundToInt (ms)) + "ms.png"));
        }
    }

    if (verbose) // monotonic clock seconds, for matching profiles (perf record -k CLOCK_MONOTONIC)
        std::printf ("  screen read %s\n  created the editor from %.6f to %.6f s, complete at %.6f s\n",
                     watcher.isDamageDriven() ? "when damaged" : "every half millisecond",
                     std::chrono::duration<double> (begin.time_since_epoch()).count(),
                     std::chrono::duration<double> (created.time_since_epoch()).count(),
                     std::chrono::duration<double> (complete->time.time_since_epoch()).count());

    timings.createMs = millisecondsBetween (begin, created);
    timings.firstPaintMs = millisecondsBetween (created, complete->time);
    timings.firstPixelsMs = millisecondsBetween (created, firstChange->time);
    const auto used = complete->others - usageAtBegin;
    timings.cpuMs = used.cpuSeconds * 1000.0;
    timings.faults = used.faults;
    return true;
}

void closeEditor (std::unique_ptr<MeasuredWindow>& window)
{
    window.reset();
    runMessagesFor (200);
}
} // namespace

double residentMemoryMb()
{
    const auto status = juce::File ("/proc/self/status").loadFileAsString();
    for (const auto& line : juce::StringArray::fromLines (status))
        if (line.startsWith ("VmRSS:"))
            return line.fromFirstOccurrenceOf (":", false, false).trim().getDoubleValue() / 1024.0;
    return 0.0;
}

bool measureEditor (juce::AudioPluginInstance& plugin, const EditorTimingOptions& options, EditorTimings& result,
                    juce::String& error)
{
    // The plug-in without its editor, beside a window of the host's: what the editor's figures
    // below are to be compared with, apart from the host alone.
    const auto closed = measureHostWindowCpu (options.idleSeconds, options.verbose);
    result.idleClosedPercent = closed.processPercent;
    result.idleClosedSwitchesPerSecond = closed.switchesPerSecond;
    result.idleClosedWakeupsPerSecond = closed.wakeupsPerSecond;
    runMessagesFor (300);
    result.rssLoadedMb = residentMemoryMb();

    std::unique_ptr<MeasuredWindow> window;
    OpenTimings first;
    if (! openAndSettle (plugin, window, first, options.verbose, options.dumpFolder, error))
        return false;

    result.createMs = first.createMs;
    result.firstPaintMs = first.firstPaintMs;
    result.openMs = first.createMs + first.firstPaintMs;
    result.firstPixelsMs = first.firstPixelsMs;
    result.openCpuMs = first.cpuMs;
    result.openFaults = (double) first.faults;
    result.framesSeen = first.framesSeen;

    const auto idle = measureLoopCpu (options.idleSeconds, options.verbose);
    result.idleCpuPercent = idle.processPercent;
    result.idleMessageThreadPercent = idle.messageThreadPercent;
    result.idleSwitchesPerSecond = idle.switchesPerSecond;
    result.idleWakeupsPerSecond = idle.wakeupsPerSecond;
    result.rssEditorMb = residentMemoryMb();

    result.idleEditorPercent = result.idleCpuPercent - result.idleBaselinePercent;
    result.idleEditorSwitchesPerSecond = result.idleSwitchesPerSecond - result.idleBaselineSwitchesPerSecond;

    closeEditor (window);

    if (options.reopen)
    {
        OpenTimings second;
        if (! openAndSettle (plugin, window, second, false, {}, error))
            return false;
        result.reopenMs = second.createMs + second.firstPaintMs;
        closeEditor (window);
    }
    return true;
}

} // namespace tarrow::host
