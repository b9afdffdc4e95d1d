#pragma once

#include <curl/curl.h>

#include "base/error.hpp"

namespace velmora::http {

// A transfer's failure as NetError: curl's detail text when it has one, else the code's text.
LauncherError transfer_error(CURLcode code, const char* detail);
// A failure of the multi interface as NetError.
LauncherError multi_error(CURLMcode code);

}  // namespace velmora::http
