#pragma once

// A node that ends the run cleanly when the process is asked to stop (SIGINT or SIGTERM): the handler only
// marks the request, and the node quits the tree with code 0 at its next frame, so every node leaves the tree
// and kept files are closed as in any other quit. Make one per process; it restores the earlier handlers when
// it goes.

#include "engine/scene/node.h"

#include <csignal>

namespace tavik::app {

class QuitOnSignal final : public engine::Node {
public:
    QuitOnSignal();
    ~QuitOnSignal() override;

    // The request the handlers mark, for tests.
    static void ask_to_quit();
    static bool asked();

protected:
    void process(double delta) override;

private:
    struct sigaction m_old_int { };
    struct sigaction m_old_term { };
};

}
