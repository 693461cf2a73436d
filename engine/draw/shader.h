#pragma once

// Canvas shaders: programs run on the CPU for the pixels of a rectangle a canvas draws, with parameters set by
// name. A program shades one pixel at a time, or a run of pixels of one row at a time: a run program is made
// ready once a draw from the parameters, and its kernel may then be called for many rows at once on the raster
// canvas's drawing threads, so it reads only what it was made with and the textures it is handed.
//
// A Shader declares the names of its parameters; a Material is one use of a shader with its own values (a
// shared handle, so the item that draws with it and the code that sets its values hold the same one). Setting
// a name the shader does not declare is refused, so a misspelt parameter shows at once instead of reading as
// zero. A parameter never set reads as absent, and the program picks its own default.
// Main thread only.

#include "engine/draw/geometry.h"
#include "engine/draw/texture.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace engine {

using ShaderValue = std::variant<double, Vec2, Vec4, Color, std::vector<double>, std::vector<Vec4>, Texture>;

// Parameter values by name.
class ShaderParams {
public:
    void set(std::string const& name, ShaderValue value) { m_values[name] = std::move(value); }
    bool has(std::string_view name) const { return m_values.find(name) != m_values.end(); }
    ShaderValue const* find(std::string_view name) const;
    // The value when it is set and of that type, else nullptr.
    template<typename T>
    T const* get(std::string_view name) const
    {
        auto const* value = find(name);
        return value ? std::get_if<T>(value) : nullptr;
    }
    // A real, or the fallback when it is absent or of another type.
    double number(std::string_view name, double fallback = 0.0) const;

    std::map<std::string, ShaderValue, std::less<>> const& values() const { return m_values; }

private:
    std::map<std::string, ShaderValue, std::less<>> m_values;
};

// What the program knows of one pixel.
struct Fragment {
    // 0 to 1 across and down the rectangle being drawn.
    Vec2 uv;
    // The same place in the drawing item's own units.
    Vec2 local;
    // The pixel's centre on the canvas, and that over the canvas size.
    Vec2 pixel;
    Vec2 screen_uv;
    // What the rectangle itself shows there: its texture's colour times its tint and the canvas's modulation,
    // straight alpha.
    Color color;
    // The tint times the modulation alone.
    Color base { colors::WHITE };
    // The rectangle's texture, when it has one.
    Texture const* texture { nullptr };
    // The canvas's last copy of the screen drawn so far, when one was made this frame.
    Texture const* screen { nullptr };
};

// The colour the pixel takes (straight alpha); the canvas blends it over what lies beneath.
using ShaderProgram = std::function<Color(Fragment const&, ShaderParams const&)>;

// A run of `count` pixels of one canvas row: pixel i has its centre at (x + i + 0.5, y + 0.5), its uv at
// uv + i·duv and its local position at local + i·dlocal. All of them lie inside the rectangle.
struct FragmentRun {
    int x { 0 };
    int y { 0 };
    int count { 0 };
    Vec2 uv;
    Vec2 duv;
    Vec2 local;
    Vec2 dlocal;
    Vec2 canvas_size;
    Texture const* texture { nullptr };
    Texture const* screen { nullptr };
    // The tint times the modulation.
    Color base { colors::WHITE };
};
// Writes the run's `count` colours as premultiplied words, as texture pixels are (engine/draw/texture.h). Called
// on any drawing thread, for different runs at once.
using RunKernel = std::function<void(FragmentRun const&, std::uint32_t* out)>;
// Makes the kernel of one draw from the parameters, on the thread that draws.
using RunProgram = std::function<RunKernel(ShaderParams const&)>;

class Shader {
public:
    Shader(std::string name, std::vector<std::string> parameters, ShaderProgram program);
    // A shader of runs; its pixel program runs the kernel on runs of one pixel.
    Shader(std::string name, std::vector<std::string> parameters, RunProgram runs);

    std::string const& name() const { return m_name; }
    std::vector<std::string> const& parameters() const { return m_parameters; }
    bool declares(std::string_view parameter) const;
    ShaderProgram const& program() const { return m_program; }
    // Empty for a shader of pixels.
    RunProgram const& runs() const { return m_runs; }

private:
    std::string m_name;
    std::vector<std::string> m_parameters;
    ShaderProgram m_program;
    RunProgram m_runs;
};

class Material {
public:
    // Without a shader the material passes each fragment's own colour through.
    explicit Material(std::shared_ptr<Shader const> shader);

    Shader const& shader() const { return *m_state->shader; }
    // False, and nothing set, when the shader declares no such parameter.
    bool set(std::string_view name, ShaderValue value);
    ShaderParams const& params() const { return m_state->params; }
    bool same(Material const& other) const { return m_state == other.m_state; }

private:
    struct State {
        std::shared_ptr<Shader const> shader;
        ShaderParams params;
    };
    std::shared_ptr<State> m_state;
};

}
