#pragma once

// Records what the seats of one match heard, for the core's moments: the frames of seat n, one a line in the
// order heard, go to "seat-<n>.frames.jsonl" in the recording's folder (docs/wire.md, "Recorded frames").

#include "engine/value/result.h"

#include <filesystem>
#include <string_view>

namespace native::core {

class FrameRecorder {
public:
    // Makes the folder (with its parents). Why words: "no_folder".
    [[nodiscard]] static engine::Result<FrameRecorder> open(std::filesystem::path folder);

    // The file of a seat.
    static std::filesystem::path file_of(std::filesystem::path const& folder, int seat);

    // Appends one frame, which must hold no line feed (a compact JSON text), as a line of the seat's file.
    [[nodiscard]] engine::Result<void> heard(int seat, std::string_view frame) const;

    std::filesystem::path const& folder() const { return m_folder; }

private:
    explicit FrameRecorder(std::filesystem::path folder)
        : m_folder(std::move(folder))
    {
    }

    std::filesystem::path m_folder;
};

}
