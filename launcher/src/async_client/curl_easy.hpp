#pragma once

#include <curl/curl.h>

#include <memory>
#include <string>

namespace velmora::http {

using Easy = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;
using HeaderList = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

// Sets curl's process-wide state up on the first call.
void global_init_once();

// The options every request of the launcher shares: `url` with `headers`, http and https only
// (also for redirects, of which ten are followed), no signals, and curl's detail text of a
// failure in `error_buffer` (CURL_ERROR_SIZE bytes).
void set_request_options(CURL* easy, const std::string& url, curl_slist* headers,
                         char* error_buffer);

}  // namespace velmora::http
