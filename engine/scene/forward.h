/*
 * Declares scene classes so headers can name them without their definitions.
 */
#pragma once

namespace engine {

class Clock;
class Connection;
class ManualClock;
class Node;
class SceneTree;
class SteadyClock;
template<typename... Args>
class Signal;

}
