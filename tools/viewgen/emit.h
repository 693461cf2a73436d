#pragma once

#include "tools/viewgen/schema.h"

#include <string>
#include <vector>

namespace viewgen {

struct OutFile {
    // Relative to the output root: "views/contract/frame.h".
    std::string path;
    std::string text;
};

// The C++ views: per record, union and builder class a header and a source; forward.h, keywords.h and the
// umbrella header views/<module>.h.
std::vector<OutFile> emit_views(Module const& module);

// meta.h and meta.cpp: the module's tables. probes.cpp and probes_0.cpp to probes_<probe_files - 1>.cpp: the
// probes that the tests link, the field probes shared out over the numbered sources by class file.
std::vector<OutFile> emit_tables(Module const& module, std::size_t probe_files = 1);

// The module's dump in the views-dump format.
std::string emit_dump(Module const& module);

// The file stems that the module's classes are written to ("frame", "fact", "flow_input"), in schema order.
std::vector<std::string> class_files(Module const& module);

}
