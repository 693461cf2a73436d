#pragma once

// The scene tree: the root node, the frame loop, quit and restart.
//
// A frame, on the main thread:
// 1. the worker pool's finished work is collected (its callbacks run), the main pumps run (engine/os/plugin.h),
//    then `frame_started` is emitted;
// 2. every node is processed in tree order;
// 3. nodes queued for freeing are freed;
// 4. when drawing is on: the `draw` step (nothing in a headless run, where a frame still counts as drawn),
//    then `after_draw` is emitted, then nodes queued by its listeners are freed.
// `run()` repeats frames until `quit()` or `restart()` was asked, sleeping between frames to honour the
// frame cap (0 = none); with no cap a headless run is paced at 60 frames a second, so wall-clock limits mean
// what they say, and a drawn run at the rate its drawing layer sets (where no display's refresh holds frames
// back). `step()` runs one frame and never sleeps, for tests and embedding drivers.
//
// Nodes the app reaches by name (`Core`, `Net`, ...) are children of the root; `find()` finds any node by
// name without a path.

#include "engine/os/worker_pool.h"
#include "engine/scene/clock.h"
#include "engine/scene/node.h"
#include "engine/scene/signal.h"
#include "engine/value/result.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class SceneTree {
public:
    static constexpr int HEADLESS_RATE = 60;

    // The clock must outlive the tree. Headless follows platform().headless until set.
    explicit SceneTree(Clock& clock = default_clock());
    // Every node leaves the tree (exit_tree) and is freed; then the worker pool ends.
    ~SceneTree();
    SceneTree(SceneTree const&) = delete;
    SceneTree& operator=(SceneTree const&) = delete;

    Node& root() { return m_root; }
    Clock& clock() const { return m_clock; }
    WorkerPool& workers() { return m_workers; }

    // The first node in tree order with the name, the root included.
    Node* find(std::string_view name) const;
    template<typename T>
    T* find_as(std::string_view name) const
    {
        return dynamic_cast<T*>(find(name));
    }
    // The nodes in the group, in tree order.
    std::vector<Node*> nodes_in_group(std::string_view group) const;
    Node* first_in_group(std::string_view group) const;
    bool has_group(std::string_view group) const;

    // Runs frames until quit or restart is asked; returns the quit code. After a restart was asked the nodes
    // are freed, the workers ended, and the program is started again through `exec`; when that fails the run
    // returns 1 with a fault line.
    int run();
    // One frame, without sleeping. Does nothing when called from inside a frame.
    void step();
    // Ends the run at the end of this frame with the code. The first quit or restart of a run holds.
    void quit(int code = 0);
    // Ends the run as quit(0) does, then starts the program again with these words after the program path
    // (the caller gives all of them, engine options included).
    void restart(std::vector<std::string> args);
    bool quitting() const { return m_quit_asked; }
    int exit_code() const { return m_exit_code; }
    // The words of the restart asked, if one was.
    std::optional<std::vector<std::string>> const& restart_args() const { return m_restart; }

    // Frames run so far, and frames drawn.
    std::uint64_t frames() const { return m_frames; }
    std::uint64_t frames_drawn() const { return m_frames_drawn; }
    // The seconds between the last two frames' starts (0 at the first frame).
    double delta() const { return m_delta; }
    // The frames-per-second counter: frames started in the last whole second of the tree's clock, rounded;
    // 0 until a second has passed. It moves once a second.
    int frames_per_second() const { return m_fps; }

    // Frames a second; 0 = no cap. Negative values count as 0.
    void set_frame_cap(int fps) { m_frame_cap = fps > 0 ? fps : 0; }
    int frame_cap() const { return m_frame_cap; }
    void set_headless(bool headless) { m_headless = headless; }
    bool headless() const { return m_headless; }
    // The rate run() paces a drawn run at while no cap is set; 0 (the default) paces nothing.
    void set_uncapped_rate(int fps) { m_uncapped_rate = fps > 0 ? fps : 0; }
    int uncapped_rate() const { return m_uncapped_rate; }
    // Whether frames are drawn (on by default). Off, neither `draw` nor `after_draw` runs.
    void set_drawing(bool on) { m_drawing = on; }
    bool drawing() const { return m_drawing; }
    // The low-processor mode: a hint that little changes on screen, for a drawing layer that can draw less.
    void set_low_processor(bool on) { m_low_processor = on; }
    bool low_processor() const { return m_low_processor; }
    // The rate run() paces frames at: the cap, else 60 when headless, else the uncapped rate (0: no pacing).
    int paced_rate() const;

    Signal<> frame_started;
    Signal<> after_draw;

    // The draw step; drawing plugs in here.
    std::function<void()> draw;
    // Saves the last drawn frame as a PNG at the path; the drawing layer that draws the frames sets it.
    std::function<Result<void>(std::filesystem::path const&)> viewport_saver;
    // The viewport's image as PNG through the saver; "no_viewport" when nothing draws (a headless run).
    [[nodiscard]] Result<void> save_viewport_png(std::filesystem::path const& path) const;
    // Sleeps between frames; tests put a fake that moves a manual clock.
    std::function<void(std::int64_t us)> sleep_us;
    // Starts the program again: (path, argv with argv[0] first) -> 0 when it started, else an errno. The
    // default replaces this process and returns only on failure.
    std::function<int(std::string const& path, std::vector<std::string> const& argv)> exec;

private:
    friend class Node;

    void run_frame();
    void count_fps(std::int64_t now_us);
    void pace();
    void free_queued();
    void tear_down();
    int restart_now();

    // Kept by nodes as they enter and leave.
    void node_entered(Node& node);
    void node_exited(Node& node);
    void group_joined(std::string_view group);
    void group_left(std::string_view group);
    void queue(Node& node);
    void bury(std::unique_ptr<Node> node);

    Clock& m_clock;
    // Destroyed after the nodes, which may wait for their work as they leave.
    WorkerPool m_workers;
    Node m_root;

    std::map<std::string, int, std::less<>> m_group_sizes;
    std::vector<Node*> m_free_queue;
    std::vector<std::unique_ptr<Node>> m_graveyard;
    std::vector<Node*> m_walk;
    bool m_walking { false };
    bool m_in_frame { false };

    std::uint64_t m_frames { 0 };
    std::uint64_t m_frames_drawn { 0 };
    std::optional<std::int64_t> m_last_frame_us;
    std::int64_t m_frame_began_us { 0 };
    double m_delta { 0.0 };
    std::optional<std::int64_t> m_fps_since_us;
    std::int64_t m_fps_frames { 0 };
    int m_fps { 0 };

    int m_frame_cap { 0 };
    bool m_headless { false };
    int m_uncapped_rate { 0 };
    bool m_drawing { true };
    bool m_low_processor { false };
    int m_pace_rate { 0 };
    std::int64_t m_pace_base_us { 0 };
    std::int64_t m_pace_count { 0 };

    bool m_quit_asked { false };
    int m_exit_code { 0 };
    std::optional<std::vector<std::string>> m_restart;
};

}
