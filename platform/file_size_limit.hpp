#pragma once

namespace velmora::platform {

// Makes a write past the process's file-size limit fail with "file too large", which the
// program can report, instead of ending the process without a word; the programs it starts
// later inherit this. Windows has no such limit: there it has nothing to do.
void fail_writes_past_file_size_limit();

}  // namespace velmora::platform
