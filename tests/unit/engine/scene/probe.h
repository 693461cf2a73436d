#pragma once

#include "engine/scene/node.h"
#include "engine/scene/scene_tree.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tavik::test {

// A node that writes its hooks to a shared log ("enter A", "ready A", "process A", "exit A", "free A") and
// runs an optional action when processed.
class Probe : public engine::Node {
public:
    Probe(std::string name, std::vector<std::string>& log)
        : Node(std::move(name))
        , m_log(log)
    {
    }
    ~Probe() override { m_log.push_back("free " + name()); }

    std::function<void(Probe&)> on_process;
    std::function<void(Probe&)> on_ready;
    std::vector<double> deltas;

protected:
    void enter_tree() override { m_log.push_back("enter " + name()); }
    void ready() override
    {
        m_log.push_back("ready " + name());
        if (on_ready)
            on_ready(*this);
    }
    void process(double delta) override
    {
        m_log.push_back("process " + name());
        deltas.push_back(delta);
        if (on_process)
            on_process(*this);
    }
    void exit_tree() override { m_log.push_back("exit " + name()); }

private:
    std::vector<std::string>& m_log;
};

inline std::unique_ptr<Probe> probe(std::string name, std::vector<std::string>& log)
{
    return std::make_unique<Probe>(std::move(name), log);
}

}
