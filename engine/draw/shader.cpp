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

bool Shader::declares(std::string_view parameter) const
{
    return std::find(m_parameters.begin(), m_parameters.end(), parameter) != m_parameters.end();
}

Material::Material(std::shared_ptr<Shader const> shader)
    : m_state(std::make_shared<State>(State { std::move(shader), {} }))
{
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
