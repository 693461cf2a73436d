#include "engine/scene/scene_tree.h"

#include "engine/os/arguments.h"
#include "engine/os/log.h"
#include "engine/os/platform.h"
#include "engine/os/plugin.h"
#include "engine/os/process.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <thread>

namespace engine {

namespace {

template<typename F>
Node* first_where(Node& node, F const& wanted)
{
    if (wanted(node))
        return &node;
    for (std::size_t i = 0; i < node.child_count(); ++i) {
        if (Node* found = first_where(*node.child(i), wanted))
            return found;
    }
    return nullptr;
}

void collect_in_order(Node& node, std::vector<Node*>& out)
{
    out.push_back(&node);
    for (std::size_t i = 0; i < node.child_count(); ++i)
        collect_in_order(*node.child(i), out);
}

}

SceneTree::SceneTree(Clock& clock)
    : m_clock(clock)
    , m_root("root")
    , m_headless(platform().headless)
{
    m_root.m_tree = this;
    m_root.m_ready_done = true;
    sleep_us = [](std::int64_t us) { std::this_thread::sleep_for(std::chrono::microseconds(us)); };
    exec = [](std::string const& path, std::vector<std::string> const& argv) { return replace_process(path, argv); };
}

SceneTree::~SceneTree()
{
    tear_down();
}

Node* SceneTree::find(std::string_view name) const
{
    auto& root = const_cast<Node&>(m_root);
    return first_where(root, [name](Node const& node) { return node.name() == name; });
}

std::vector<Node*> SceneTree::nodes_in_group(std::string_view group) const
{
    std::vector<Node*> found;
    if (!has_group(group))
        return found;
    std::vector<Node*> all;
    collect_in_order(const_cast<Node&>(m_root), all);
    std::copy_if(all.begin(), all.end(), std::back_inserter(found),
        [group](Node const* node) { return node->is_in_group(group); });
    return found;
}

Node* SceneTree::first_in_group(std::string_view group) const
{
    if (!has_group(group))
        return nullptr;
    auto& root = const_cast<Node&>(m_root);
    return first_where(root, [group](Node const& node) { return node.is_in_group(group); });
}

bool SceneTree::has_group(std::string_view group) const
{
    auto it = m_group_sizes.find(group);
    return it != m_group_sizes.end() && it->second > 0;
}

int SceneTree::run()
{
    m_pace_rate = 0;
    while (!m_quit_asked) {
        run_frame();
        if (m_quit_asked)
            break;
        pace();
    }
    if (m_restart)
        return restart_now();
    return m_exit_code;
}

void SceneTree::step()
{
    run_frame();
}

void SceneTree::quit(int code)
{
    if (m_quit_asked)
        return;
    m_quit_asked = true;
    m_exit_code = code;
}

void SceneTree::restart(std::vector<std::string> args)
{
    if (m_quit_asked)
        return;
    m_restart = std::move(args);
    quit(0);
}

Result<void> SceneTree::save_viewport_png(std::filesystem::path const& path) const
{
    if (!viewport_saver)
        return Result<void>::failure("no_viewport", "nothing draws in this run");
    return viewport_saver(path);
}

int SceneTree::paced_rate() const
{
    if (m_frame_cap > 0)
        return m_frame_cap;
    return m_headless ? HEADLESS_RATE : m_uncapped_rate;
}

void SceneTree::run_frame()
{
    if (m_in_frame)
        return;
    m_in_frame = true;

    std::int64_t now = m_clock.now_us();
    m_delta = m_last_frame_us ? static_cast<double>(now - *m_last_frame_us) / 1e6 : 0.0;
    m_last_frame_us = now;
    m_frame_began_us = now;
    count_fps(now);

    m_workers.collect();
    run_main_pumps();
    frame_started.emit();

    m_walk.clear();
    collect_in_order(m_root, m_walk);
    for (std::size_t i = 0; i < m_walk.size(); ++i)
        m_walk[i]->m_walk_slot = i;
    m_walking = true;
    // Nodes that leave during the walk null their slot (node_exited), so no freed node is reached.
    for (std::size_t i = 0; i < m_walk.size(); ++i) {
        Node* node = m_walk[i];
        if (node && !node->going())
            node->process(m_delta);
    }
    m_walking = false;
    for (Node* node : m_walk) {
        if (node)
            node->m_walk_slot = Node::NO_SLOT;
    }
    m_walk.clear();
    free_queued();

    if (m_drawing) {
        if (draw && !m_headless)
            draw();
        ++m_frames_drawn;
        after_draw.emit();
        free_queued();
    }

    ++m_frames;
    m_in_frame = false;
}

void SceneTree::count_fps(std::int64_t now_us)
{
    if (!m_fps_since_us) {
        m_fps_since_us = now_us;
        m_fps_frames = 0;
        return;
    }
    ++m_fps_frames;
    std::int64_t const span = now_us - *m_fps_since_us;
    if (span < 1'000'000)
        return;
    m_fps = static_cast<int>((m_fps_frames * 1'000'000 + span / 2) / span);
    m_fps_since_us = now_us;
    m_fps_frames = 0;
}

void SceneTree::pace()
{
    int rate = paced_rate();
    if (rate <= 0) {
        m_pace_rate = 0;
        return;
    }
    if (rate != m_pace_rate) {
        m_pace_rate = rate;
        m_pace_base_us = m_frame_began_us;
        m_pace_count = 0;
    }
    // Deadlines on a grid from the base, so rounding never drifts the rate.
    ++m_pace_count;
    std::int64_t due = m_pace_base_us + m_pace_count * 1'000'000 / rate;
    std::int64_t now = m_clock.now_us();
    if (now < due) {
        sleep_us(due - now);
    } else if (now - due >= 1'000'000 / rate) {
        // More than a frame behind: start the grid again rather than run a burst of frames to catch up.
        m_pace_base_us = now;
        m_pace_count = 0;
    }
}

void SceneTree::free_queued()
{
    while (!m_free_queue.empty() || !m_graveyard.empty()) {
        if (!m_free_queue.empty()) {
            Node* node = m_free_queue.front();
            m_free_queue.erase(m_free_queue.begin());
            // Leaving takes the node's queued descendants off the queue (node_exited).
            std::unique_ptr<Node> owned = node->m_parent->take_child(*node);
            continue;
        }
        auto buried = std::move(m_graveyard);
        m_graveyard.clear();
        buried.clear();
    }
}

void SceneTree::tear_down()
{
    while (m_root.child_count() > 0) {
        Node& last = *m_root.child(m_root.child_count() - 1);
        std::unique_ptr<Node> taken = m_root.take_child(last);
        if (!taken)
            break;
    }
    m_free_queue.clear();
    auto buried = std::move(m_graveyard);
    buried.clear();
    m_graveyard.clear();
}

int SceneTree::restart_now()
{
    tear_down();
    m_workers.drop_pending();
    m_workers.wait_idle();

    std::string const& program = arguments().program();
    std::string path = executable_path(program);
    std::vector<std::string> argv;
    argv.reserve(m_restart->size() + 1);
    argv.push_back(program.empty() ? path : program);
    argv.insert(argv.end(), m_restart->begin(), m_restart->end());

    std::fflush(nullptr);
    int error = exec(path, argv);
    if (error == 0)
        return m_exit_code;
    fault("engine: the restart failed (" + std::string(std::strerror(error)) + "); the app ends instead");
    return 1;
}

void SceneTree::node_entered(Node& node)
{
    for (auto const& group : node.m_groups)
        group_joined(group);
    if (node.m_queued)
        m_free_queue.push_back(&node);
}

void SceneTree::node_exited(Node& node)
{
    for (auto const& group : node.m_groups)
        group_left(group);
    if (node.m_queued)
        std::erase(m_free_queue, &node);
    if (m_walking && node.m_walk_slot < m_walk.size() && m_walk[node.m_walk_slot] == &node)
        m_walk[node.m_walk_slot] = nullptr;
    node.m_walk_slot = Node::NO_SLOT;
}

void SceneTree::group_joined(std::string_view group)
{
    auto it = m_group_sizes.find(group);
    if (it == m_group_sizes.end())
        it = m_group_sizes.emplace(std::string(group), 0).first;
    ++it->second;
}

void SceneTree::group_left(std::string_view group)
{
    auto it = m_group_sizes.find(group);
    if (it != m_group_sizes.end() && --it->second <= 0)
        m_group_sizes.erase(it);
}

void SceneTree::queue(Node& node)
{
    m_free_queue.push_back(&node);
}

void SceneTree::bury(std::unique_ptr<Node> node)
{
    m_graveyard.push_back(std::move(node));
}

}
