/*
 * Writes each call on the page host to a record shared with the test, and feeds the test's queued
 * messages back through poll().
 */
#include "tests/fakes/fake_html_shell.h"

namespace tavik::test {

std::shared_ptr<FakeHtmlShell::Record> FakeHtmlShell::register_as(
    engine::ClassRegistry& registry, std::string_view name)
{
    auto record = std::make_shared<Record>();
    // Clearing the name first lets a repeated registration bring its own fresh record.
    registry.remove(name);
    registry.add(std::string(name), [record] { return std::unique_ptr<engine::Object>(new FakeHtmlShell(record)); });
    return record;
}

void FakeHtmlShell::show(std::string const& html, std::optional<std::string> const& ground)
{
    m_record->calls.emplace_back("show");
    m_record->shown.push_back(html);
    m_record->grounds.push_back(ground);
}

void FakeHtmlShell::post(std::string const& text)
{
    m_record->calls.emplace_back("post");
    m_record->posted.push_back(text);
}

std::string FakeHtmlShell::poll()
{
    // An empty string means no message is waiting.
    if (m_record->inbox.empty())
        return {};
    std::string text = std::move(m_record->inbox.front());
    m_record->inbox.pop_front();
    return text;
}

}
