/*
 * Appends the frames of each seat to that seat's own file, under a folder settled once in open(),
 * which hands out a recorder only if that folder is there.
 */
#include "native/core/frame_recorder.h"

#include "engine/io/file.h"

#include <fmt/format.h>

#include <string>
#include <system_error>

namespace native::core {

engine::Result<FrameRecorder> FrameRecorder::open(std::filesystem::path folder)
{
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec || !std::filesystem::is_directory(folder, ec))
        return engine::Result<FrameRecorder>::failure(
            "no_folder", fmt::format("cannot make the folder {} ({})", folder.string(), ec.message()));
    return FrameRecorder(std::move(folder));
}

std::filesystem::path FrameRecorder::file_of(std::filesystem::path const& folder, int seat)
{
    return folder / fmt::format("seat-{}.frames.jsonl", seat);
}

engine::Result<void> FrameRecorder::heard(int seat, std::string_view frame) const
{
    // The line feed joins the frame before the append, so both go in one call and the file stays
    // one frame a line.
    std::string line(frame);
    line += '\n';
    return engine::append_to(file_of(m_folder, seat), line);
}

}
