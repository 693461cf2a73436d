/*
 * Looks up shader parameters by name, and gives a shader made from runs a per-pixel program as
 * well. That program wraps the run program and hands its kernel a run of one pixel. A Material
 * checks each name against its shader's list before it stores a value in its state.
 */
#include "engine/draw/shader.h"

#include <algorithm>

namespace engine {

ShaderValue const* ShaderParams::find(std::string_view name) const
{
    auto it = m_values.find(name);
    return it == m_values.end() ? nullptr : &it->second;
}

double ShaderParams::number(std::string_view name, double fallback) const
{
    auto const* value = get<double>(name);
    return value ? *value : fallback;
}

Shader::Shader(std::string name, std::vector<std::string> parameters, ShaderProgram program)
    : m_name(std::move(name))
    , m_parameters(std::move(parameters))
    , m_program(std::move(program))
{
}

Shader::Shader(std::string name, std::vector<std::string> parameters, RunProgram runs)
    : m_name(std::move(name))
    , m_parameters(std::move(parameters))
    , m_runs(std::move(runs))
{
    // The lambda holds its own copy of the run program and not a pointer to this Shader, so it
    // still works after the Shader is copied or moved. It makes a new kernel for each pixel.
    m_program = [runs = m_runs](Fragment const& f, ShaderParams const& params) {
        FragmentRun run;
        run.x = static_cast<int>(f.pixel.x);
        run.y = static_cast<int>(f.pixel.y);
        run.count = 1;
        run.uv = f.uv;
        run.local = f.local;
        // Undoes the division by the canvas size: a pixel x of 200 with a screen_uv.x of 0.25
        // gives a width of 800.
        run.canvas_size = f.screen_uv.x > 0.0 ? Vec2 { f.pixel.x / f.screen_uv.x, f.pixel.y / f.screen_uv.y } : Vec2 {};
        run.texture = f.texture;
        run.screen = f.screen;
        run.base = f.base;
        std::uint32_t out = 0;
        if (runs)
            runs(params)(run, &out);
        return straight_color(out);
    };
}

bool Shader::declares(std::string_view parameter) const
{
    return std::find(m_parameters.begin(), m_parameters.end(), parameter) != m_parameters.end();
}

Material::Material(std::shared_ptr<Shader const> shader)
    : m_state(std::make_shared<State>(State { std::move(shader), {} }))
{
    // Fills in a shader here so that shader() and set() can dereference the pointer without a
    // check.
    if (!m_state->shader) {
        m_state->shader = std::make_shared<Shader const>(
            "plain", std::vector<std::string> {}, [](Fragment const& f, ShaderParams const&) { return f.color; });
    }
}

bool Material::set(std::string_view name, ShaderValue value)
{
    if (!m_state->shader->declares(name))
        return false;
    m_state->params.set(std::string(name), std::move(value));
    return true;
}

}
