/*
 * Turns SIGINT and SIGTERM into a normal quit: the handler only sets an atomic flag, and process()
 * later ends the tree with code 0.
 */
#include "src/app/quit_on_signal.h"

#include "engine/scene/scene_tree.h"

#include <atomic>

namespace tavik::app {

namespace {

std::atomic<bool> g_asked { false };

extern "C" void on_stop_signal(int)
{
    g_asked.store(true);
}

}

QuitOnSignal::QuitOnSignal()
    : Node("QuitOnSignal")
{
    // Cleared before the handlers are installed, so a request left over from an earlier instance
    // does not end this run.
    g_asked.store(false);
    struct sigaction action { };
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &m_old_int);
    sigaction(SIGTERM, &action, &m_old_term);
}

QuitOnSignal::~QuitOnSignal()
{
    sigaction(SIGINT, &m_old_int, nullptr);
    sigaction(SIGTERM, &m_old_term, nullptr);
}

void QuitOnSignal::ask_to_quit()
{
    g_asked.store(true);
}

bool QuitOnSignal::asked()
{
    return g_asked.load();
}

void QuitOnSignal::process(double)
{
    if (g_asked.load() && tree())
        tree()->quit(0);
}

}
