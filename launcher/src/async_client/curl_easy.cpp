/*
 * Starts libcurl once per process through a function-local static and gives each request handle
 * the options the launcher's requests share.
 */
#include "async_client/curl_easy.hpp"

namespace velmora::http {

void global_init_once() {
    static const CURLcode init = curl_global_init(CURL_GLOBAL_DEFAULT);
    (void)init;
}

void set_request_options(CURL* easy, const std::string& url, curl_slist* headers,
                         char* error_buffer) {
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    // libcurl then uses no signals for timeouts, which matters when handles run on several
    // threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // Requests and redirects may only use HTTP or HTTPS.
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error_buffer);
}

}  // namespace velmora::http
