#pragma once

// The splash's three shaders, made once for the process:
// - "lit" over the lit picture: shows it through the mask's holes and fill ("mode", "fill", "count", "holes",
//   "alphas"; holes in art pixels);
// - "light" over a light surface's full-screen view: lays the surface's light on the screen copied beneath it,
//   as a screen blend, so bright light never clips hard;
// - "logo" over the logo painter's rectangle (logo pixels): the logo dimmed until the warm front from the flame
//   reaches it, the lit road, the road's glow, the gold band, the flame's halo and core, and the star window cut
//   open during the flight.

#include "engine/draw/shader.h"

#include <memory>

namespace tavik::app {

std::shared_ptr<engine::Shader const> lit_shader();
std::shared_ptr<engine::Shader const> light_shader();
std::shared_ptr<engine::Shader const> logo_shader();

}
